// The entries of the search utilities, called through the applet runner with
// the shell's argument vector (argv[0] the applet name).
#pragma once

int grep_main(int argc, char **argv);
int find_main(int argc, char **argv);
