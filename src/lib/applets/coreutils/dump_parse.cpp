// The dump engine's format language: parsing format strings into format
// units, their sizes, and the rewriting of each unit into print units.
#include <cctype>
#include <string>

#include "applets/coreutils/dump_int.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"

namespace {

// Besides bounding the user's numbers, this keeps the product of two counts within 64-bit
// arithmetic: 65535 * 65535 already exceeds a signed 32-bit integer, which is why the size sums
// are int64_t.
constexpr int32_t kMaxCount = 65535;       // iteration and byte counts
constexpr int64_t kMaxBlock = 1 << 26;     // bytes per block

bool is_blank(char c) { return isspace((unsigned char)c) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char *skip_blanks(const char *p) {
  while (is_blank(*p)) p++;
  return p;
}

[[noreturn]] void bad_format(const char *text) { bb_error_msg_and_die("bad format {%s}", text); }

// Reads decimal digits at *pp and moves *pp past them; text is the whole format string, needed
// only for the error message. The limit is tested after each digit, so v cannot overflow however
// long the number is: 65535 passes, 65536 ends the applet on its last digit.
int32_t read_count(const char **pp, const char *text) {
  int64_t v = 0;
  const char *p = *pp;
  while (is_digit(*p)) {
    v = v * 10 + (*p++ - '0');
    if (v > kMaxCount) bad_format(text);
  }
  *pp = p;
  return (int32_t)v;
}

// Bytes one conversion takes when its unit gives no byte count.
int64_t default_size(const dump_conv_t &c) {
  const char *l = c.conv_at;
  // The address conversions take no input, hence 0; the engine's other conversions take one byte
  // each.
  if (l[0] == '_') return (l[1] == 'c' || l[1] == 'p' || l[1] == 'u') ? 1 : 0;
  switch (l[0]) {
    case 'c': return 1;
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': return 4;
    case 'e': case 'E': case 'f': case 'g': case 'G': return 8;
    case 's': return c.has_prec ? c.spec.prec : 0;
    default: return 0;
  }
}

// Runs before the print units exist, so it scans the format text itself. A given byte count stands
// for the whole unit: 4/2 "%x" is 8 bytes. Otherwise the defaults are added up: 2 "%x%c" is (4 +
// 1) * 2 = 10.
int64_t fs_size(const dump_fs_t *fs) {
  int64_t total = 0;
  for (const dump_fu_t *fu = fs->fus; fu; fu = fu->next) {
    if (fu->bcnt) {
      total += (int64_t)fu->bcnt * fu->reps;
      continue;
    }
    int64_t unit = 0;
    for (const char *p = strchr(fu->fmt, '%'); p; p = strchr(p, '%')) {
      dump_conv_t c;
      dump_scan_conv(p, &c);
      unit += default_size(c);
      // The scanner stops at the text's NUL at the latest, so the search stays inside the string
      // even after a lone "%" at its end.
      p = c.end;
    }
    total += unit * fu->reps;
  }
  return total;
}

std::string letters(const dump_conv_t &c) { return std::string(c.conv_at, (size_t)(c.end - c.conv_at)); }

[[noreturn]] void bad_conversion(const dump_conv_t &c) {
  bb_error_msg_and_die("bad conversion character %%%s", letters(c).c_str());
}

// The byte count of a conversion that allows the listed counts (the first
// one is used when the unit gives none).
uint32_t pick_count(const dump_fu_t *fu, const dump_conv_t &c, std::initializer_list<int32_t> allowed) {
  // A byte count of 0 means none was given, so the order of the list matters: "%x" takes 4 bytes
  // by default, 2 when the unit says 2, and a count of 3 ends the applet.
  if (fu->bcnt == 0) return (uint32_t)*allowed.begin();
  for (int32_t a : allowed)
    if (a == fu->bcnt) return (uint32_t)a;
  bb_error_msg_and_die("bad byte count for conversion character %s", letters(c).c_str());
}

// Sets the kind and byte count of a print unit from its conversion.
void classify(dump_t *d, dump_fs_t *fs, dump_fu_t *fu, dump_pr_t *pr, const dump_conv_t &c) {
  const char *l = c.conv_at;
  if (l[0] == '_') {
    switch (l[1]) {
      case 'a':
      case 'A':
        // For "_a" and "_A" the scanner stores the base letter that follows in spec.conv, so a
        // missing or different letter is caught here.
        if (c.spec.conv != 'd' && c.spec.conv != 'o' && c.spec.conv != 'x') bad_conversion(c);
        pr->kind = DUMP_PR_ADDRESS;
        pr->bcnt = 0;
        // The last "_A" met wins, as both pointers are simply overwritten.
        if (l[1] == 'A') {
          d->end_fs = fs;
          d->end_fu = fu;
          fu->flags |= DUMP_FU_IGNORE;
        }
        return;
      case 'c': pr->kind = DUMP_PR_ESC_CHAR; break;
      case 'p': pr->kind = DUMP_PR_PRINTABLE; break;
      case 'u':
        pr->kind = DUMP_PR_NAMED;
        pr->spec.conv = 'x';  // bytes above 126 are shown in hexadecimal
        break;
      default: bad_conversion(c);
    }
    pr->bcnt = pick_count(fu, c, {1});
    return;
  }
  switch (l[0]) {
    case 'c':
      pr->kind = DUMP_PR_CHAR;
      pr->bcnt = pick_count(fu, c, {1});
      return;
    case 'd': case 'i':
      pr->kind = DUMP_PR_INT;
      pr->bcnt = pick_count(fu, c, {4, 8, 2, 1});
      return;
    case 'o': case 'u': case 'x': case 'X':
      pr->kind = DUMP_PR_UINT;
      pr->bcnt = pick_count(fu, c, {4, 8, 2, 1});
      return;
    case 'e': case 'E': case 'f': case 'g': case 'G':
      pr->kind = DUMP_PR_FLOAT;
      pr->bcnt = pick_count(fu, c, {8, 4});
      return;
    case 's':
      pr->kind = DUMP_PR_STR;
      if (fu->bcnt)
        pr->bcnt = (uint32_t)fu->bcnt;
      else if (c.has_prec)
        pr->bcnt = (uint32_t)c.spec.prec;
      else
        bb_simple_error_msg_and_die("%s needs precision or byte count");
      return;
    default: bad_conversion(c);
  }
}

// Every "%" conversion ends one print unit, which also takes the literal
// text after it up to the next "%"; text with no conversion is one unit.
void rewrite(dump_t *d, dump_fs_t *fs, dump_fu_t *fu) {
  // For "a%xb%c" the first unit gets the text "a%xb" with pre_len 1, post_off 3 and text_len 4,
  // and the second gets "%c". Only the first unit can have text before its conversion, since later
  // text goes to the unit preceding it.
  dump_pr_t **next = &fu->prs;
  int conversions = 0;
  for (const char *f = fu->fmt; *f;) {
    auto *pr = static_cast<dump_pr_t *>(bb_xzalloc(sizeof(dump_pr_t)));
    *next = pr;
    next = &pr->next;
    const char *pct = strchr(f, '%');
    if (pct == nullptr) {
      pr->kind = DUMP_PR_TEXT;
      pr->text = bb_xstrdup(f);
      pr->text_len = (uint32_t)strlen(f);
      break;
    }
    dump_conv_t c;
    dump_scan_conv(pct, &c);
    const char *tail = strchrnul(c.end, '%');
    pr->text = bb_xstrndup(f, (size_t)(tail - f));
    pr->pre_len = (uint32_t)(pct - f);
    pr->post_off = (uint32_t)(c.end - f);
    pr->text_len = (uint32_t)(tail - f);
    // conv_at points into fu->fmt; the same offset is applied to the unit's own copy of the text.
    pr->cchar = pr->text + (c.conv_at - f);
    // Must precede classify, which replaces spec.conv for "_u".
    pr->spec = c.spec;
    classify(d, fs, fu, pr, c);
    // Addresses consume no input, so they may accompany the one conversion that a given byte count
    // applies to.
    if (pr->kind != DUMP_PR_ADDRESS && fu->bcnt && ++conversions > 1)
      bb_simple_error_msg_and_die("byte count with multiple conversion characters");
    f = tail;
  }
  // The sum is stored only after the loop, because until then a nonzero fu->bcnt means that the
  // user gave a byte count.
  if (fu->bcnt == 0)
    for (const dump_pr_t *pr = fu->prs; pr; pr = pr->next) fu->bcnt += (int32_t)pr->bcnt;
}

}  // namespace

dump_t *dump_new() {
  auto *d = static_cast<dump_t *>(bb_xzalloc(sizeof(dump_t)));
  d->length = -1;
  d->vflag = DUMP_FIRST;
  d->need_next_file = 1;
  return d;
}

void dump_add(dump_t *d, const char *text) {
  auto *fs = static_cast<dump_fs_t *>(bb_xzalloc(sizeof(dump_fs_t)));
  // Format strings are kept in the order they were added.
  dump_fs_t **tail = &d->fs_head;
  while (*tail) tail = &(*tail)->next;
  *tail = fs;
  dump_fu_t **next = &fs->fus;
  // Each turn parses one unit: an optional iteration count, an optional "/" and byte count, then
  // the quoted text. In 4/2 "%x" reps is 4 and bcnt is 2; /2 "%x" leaves reps at 1. A count must
  // be followed by a blank, or by "/" after the iteration count.
  for (const char *p = skip_blanks(text); *p; p = skip_blanks(p)) {
    auto *fu = static_cast<dump_fu_t *>(bb_xzalloc(sizeof(dump_fu_t)));
    *next = fu;
    next = &fu->next;
    fu->reps = 1;
    if (is_digit(*p)) {  // iteration count
      fu->reps = read_count(&p, text);
      if (!is_blank(*p) && *p != '/') bad_format(text);
      fu->flags |= DUMP_FU_SETREP;
      p = skip_blanks(p);
    }
    if (*p == '/') p = skip_blanks(p + 1);
    if (is_digit(*p)) {  // byte count
      fu->bcnt = read_count(&p, text);
      if (!is_blank(*p)) bad_format(text);
      p = skip_blanks(p);
    }
    if (*p != '"') bad_format(text);
    const char *start = ++p;
    // The closing quote is located before escapes are converted, so a backslash does not keep a
    // quote from ending the text.
    const char *end = strchr(start, '"');
    if (end == nullptr) bad_format(text);
    fu->fmt = bb_xstrndup(start, (size_t)(end - start));
    bb_unescape_in_place(fu->fmt, fu->fmt);
    p = end + 1;
  }
}

void dump_prepare(dump_t *d) {
  int64_t block = 0;
  // The block size is the largest size of all format strings, so it needs a full pass of its own
  // before any unit can be repeated to fill the block.
  for (dump_fs_t *fs = d->fs_head; fs; fs = fs->next) {
    int64_t n = fs_size(fs);
    // This limit also makes the narrowing to int32_t below lossless.
    if (n > kMaxBlock) bb_die_oom();
    fs->bcnt = (int32_t)n;
    if (n > block) block = n;
  }
  d->block_size = (int32_t)block;
  for (dump_fs_t *fs = d->fs_head; fs; fs = fs->next) {
    for (dump_fu_t *fu = fs->fus; fu; fu = fu->next) {
      // Has to come first, as it fills in fu->bcnt, the divisor used below. With a 16-byte block,
      // a lone "%x" shows 4 bytes and gets 1 + (16 - 4) / 4 = 4 repetitions.
      rewrite(d, fs, fu);
      // The last unit repeats to fill the block unless its count was given.
      if (fu->next == nullptr && !(fu->flags & DUMP_FU_SETREP) && fu->bcnt > 0 && fs->bcnt < d->block_size)
        fu->reps += (d->block_size - fs->bcnt) / fu->bcnt;
      // Tested after the filling above, so repetitions added there count too.
      if (fu->reps > 1 && fu->prs) {
        dump_pr_t *last = fu->prs;
        while (last->next) last = last->next;
        // Only a blank after the conversion qualifies. For "%02x " post_off is 4 and text_len is
        // 5, so nospace points at index 4, the separator that the last repetition leaves out.
        if (last->text_len > last->post_off && is_blank(last->text[last->text_len - 1]))
          last->nospace = last->text + last->text_len - 1;
      }
    }
  }
}
