// Command line to argument vector and back. Quotes (double or single, either
// closes the other) group words; backslashes escape only before a quote.
#include "libpal/string/str_cmdline.h"

#include <cstdint>
#include <cstring>

#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_tools_safe.h"

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_quote(char c) { return c == '"' || c == '\''; }

// Collects arguments; with no buffers it only counts.
struct ArgWriter {
  char **argv;
  char *chars;
  int argc = 0;
  int nchars = 0;

  void begin() {
    if (chars) argv[argc] = chars + nchars;
    argc++;
  }
  void put(char c) {
    if (chars) chars[nchars] = c;
    nchars++;
  }
  void end() { put(0); }
};

}  // namespace

int str_parse_cmdline(const char *line, char **argv, char *chars, int *argc_out, int *nchars_out) {
  ArgWriter w{argv && chars ? argv : nullptr, argv && chars ? chars : nullptr};
  bool quoted = false;
  const char *p = line ? line : "";

  // The first argument: quotes switch quoting and are dropped; backslashes stay.
  while (is_blank(*p)) p++;
  if (*p) {
    w.begin();
    for (; *p && (quoted || !is_blank(*p)); p++) {
      if (is_quote(*p))
        quoted = !quoted;
      else
        w.put(*p);
    }
    w.end();
  }

  for (;;) {
    while (is_blank(*p)) p++;
    if (*p == 0) break;
    w.begin();
    while (*p && (quoted || !is_blank(*p))) {
      if (*p == '\\') {
        size_t n = strspn(p, "\\");
        if (!is_quote(p[n])) {  // backslashes not before a quote stand as they are
          for (size_t i = 0; i < n; i++) w.put('\\');
          p += n;
          continue;
        }
        for (size_t i = 0; i < n / 2; i++) w.put('\\');
        p += n;
        if (n % 2) {
          w.put(*p++);  // an escaped quote is literal
          continue;
        }
      }
      if (is_quote(*p)) {
        if (quoted && is_quote(p[1])) {  // two quotes inside quotes: one literal quote
          w.put(*p);
          p += 2;
        } else {
          quoted = !quoted;
          p++;
        }
        continue;
      }
      w.put(*p++);
    }
    w.end();
  }

  if (w.argv) w.argv[w.argc] = nullptr;
  if (argc_out) *argc_out = w.argc + 1;
  if (nchars_out) *nchars_out = w.nchars;
  return quoted ? 1 : 0;
}

int str_argv_to_cmdline(int argc, char *const argv[], char *out, size_t size) {
  if (out == nullptr || size == 0) return -1;
  size_t len = 0;
  bool fits = true;
  auto put = [&](const char *s, size_t n) {
    if (fits && len + n < size) {
      memcpy(out + len, s, n);
    } else {
      fits = false;
    }
    len += n;
  };
  for (int i = 0; argv != nullptr && i < argc; i++) {
    const char *a = argv[i] ? argv[i] : "";
    bool blank = strchr(a, ' ') != nullptr;
    if (blank) put("\"", 1);
    put(a, strlen(a));
    if (blank) put("\"", 1);
    put(" ", 1);
  }
  if (!fits) {
    qx_strict::report_need(len + 1, size, argc > 0 && argv && argv[0] ? argv[0] : "");
    out[0] = 0;
    return -1;
  }
  out[len] = 0;
  return static_cast<int>(len);
}

int str_cmdline_get_arg0(const char *line, char *out, size_t size) {
  if (line == nullptr || out == nullptr || size == 0) return -1;
  size_t n = strcspn(line, " ");
  if (qx_strict::copy_len(out, size, line, n) != 0) return -1;
  return static_cast<int>(n);
}

int str_cmdline_set_arg0(const char *line, const char *arg0, char *out, size_t size) {
  if (line == nullptr || arg0 == nullptr || out == nullptr || size == 0) return -1;
  const char *rest = strchr(line, ' ');
  if (rest == nullptr) rest = "";
  size_t n0 = strlen(arg0), n1 = strlen(rest);
  if (n0 + n1 + 1 > size) {
    qx_strict::report_need(n0 + n1 + 1, size, arg0);
    out[0] = 0;
    return -1;
  }
  // out may be line itself: move the rest first, then put arg0 before it.
  // An arg0 inside out would be overwritten by that move, so it is copied aside.
  auto addr = [](const char *p) { return reinterpret_cast<uintptr_t>(p); };
  char *aside = nullptr;
  if (addr(arg0) + n0 >= addr(out) && addr(arg0) < addr(out) + size) {
    if ((aside = os_strdup(arg0)) == nullptr) {
      out[0] = 0;
      return -1;
    }
    arg0 = aside;
  }
  memmove(out + n0, rest, n1 + 1);
  memmove(out, arg0, n0);
  os_free(aside);
  return static_cast<int>(n0 + n1);
}

char *str_cut_first_word(char *text) {
  if (text == nullptr) return nullptr;
  char *cut;
  if (text[0] == '"') {
    char *close = strchr(text + 1, '"');
    if (close == nullptr) return nullptr;
    cut = close + 1;
  } else {
    cut = strchr(text, ' ');
    if (cut == nullptr) return nullptr;
  }
  if (*cut == 0) return nullptr;
  *cut = 0;
  return cut;
}
