// The entries of the core utilities, called through the applet runner with
// the shell's argument vector (argv[0] the applet name).
#pragma once

int cat_main(int argc, char **argv);
int od_main(int argc, char **argv);
int cut_main(int argc, char **argv);
int split_main(int argc, char **argv);
int tr_main(int argc, char **argv);
int sort_main(int argc, char **argv);
int uniq_main(int argc, char **argv);
int sleep_main(int argc, char **argv);
