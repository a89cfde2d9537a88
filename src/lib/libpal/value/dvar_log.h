// The logger's settable variable "log.level", registered with a settable-
// variable manager by the shell library at every start.
#pragma once
#include "libpal/value/dvar.h"

// Adds "log.level" (an enum over the level names, "Set log output level") to
// mgr; its get gives the default logger's level name, its set changes the
// default logger's level and console level. The manager's result.
int log2_reg_dvar(dvar_mgr_t *mgr);
