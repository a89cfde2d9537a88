// The entries of the file-content applets cat and od, called through the
// applet runner with the shell's argument vector (argv[0] the applet name).
#pragma once

int cat_main(int argc, char **argv);
int od_main(int argc, char **argv);
