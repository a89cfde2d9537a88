// The entries of the file utilities, called through the applet runner with
// the shell's argument vector (argv[0] the applet name).
#pragma once

int cp_main(int argc, char **argv);
int mv_main(int argc, char **argv);
int ln_main(int argc, char **argv);
int link_main(int argc, char **argv);
int rm_main(int argc, char **argv);
int rmdir_main(int argc, char **argv);
int ls_main(int argc, char **argv);
int du_main(int argc, char **argv);
int cmp_main(int argc, char **argv);
int tree_main(int argc, char **argv);
