// Argument checks of the platform layer. A failed check logs
// "expr[%s]: assert failed\n" at level err; PL_ASSERT then ends the process
// through the crash handler (status 254), PL_ASSERT_RET dumps the stack and
// makes the function return a failure value.
#pragma once
#include "liblog/log2.h"

[[noreturn]] void pl_crash();
void pl_dump_stack();

#define PL_ASSERT_TAG(tag, cond, text)                                                      \
  do {                                                                                      \
    if (!(cond)) {                                                                          \
      log2_printf(NULL, LOG_LV_ERR, tag, __FILE__, __LINE__, __func__, "expr[%s]: assert failed\n", text); \
      pl_crash();                                                                           \
    }                                                                                       \
  } while (0)

#define PL_ASSERT(cond) PL_ASSERT_TAG("pal", cond, #cond)

#define PL_ASSERT_RET_TAG(tag, cond, text, ret)                                             \
  do {                                                                                      \
    if (!(cond)) {                                                                          \
      log2_printf(NULL, LOG_LV_ERR, tag, __FILE__, __LINE__, __func__, "expr[%s]: assert failed\n", text); \
      pl_dump_stack();                                                                      \
      return ret;                                                                           \
    }                                                                                       \
  } while (0)

#define PL_ASSERT_RET(cond, ret) PL_ASSERT_RET_TAG("pal", cond, #cond, ret)
