// tr: translates, deletes or squeezes bytes from descriptor 0 to descriptor 1,
// with ranges, classes, "[=c=]" and backslash sequences in its two strings.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "applets/coreutils/coreutils.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"

namespace {

// "+": options end at the first operand; then one or two strings.
inline constexpr char kTrOpts[] = "^+Ccds\0-1:?2";
enum : uint32_t {
  TR_COMPLEMENT2 = bb_opt_bit(kTrOpts, 'C'),
  TR_COMPLEMENT = bb_opt_bit(kTrOpts, 'c'),
  TR_DELETE = bb_opt_bit(kTrOpts, 'd'),
  TR_SQUEEZE = bb_opt_bit(kTrOpts, 's'),
};

// One element: a backslash sequence or a plain byte; p moves past it.
unsigned char take_byte(const char *&p) {
  if (*p != '\\') return (unsigned char)*p++;
  p++;
  return (unsigned char)bb_process_escape_sequence(&p);
}

void add_range(std::string &out, int from, int to) {
  for (int c = from; c <= to; c++) out += (char)c;
}

// "[:name:]" at p: the class's bytes into out and p past it; false (p kept)
// for a name outside the list.
bool take_class(const char *&p, std::string &out) {
  const char *end = strstr(p + 2, ":]");
  if (end == nullptr) return false;
  std::string_view name(p + 2, (size_t)(end - p - 2));
  const bool alpha = name == "alpha", alnum = name == "alnum";
  if (alnum || name == "digit" || name == "xdigit") add_range(out, '0', '9');
  if (alpha || alnum || name == "upper") add_range(out, 'A', 'Z');
  if (alpha || alnum || name == "lower") add_range(out, 'a', 'z');
  if (name == "space") out += "\t\n\v\f\r ";
  if (name == "blank") out += "\t ";
  if (name == "punct")
    for (int c = 0x20; c <= 0x7e; c++)
      if (!(c >= '0' && c <= '9') && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && c != ' ') out += (char)c;
  if (name == "cntrl")
    for (int c = 0; c < 256; c++)
      if (c < 0x20 || c == 0x7f) out += (char)c;  // the C locale's control bytes
  if (name == "xdigit") out += "ABCDEFabcdef";
  static constexpr std::string_view kNames[] = {"alpha", "alnum", "digit", "lower", "upper",
                                                "space", "blank", "punct", "cntrl", "xdigit"};
  for (std::string_view n : kNames)
    if (n == name) {
      p = end + 2;
      return true;
    }
  return false;
}

// A string operand as the list of bytes it stands for.
std::string expand(const char *p) {
  std::string out;
  out.reserve(1024);
  while (*p) {
    if (p[0] == '[' && p[1] == ':' && take_class(p, out)) continue;
    if (p[0] == '[' && p[1] == '=') {
      if (p[2] == '\0' || p[3] != '=' || p[4] != ']') bb_show_usage();
      out += p[2];
      p += 5;
      continue;
    }
    unsigned char from = take_byte(p);
    if (p[0] == '-' && p[1] != '\0') {
      p++;
      add_range(out, from, take_byte(p));  // nothing when the end is below the start
      continue;
    }
    out += (char)from;
  }
  return out;
}

// The byte tables of one run and the squeeze state that spans read blocks.
struct tr_tables {
  unsigned char map[256];
  bool in1[256] = {};  // in STRING1 (after the complement)
  bool in2[256] = {};  // in STRING2
  int last = -1;       // the byte written just before
};

// Every byte not in s, ascending.
std::string complement(const std::string &s) {
  bool seen[256] = {};
  for (unsigned char c : s) seen[c] = true;
  std::string out;
  for (int c = 0; c < 256; c++)
    if (!seen[c]) out += (char)c;
  return out;
}

size_t translate(unsigned char *buf, size_t n, uint32_t opts, tr_tables &t) {
  if (!(opts & (TR_DELETE | TR_SQUEEZE))) {
    // Eight lookups before their stores: a store into buf might otherwise
    // alias the table and keep the next loads waiting.
    const unsigned char *map = t.map;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      unsigned char m0 = map[buf[i]], m1 = map[buf[i + 1]], m2 = map[buf[i + 2]], m3 = map[buf[i + 3]];
      unsigned char m4 = map[buf[i + 4]], m5 = map[buf[i + 5]], m6 = map[buf[i + 6]], m7 = map[buf[i + 7]];
      buf[i] = m0, buf[i + 1] = m1, buf[i + 2] = m2, buf[i + 3] = m3;
      buf[i + 4] = m4, buf[i + 5] = m5, buf[i + 6] = m6, buf[i + 7] = m7;
    }
    for (; i < n; i++) buf[i] = map[buf[i]];
    return n;
  }
  size_t out = 0;
  if (!(opts & TR_SQUEEZE)) {
    for (size_t i = 0; i < n; i++) {
      unsigned char c = buf[i];
      buf[out] = c;  // kept unless it is a byte to delete
      out += !t.in1[c];
    }
    return out;
  }
  const bool del = (opts & TR_DELETE) != 0;
  int last = t.last;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = buf[i];
    if (del && t.in1[c]) continue;
    unsigned char m = t.map[c];
    if (m == last && (t.in1[c] || t.in2[m])) continue;
    buf[out++] = m;
    last = m;
  }
  t.last = last;
  return out;
}

}  // namespace

int tr_main(int argc, char **argv) {
  (void)argc;
  uint32_t opts = bb_getopt_flags(argv, kTrOpts);
  argv += optind;
  std::string s1 = expand(argv[0]);
  if (opts & (TR_COMPLEMENT | TR_COMPLEMENT2)) s1 = complement(s1);

  tr_tables t;
  for (int c = 0; c < 256; c++) t.map[c] = (unsigned char)c;
  if (argv[1] != nullptr) {
    // An expansion without bytes (a range running backwards) has no last
    // byte to map the rest of STRING1 to: refused like an empty STRING2.
    std::string s2 = argv[1][0] ? expand(argv[1]) : std::string();
    if (s2.empty()) bb_simple_error_msg_and_die("STRING2 cannot be empty");
    for (size_t i = 0; i < s1.size(); i++)
      t.map[(unsigned char)s1[i]] = (unsigned char)(i < s2.size() ? s2[i] : s2.back());
    for (unsigned char c : s2) t.in2[c] = true;
  }
  for (unsigned char c : s1) t.in1[c] = true;

  constexpr size_t kBlock = 128 * 1024;
  auto buf = std::make_unique_for_overwrite<unsigned char[]>(kBlock);
  ssize_t n;
  while ((n = bb_safe_read(0, buf.get(), kBlock)) > 0) bb_xwrite(1, buf.get(), translate(buf.get(), (size_t)n, opts, t));
  if (n < 0) bb_simple_perror_msg_and_die("read error");
  return 0;
}
