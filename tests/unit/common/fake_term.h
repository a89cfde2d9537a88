// Test double of the editor's terminal: queued key bytes in, a small ANSI
// screen model out (wrapping with a pending right margin, relative moves).
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "liblinedit/linedit_impl.h"

// Plays both ends of a terminal: fake_term supplies callbacks that take keys from a string and
// collect the written bytes, and screen_model turns such bytes into a grid of cells and a cursor.
// Nothing here joins the two, so the caller passes the collected output to feed and then looks at
// the rows or the cursor. No partial escape sequence is kept between calls of feed, so each must
// arrive whole.
struct screen_model {
  int rows, cols, r = 0, c = 0;
  bool pending = false;  // the cursor waits in the right margin
  std::vector<std::string> cells;

  screen_model(int rows_, int cols_) : rows(rows_), cols(cols_), cells(rows_, std::string(cols_, ' ')) {}

  void scroll_if_needed() {
    if (r < rows) return;
    cells.erase(cells.begin());
    cells.push_back(std::string(cols, ' '));
    r = rows - 1;
  }
  void put(char ch) {
    // A character in the last column leaves the cursor there, and only the next one wraps. With 80
    // columns the 80th stays on its row and the 81st starts the next.
    if (pending) {
      pending = false;
      c = 0;
      r++;
      scroll_if_needed();
    }
    cells[r][c] = ch;
    if (c == cols - 1) pending = true;
    else c++;
  }
  void feed(const std::string &bytes) {
    for (size_t i = 0; i < bytes.size(); i++) {
      char ch = bytes[i];
      if (ch == '\r') {
        c = 0, pending = false;
      } else if (ch == '\n') {  // the terminal's output processing adds the CR
        c = 0, pending = false, r++;
        scroll_if_needed();
      } else if (ch == '\b') {
        if (pending) pending = false;
        else if (c > 0) c--;
      } else if (ch == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t j = i + 2;
        std::string arg;
        while (j < bytes.size() && (isdigit((unsigned char)bytes[j]) || bytes[j] == ';' || bytes[j] == '?'))
          arg += bytes[j++];
        // A sequence without its final byte ends the feed and is dropped.
        if (j >= bytes.size()) break;
        char fin = bytes[j];
        // A missing or zero count means 1, as in ANSI cursor moves.
        int n = arg.empty() || arg[0] == '?' ? 1 : atoi(arg.c_str());
        if (n == 0) n = 1;
        // Only a colour change keeps the pending wrap; other sequences cancel it, and moves then
        // count from the last column.
        pending = pending && (fin == 'm');
        if (fin == 'A') r = std::max(0, r - n);
        if (fin == 'B') r = std::min(rows - 1, r + n);
        if (fin == 'C') c = std::min(cols - 1, c + n);
        if (fin == 'D') c = std::max(0, c - n);
        if (fin == 'J') {
          for (int x = c; x < cols; x++) cells[r][x] = ' ';
          for (int y = r + 1; y < rows; y++) cells[y] = std::string(cols, ' ');
        }
        if (fin == 'H') r = c = 0;
        // Leaves i on the final byte, which the loop's increment then passes.
        i = j;
      } else if ((unsigned char)ch >= 32 && ch != 127) {
        put(ch);
      }
    }
  }
  // Trailing blanks are cut, so written spaces at a row's end look the same as untouched cells.
  std::string row(int y) const {
    std::string s = cells[y];
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  void clear() {
    for (auto &l : cells) l = std::string(cols, ' ');
    r = c = 0;
    pending = false;
  }
};

struct fake_term {
  std::string in;
  size_t at = 0;
  std::string out;
  int rows = 24, cols = 80;
  bool tty = true;
  int clears = 0;

  linedit_io_t io() {
    linedit_io_t io = {};
    io.read_byte = [](void *p) -> int {
      auto *t = static_cast<fake_term *>(p);
      // The cast keeps byte 0xff at 255, distinct from the -1 that marks the end of the keys.
      return t->at < t->in.size() ? (unsigned char)t->in[t->at++] : -1;
    };
    io.write = [](void *p, const char *d, size_t n) { static_cast<fake_term *>(p)->out.append(d, n); };
    io.flush = [](void *) {};
    io.is_tty = [](void *p, int) { return static_cast<fake_term *>(p)->tty; };
    io.winsize = [](void *p, int *r, int *c) {
      auto *t = static_cast<fake_term *>(p);
      *r = t->rows;
      *c = t->cols;
      return true;
    };
    io.raw = [](void *, bool) {};
    io.clear = [](void *p) {
      auto *t = static_cast<fake_term *>(p);
      t->clears++;
      // The home and erase codes go into the output too, so a model fed with it is blanked at the
      // same point.
      t->out += "\033[H\033[J";
    };
    // The callbacks work on this very object, so it must stay in place and outlive the returned
    // table.
    io.ctx = this;
    return io;
  }
};
