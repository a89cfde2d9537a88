// The typed value value2_t, for the number literal parser; it is defined with
// its helpers in the value library.
#pragma once
#include "libpal/value/value2.h"
