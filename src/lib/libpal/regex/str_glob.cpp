// Wildcard matching with a single back-track point: no recursion, and time
// bounded by pattern length times text length, so any pattern is safe.
#include "libpal/regex/str_glob.h"

#include <string_view>

#include "liblog/log2.h"
#include "libpal/string/str_tools_ascii.h"

namespace {

using uchar = unsigned char;
constexpr size_t kNone = std::string_view::npos;

inline uchar fold(uchar c, bool icase) { return icase ? qx_ascii::lower(c) : c; }

// The class whose text starts at p[i], just after its '['. Returns whether c
// is in it (after '!' inversion) and sets *end past the closing ']', or -1
// when the pattern ends first (the '[' is then a plain character). The first
// member may be ']' itself; "a-b" is a range unless ']' follows the '-'.
int match_class(std::string_view p, size_t i, uchar c, bool icase, size_t *end) {
  bool invert = i < p.size() && p[i] == '!';
  if (invert) i++;
  c = fold(c, icase);
  bool hit = false;
  for (bool first = true; i < p.size() && (first || p[i] != ']'); first = false) {
    uchar a = fold((uchar)p[i], icase), b = a;
    if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
      b = fold((uchar)p[i + 2], icase);
      i += 3;
    } else {
      i++;
    }
    if (a <= c && c <= b) hit = true;
  }
  if (i >= p.size()) return -1;
  *end = i + 1;
  return hit != invert;
}

// Debug lines name the public matcher, whichever helper writes them.
#define GLOB_DBG(...) log2_printf(NULL, LOG_LV_DBG, "pal", __FILE__, __LINE__, "pl_glob_match", __VA_ARGS__)

// The characters go in as one-character texts so that the end of the pattern
// or text shows as nothing rather than as a NUL byte inside the log line.
void log_fail(uchar d, uchar c, bool back) {
  char ds[2] = {(char)d, 0}, cs[2] = {(char)c, 0};
  GLOB_DBG("d=[%s] c=[%s] back_pat=%d return false", ds, cs, back ? 1 : 0);
}

// Pattern and text are walked together. A '*' records where to resume: the
// pattern after it and the text one character further than last time. Every
// other pattern item consumes exactly one character, so only the latest '*'
// ever needs to be retried.
bool glob(std::string_view p, const char *text, bool icase, bool debug) {
  const uchar *s = reinterpret_cast<const uchar *>(text);
  size_t pi = 0, back_p = kNone;
  const uchar *back_t = nullptr;
  for (;;) {
    uchar c = *s;
    uchar d = 0;  // the pattern character compared, for the debug line
    bool ok = false;
    if (pi == p.size()) {
      if (c == 0) return true;
    } else if (p[pi] == '*') {
      if (++pi == p.size()) return true;
      back_p = pi;
      back_t = s;
      continue;
    } else if (p[pi] == '?') {
      if (c == 0) {
        if (debug) GLOB_DBG("Wildcard: anything but nul");
        return false;
      }
      ok = true;
      pi++;
    } else {
      size_t end = 0;
      int in = -1;
      if (p[pi] == '[') {
        if (c == 0) {
          if (debug) GLOB_DBG("Character class: No possible match");
          return false;
        }
        in = match_class(p, pi + 1, c, icase, &end);
      }
      if (in >= 0) {
        ok = in == 1;
        d = '[';
        pi = end;
      } else {
        // A plain character, a quoted one, or the '[' of an unclosed class.
        // A '\' that ends the pattern stands for itself.
        if (p[pi] == '\\' && pi + 1 < p.size()) pi++;
        d = (uchar)p[pi++];
        ok = c != 0 && fold(d, icase) == fold(c, icase);
      }
    }
    if (ok) {
      s++;
      continue;
    }
    if (c == 0 || back_p == kNone) {
      if (debug) log_fail(d, c, back_p != kNone);
      return false;
    }
    s = ++back_t;
    pi = back_p;
  }
}

}  // namespace

bool pl_glob_match(const char *pattern, const char *text, bool icase, bool debug) {
  if (pattern == nullptr || text == nullptr) return false;
  return glob(pattern, text, icase, debug);
}

bool pl_glob_match_list_imp(const char *text, const char *patterns, bool icase, bool debug) {
  if (text == nullptr || patterns == nullptr) return false;
  std::string_view list(patterns);
  for (;;) {
    size_t bar = list.find('|');
    if (glob(list.substr(0, bar), text, icase, debug)) return true;
    if (bar == kNone) return false;
    list.remove_prefix(bar + 1);
  }
}

bool pl_glob_match_list(const char *text, const char *patterns) {
  return pl_glob_match_list_imp(text, patterns, false, false);
}

bool pl_glob_match_list_icase(const char *text, const char *patterns) {
  return pl_glob_match_list_imp(text, patterns, true, false);
}

bool pl_glob_match_list_dbg(const char *text, const char *patterns) {
  return pl_glob_match_list_imp(text, patterns, false, true);
}

bool pl_glob_match_list_icase_dbg(const char *text, const char *patterns) {
  return pl_glob_match_list_imp(text, patterns, true, true);
}
