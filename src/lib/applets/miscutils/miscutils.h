// The entries of the miscellaneous utilities, called through the applet
// runner with the shell's argument vector (argv[0] the applet name).
#pragma once

// The periodic job scheduler; it takes the process over and never returns.
int crond_main(int argc, char **argv);
