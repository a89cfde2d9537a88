// Wildcard matching with one back-track point (time bounded by pattern
// length times text length, no recursion) over '|'-separated pattern lists.
#include "libconf/ini/ini_glob.h"

#include <cstring>
#include <string_view>

namespace {

inline unsigned char fold(unsigned char c, bool icase) {
  return icase && c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c;
}

// A class starting after '['; sets *end past its ']' and returns whether c
// is in it, or returns -1 when the pattern ends before the closing ']'.
int match_class(std::string_view p, size_t pos, unsigned char c, bool icase, size_t *end) {
  bool invert = pos < p.size() && p[pos] == '!';
  if (invert) pos++;
  bool hit = false;
  bool first = true;
  c = fold(c, icase);
  while (pos < p.size() && (first || p[pos] != ']')) {
    first = false;
    unsigned char a = fold((unsigned char)p[pos], icase), b = a;
    if (pos + 2 < p.size() && p[pos + 1] == '-' && p[pos + 2] != ']') {
      b = fold((unsigned char)p[pos + 2], icase);
      pos += 3;
    } else {
      pos++;
    }
    if (a <= c && c <= b) hit = true;
  }
  if (pos >= p.size()) return -1;
  *end = pos + 1;
  return hit != invert;
}

bool glob_match(std::string_view p, std::string_view t, bool icase) {
  size_t pi = 0, ti = 0;
  size_t back_p = std::string_view::npos, back_t = 0;
  for (;;) {
    bool ok;
    if (pi < p.size() && p[pi] == '*') {
      if (pi + 1 == p.size()) return true;
      back_p = ++pi;
      back_t = ti;
      continue;
    }
    if (pi == p.size()) {
      if (ti == t.size()) return true;
      ok = false;
    } else if (ti == t.size()) {
      ok = false;
    } else if (p[pi] == '?') {
      ok = true;
      pi++;
    } else {
      size_t end = 0;
      int cls = p[pi] == '[' ? match_class(p, pi + 1, (unsigned char)t[ti], icase, &end) : -1;
      if (cls >= 0) {
        ok = cls == 1;
        pi = end;
      } else {
        // A plain character, a quoted one, or the '[' of a class that never closes.
        if (p[pi] == '\\' && pi + 1 < p.size()) pi++;
        ok = fold((unsigned char)p[pi], icase) == fold((unsigned char)t[ti], icase);
        pi++;
      }
    }
    if (ok) {
      ti++;
      continue;
    }
    if (back_p == std::string_view::npos || back_t >= t.size()) return false;
    pi = back_p;
    ti = ++back_t;
  }
}

}  // namespace

int conf_glob_match_list(const char *text, const char *patterns, int icase) {
  if (text == nullptr || patterns == nullptr) return 0;
  std::string_view list(patterns), t(text);
  for (;;) {
    size_t bar = list.find('|');
    if (glob_match(list.substr(0, bar), t, icase != 0)) return 1;
    if (bar == std::string_view::npos) return 0;
    list.remove_prefix(bar + 1);
  }
}
