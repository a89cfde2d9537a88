// Fixture of the editor tests: installs the fake terminal, resets the
// editor's process-wide state and runs one edit over a key string.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/fake_term.h"

// Named keys as the terminal sends them.
#define K_UP "\033[A"
#define K_DOWN "\033[B"
#define K_RIGHT "\033[C"
#define K_LEFT "\033[D"
#define K_HOME "\033[H"
#define K_END "\033[F"
#define K_DEL "\033[3~"
#define K_INS "\033[2~"
#define K_PGUP "\033[5~"
#define K_PGDN "\033[6~"
#define K_F1 "\033OP"
#define K_F2 "\033OQ"
#define K_F3 "\033OR"
#define K_F4 "\033OS"
#define ALT(x) "\033" x
#define CTRL(c) std::string(1, (char)((c) & 0x1f))

class LineditTest : public ::testing::Test {
 protected:
  fake_term term;
  linedit_io_t io_{};

  void SetUp() override {
    io_ = term.io();
    linedit_io_set(&io_);
    linedit_history_clear();
    lx_g.kill[0] = 0;
    lx_g.rows = lx_g.cols = 0;
    lx_g.paging = 0;
    linedit_completion_register(nullptr);
    linedit_prompt_color_set(0);
    linedit_delimiter_set(nullptr);
  }
  void TearDown() override { linedit_io_set(nullptr); }

  // Runs one edit over the keys; returns the delivered line or "<none>".
  std::string edit(const std::string &keys, int size = 256, const char *prompt = "> ", bool keep = false,
                   const char *initial = "") {
    term.in = keys;
    term.at = 0;
    buf.assign((size_t)size, '\0');
    strncpy(&buf[0], initial, (size_t)size - 1);
    char *r = linedit_edit(&buf[0], size, prompt, keep, 0);
    text = std::string(buf.c_str());
    return r ? std::string(r) : "<none>";
  }
  // Accepts one line (Enter after the keys) and returns it.
  std::string line(const std::string &keys, int size = 256) { return edit(keys + "\r", size); }

  std::string buf;
  std::string text;  // the buffer's text after the edit, delivered or not
};
