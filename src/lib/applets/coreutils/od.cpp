// od: shows its input as columns of numbers or characters through the dump
// engine, with the traditional offset operand (+N, xN, 0xN, N., Nb, NB).
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "applets/coreutils/coreutils.h"
#include "applets/coreutils/dump.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

// Format options, and the format string each one adds ("-v" is apart).
constexpr char kLetters[] = "aBbcDdeFfHhIiLlOoXxs";
// Each text is the format string as stored: a unit, then a line feed between
// double quotes.
constexpr const char *kFormats[] = {
    "16/1 \" %3_u\"\"\n\"",  // a
    "8/2 \" %06o\"\"\n\"",  // B
    "16/1 \" %03o\"\"\n\"",  // b
    "16/1 \" %3_c\"\"\n\"",  // c
    "4/4 \" %10u\"\"\n\"",  // D
    "8/2 \" %5u\"\"\n\"",  // d
    "2/8 \" %24.14e\"\"\n\"",  // e
    "2/8 \" %24.14e\"\"\n\"",  // F
    "4/4 \" %15.7e\"\"\n\"",  // f
    "4/4 \" %08x\"\"\n\"",  // H
    "8/2 \" %04x\"\"\n\"",  // h
    "4/4 \" %11d\"\"\n\"",  // I
    "4/4 \" %11d\"\"\n\"",  // i
    "4/4 \" %11d\"\"\n\"",  // L
    "4/4 \" %11d\"\"\n\"",  // l
    "4/4 \" %011o\"\"\n\"",  // O
    "8/2 \" %06o\"\"\n\"",  // o
    "4/4 \" %08x\"\"\n\"",  // X
    "8/2 \" %04x\"\"\n\"",  // x
    "8/2 \" %6d\"\"\n\"",  // s
};
static_assert(sizeof kFormats / sizeof kFormats[0] == sizeof kLetters - 1);

constexpr const char kEndAddress[] = "\"%07.7_Ao\n\"";
constexpr const char kAddress[] = "\"%07.7_ao\"";
constexpr const char kIndent[] = "\"       \"";
constexpr const char kOctalWords[] = "8/2 \" %06o\"\"\n\"";

void add_addresses(dump_t *d) {
  dump_add(d, kEndAddress);
  dump_add(d, kAddress);
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The traditional offset operand. True with the skip and the address base
// letter when a is one; otherwise a is a file name.
bool parse_offset(const char *a, int operands, int64_t *skip, char *base_letter) {
  auto dig = [](char c) { return c >= '0' && c <= '9'; };
  auto xdig = [](char c) { return isxdigit((unsigned char)c) != 0; };
  if (!(a[0] == '+' || (operands >= 2 && (dig(a[0]) || (a[0] == 'x' && xdig(a[1])))))) return false;
  const char *p = a[0] == '+' ? a + 1 : a;
  int base = 8;
  if (p[0] == 'x' && xdig(p[1])) {
    base = 16;
    p += 1;
  } else if (p[0] == '0' && p[1] == 'x' && xdig(p[2])) {
    base = 16;
    p += 2;
  }
  const char *q = p;
  while (base == 16 ? xdig(*q) : dig(*q)) q++;
  if (q == p) return false;
  const char *digits_end = q;
  if (*q == '.') {
    if (base == 16) return false;
    base = 10;
    q++;
  }
  // A signed 32-bit conversion: it must take every digit (octal stops at 8
  // and 9) and saturates at its maximum.
  int64_t v = 0;
  for (const char *r = p; r < digits_end; r++) {
    int dv = digit_value(*r);
    if (dv >= base) return false;
    v = v * base + dv;
    if (v > INT32_MAX) v = INT32_MAX;
  }
  if (*q == 'b') {
    v *= 512;
    q++;
  } else if (*q == 'B') {
    v *= 1024;
    q++;
  }
  if (*q != '\0') return false;
  *skip = v;
  *base_letter = base == 16 ? 'x' : base == 10 ? 'd' : 'o';
  return true;
}

// The address conversions of the first two format strings take the base.
void set_address_base(dump_t *d, char letter) {
  dump_fs_t *fs = d->fs_head;
  for (int i = 0; i < 2 && fs; i++, fs = fs->next) {
    if (fs->fus == nullptr) continue;
    char *f = fs->fus->fmt;
    char *u = strstr(f, "_A");
    if (u == nullptr) u = strstr(f, "_a");
    if (u && u[2]) u[2] = letter;
  }
}

}  // namespace

int od_main(int argc, char **argv) {
  dump_t *d = dump_new();
  bool first = true;
  optind = 0;  // every run parses from the start
  for (int ch; (ch = getopt(argc, argv, "+aBbcDdeFfHhIiLlOoXxsv")) > 0;) {
    if (ch == 'v') {
      d->vflag = DUMP_ALL;
      continue;
    }
    const char *p = strchr(kLetters, ch);
    if (p == nullptr) bb_show_usage();
    if (first)
      add_addresses(d);
    else
      dump_add(d, kIndent);
    first = false;
    dump_add(d, kFormats[p - kLetters]);
  }
  if (first) {
    add_addresses(d);
    dump_add(d, kOctalWords);
  }
  d->eof_text = "\n";
  argv += optind;
  argc -= optind;
  int64_t skip;
  char letter;
  if (argc > 0 && parse_offset(argv[0], argc, &skip, &letter)) {
    d->skip = skip;
    if (letter != 'o') set_address_base(d, letter);
    argv++;
  }
  int rc = dump_run(d, argv);
  if (qx_fflush(qx_stdout) != 0) bb_simple_perror_msg_and_die("write error");
  return rc;
}
