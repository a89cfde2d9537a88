// The dump engine's display: one block through every format string, each
// print unit by its kind, and the end-address line.
#include <array>

#include "applets/coreutils/dump_int.h"

namespace {

// A short text per byte value.
struct byte_text {
  char s[4];
  uint8_t n;
};

constexpr byte_text make_text(const char *s) {
  byte_text t{};
  while (s[t.n]) {
    t.s[t.n] = s[t.n];
    t.n++;
  }
  return t;
}

// "_c": the C escapes, printable bytes as themselves, the rest in octal.
constexpr std::array<byte_text, 256> make_escapes() {
  std::array<byte_text, 256> t{};
  for (int b = 0; b < 256; b++) {
    if (b >= 0x20 && b <= 0x7e) {
      t[b].s[0] = (char)b;
      t[b].n = 1;
    } else {
      t[b].s[0] = (char)('0' + (b >> 6));
      t[b].s[1] = (char)('0' + ((b >> 3) & 7));
      t[b].s[2] = (char)('0' + (b & 7));
      t[b].n = 3;
    }
  }
  t[0] = make_text("\\0");
  t['\a'] = make_text("\\a");
  t['\b'] = make_text("\\b");
  t['\f'] = make_text("\\f");
  t['\n'] = make_text("\\n");
  t['\r'] = make_text("\\r");
  t['\t'] = make_text("\\t");
  t['\v'] = make_text("\\v");
  return t;
}
constexpr std::array<byte_text, 256> kEscapes = make_escapes();

// "_u": the names of the control bytes.
constexpr const char *kNames[32] = {"nul", "soh", "stx", "etx", "eot", "enq", "ack", "bel", "bs", "ht", "lf",
                                    "vt",  "ff",  "cr",  "so",  "si",  "dle", "dc1", "dc2", "dc3", "dc4", "nak",
                                    "syn", "etb", "can", "em",  "sub", "esc", "fs",  "gs",  "rs",  "us"};

template <typename T>
T load(const uint8_t *p) {
  T v;
  memcpy(&v, p, sizeof v);  // the machine's byte order
  return v;
}

int64_t load_signed(const uint8_t *p, uint32_t n) {
  switch (n) {
    case 1: return load<int8_t>(p);
    case 2: return load<int16_t>(p);
    case 8: return load<int64_t>(p);
    default: return load<int32_t>(p);
  }
}

uint64_t load_unsigned(const uint8_t *p, uint32_t n) {
  switch (n) {
    case 1: return p[0];
    case 2: return load<uint16_t>(p);
    case 8: return load<uint64_t>(p);
    default: return load<uint32_t>(p);
  }
}

void show_value(dump_out_t *o, const dump_pr_t *pr, const uint8_t *bp, uint64_t addr) {
  const dump_spec_t *s = &pr->spec;
  switch (pr->kind) {
    case DUMP_PR_ADDRESS:
      dump_put_int(o, s, addr, false);
      break;
    case DUMP_PR_CHAR:
      dump_put_char(o, s, (char)*bp);
      break;
    case DUMP_PR_INT: {
      int64_t v = load_signed(bp, pr->bcnt);
      dump_put_int(o, s, v < 0 ? 0 - (uint64_t)v : (uint64_t)v, v < 0);
      break;
    }
    case DUMP_PR_UINT:
      dump_put_int(o, s, load_unsigned(bp, pr->bcnt), false);
      break;
    case DUMP_PR_FLOAT:
      dump_put_float(o, s, pr->bcnt == 4 ? (double)load<float>(bp) : load<double>(bp));
      break;
    case DUMP_PR_STR:
      // The end of the dump passes no bytes; it shows only addresses and texts.
      if (bp != nullptr)
        dump_put_str(o, s, reinterpret_cast<const char *>(bp), strnlen(reinterpret_cast<const char *>(bp), pr->bcnt));
      break;
    case DUMP_PR_PRINTABLE:
      dump_put_char(o, s, *bp >= 0x20 && *bp <= 0x7e ? (char)*bp : '.');
      break;
    case DUMP_PR_ESC_CHAR: {
      const byte_text &t = kEscapes[*bp];
      dump_put_str(o, s, t.s, t.n);
      break;
    }
    case DUMP_PR_NAMED:
      if (*bp < 32)
        dump_put_str(o, s, kNames[*bp], strlen(kNames[*bp]));
      else if (*bp == 127)
        dump_put_str(o, s, "del", 3);
      else if (*bp < 127)
        dump_put_char(o, s, (char)*bp);
      else
        dump_put_int(o, s, *bp, false);
      break;
    default:  // literal text: nothing between its pieces
      break;
  }
}

// One print unit with its text; on the unit's last repetition the trailing
// blank is left out.
void show_pr(dump_out_t *o, const dump_pr_t *pr, const uint8_t *bp, uint64_t addr, bool last) {
  if (pr->pre_len) dump_out_put(o, pr->text, pr->pre_len);
  show_value(o, pr, bp, addr);
  uint32_t end = pr->text_len;
  if (last && pr->nospace) end = (uint32_t)(pr->nospace - pr->text);
  if (end > pr->post_off) dump_out_put(o, pr->text + pr->post_off, end - pr->post_off);
}

}  // namespace

void dump_show_block(dump_t *d) {
  dump_out_t *o = d->out;
  for (const dump_fs_t *fs = d->fs_head; fs; fs = fs->next) {
    const uint8_t *bp = d->cur_block;
    uint64_t addr = d->address;
    for (const dump_fu_t *fu = fs->fus; fu && !(fu->flags & DUMP_FU_IGNORE); fu = fu->next) {
      for (int32_t cnt = fu->reps; cnt > 0; cnt--) {
        for (const dump_pr_t *pr = fu->prs; pr; addr += pr->bcnt, bp += pr->bcnt, pr = pr->next) {
          // The data ended inside this block: the end text closes this
          // format string; the later ones still show their part.
          if (d->end_address && addr >= d->end_address) {
            if (d->eof_text) dump_out_put(o, d->eof_text, strlen(d->eof_text));
            goto next_fs;
          }
          show_pr(o, pr, bp, addr, cnt == 1);
        }
      }
    }
  next_fs:;
  }
}

void dump_show_end(dump_t *d) {
  if (d->end_fu == nullptr) return;
  for (const dump_pr_t *pr = d->end_fu->prs; pr; pr = pr->next) {
    if (pr->kind == DUMP_PR_ADDRESS || pr->kind == DUMP_PR_TEXT) show_pr(d->out, pr, nullptr, d->end_address, false);
  }
}
