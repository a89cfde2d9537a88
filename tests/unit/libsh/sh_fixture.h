// A shell session whose callbacks record the output, with "\0" for every
// end-of-command byte, over a started shell library.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "libsh/libsh_cmd.h"
#include "libsh/libsh_loop.h"

inline std::string g_out;

inline int rec_printf(net_conn_t *, const char *fmt, ...) {
  char buf[8192];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_out += buf;
  return n;
}
inline int rec_write(net_conn_t *, const char *text, int len) {
  g_out.append(text, (size_t)len);
  return len;
}
inline int rec_flush(net_conn_t *) {
  g_out.push_back('\0');
  return 1;
}

class ShellTest : public ::testing::Test {
 protected:
  libsh_ctx ctx{};
  void SetUp() override {
    libsh_exit();
    libsh_init(nullptr);
    ctx = libsh_ctx{};
    ctx.mode = STDIO_MODE;
    ctx.printf = rec_printf;
    ctx.write = rec_write;
    ctx.flush = rec_flush;
    g_out.clear();
  }
  void TearDown() override { libsh_exit(); }
  // Runs a command line; its status, and the output in out().
  int run(const char *line) {
    g_out.clear();
    return exec_line(&ctx, line);
  }
  const std::string &out() const { return g_out; }
};

inline std::string Z(const char *s) { return std::string(s) + std::string(1, '\0'); }
