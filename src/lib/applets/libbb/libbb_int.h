// Private pieces of the applets' frame shared by its source files: the
// return-point exception and the run bookkeeping.
#pragma once

// Thrown by bb_die and caught only by the two runners, so the applet's C++
// objects are destroyed on the way back. Applet code never catches it.
struct bb_die_unwind {
  int value;  // 255, as the jump of the return point carries
};

// Number of runner frames active (0 outside any applet).
extern int bb_run_depth;
