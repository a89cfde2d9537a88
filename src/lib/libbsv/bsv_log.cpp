// The log record: packing a log call into a type-1 (or type-3) record with
// its strings cut to fit, and reading a record back within its length.
#include <cstdio>
#include <cstring>

#include "libbsv/bsv.h"
#include "libbsv/bsv_int.h"
#include "libpal/os/posix/os_clock.h"
#include "libpal/os/posix/os_thread.h"
#include "libpal/os/posix/os_thread_name.h"

namespace {

// Turns a log call into one flat record and back: fixed fields at fixed offsets, then six
// NUL-terminated strings in the order tag, thread name, file, line, function, message. The packing
// calls share pack, which fills the header and leaves the strings to pack_strings; the reading
// calls share unpack, which lets read_strings find the texts. Repacking joins the two halves,
// keeping the old header and cutting the strings anew. Numbers are stored in host byte order, and
// only a reader with swap set reverses them.
constexpr int kStrings = 6;

// Packs the strings at out + at within budget bytes; every string keeps its
// NUL, the room of a string is what the later ones leave (so the message,
// last, is cut first). The bytes written.
int pack_strings(uint8_t *out, int budget, const char *const (&s)[kStrings]) {
  int used = 0;
  for (int i = 0; i < kStrings; i++) {
    int later = kStrings - 1 - i;
    // Each later string has one byte held back for its NUL. With a budget of 16 and the texts
    // "ab", "c", "d", "5", "f", "hello", the first five use 11 bytes, so the message gets 16 - 11
    // - 0 - 1 = 4 and becomes "hell".
    int room = budget - used - later - 1;  // bytes for the text, without its NUL
    size_t n = strlen(s[i]);
    if (room < 0) room = 0;
    if (n > (size_t)room) n = (size_t)room;
    memcpy(out + used, s[i], n);
    out[used + (int)n] = 0;
    used += (int)n + 1;
  }
  return used;
}

int pack(void *out, int str_max, bool type3, int flags, const char *tag, const char *file, int line,
         const char *func, const char *msg) {
  // Six NULs alone take six bytes, so a smaller budget cannot hold even empty strings.
  if (out == nullptr || str_max < kStrings) return -1;
  if (str_max > BSV_LOG_STR_MAX) str_max = BSV_LOG_STR_MAX;
  auto *p = static_cast<uint8_t *>(out);
  os_timeval_t tv{};
  os_timeval_get(&tv);
  bsv_store<uint64_t>(p, (uint64_t)tv.sec);
  bsv_store<uint32_t>(p + 8, tv.usec);
  bsv_store<uint32_t>(p + 12, (uint32_t)os_get_pid());
  bsv_store<uint32_t>(p + 16, (uint32_t)os_get_tid());
  // The level is the last header byte, at 20 or, after the two extra fields of type 3, at 23. The
  // strings start right behind it, at 21 or 24, which must agree with the header sizes unpack
  // uses.
  int at = 20;
  if (type3) {
    bsv_store<uint16_t>(p + 20, 1);
    p[22] = 2;
    at = 23;
  }
  p[at++] = (uint8_t)(flags & 0xff);
  char tname[256], line_text[24];
  os_thread_name_get(tname, sizeof tname);
  snprintf(line_text, sizeof line_text, "%d", line);
  const char *const strs[kStrings] = {tag ? tag : "", tname, file ? file : "", line_text, func ? func : "",
                                      msg ? msg : ""};
  return at + pack_strings(p + at, str_max, strs);
}

// Steps over the NUL-terminated strings from off; false when one lacks its
// NUL before len.
bool read_strings(const uint8_t *rec, size_t len, size_t off, const char *(&out)[kStrings]) {
  for (auto &s : out) {
    // A string whose NUL is the record's last byte leaves off equal to len, so a further string
    // counts as missing instead of being read past the end.
    if (off >= len) return false;
    const void *nul = memchr(rec + off, 0, len - off);
    if (nul == nullptr) return false;
    s = reinterpret_cast<const char *>(rec + off);
    off = (size_t)(static_cast<const uint8_t *>(nul) - rec) + 1;
  }
  return true;
}

int unpack(const void *record, size_t len, const bsv_value_t *reader, bsv_log_t *out, bool type3) {
  size_t hdr = type3 ? BSV_LOG3_HDR : BSV_LOG_HDR;
  // Six empty strings still need their NULs, so the shortest record accepted is 27 bytes, or 30
  // for type 3.
  if (record == nullptr || out == nullptr || len < hdr + kStrings) return -1;
  const auto *r = static_cast<const uint8_t *>(record);
  bool sw = reader && reader->swap;
  *out = bsv_log_t{};
  out->sec = bsv_load<uint64_t>(r, sw);
  out->usec = bsv_load<uint32_t>(r + 8, sw);
  out->pid = bsv_load<uint32_t>(r + 12, sw);
  out->tid = bsv_load<uint32_t>(r + 16, sw);
  if (type3) {
    out->cpu_num = bsv_load<uint16_t>(r + 20, sw);
    out->irql = r[22];
  }
  out->level = r[hdr - 1];
  const char *s[kStrings];
  if (!read_strings(r, len, hdr, s)) return -1;
  out->tag = s[0];
  out->tid_name = s[1];
  out->file = s[2];
  out->line = s[3];
  out->func = s[4];
  out->msg = s[5];
  return 0;
}

}  // namespace

int bsv_log_pack(void *out, int flags, const char *tag, const char *file, int line, const char *func,
                 const char *msg) {
  return pack(out, BSV_LOG_STR_MAX, false, flags, tag, file, line, func, msg);
}

int bsv_log_pack_n(void *out, int str_max, int flags, const char *tag, const char *file, int line,
                   const char *func, const char *msg) {
  return pack(out, str_max, false, flags, tag, file, line, func, msg);
}

int bsv_log_repack(const void *rec, int len, void *out, int str_max) {
  bsv_log_t in;
  if (out == nullptr || str_max < kStrings || bsv_log_unpack(rec, (size_t)len, nullptr, &in) != 0) return -1;
  auto *p = static_cast<uint8_t *>(out);
  // The header is copied byte for byte, so time, ids and level survive. The texts in strs still
  // point into rec, so out must be a separate buffer.
  memcpy(p, rec, BSV_LOG_HDR);
  const char *const strs[kStrings] = {in.tag, in.tid_name, in.file, in.line, in.func, in.msg};
  return BSV_LOG_HDR + pack_strings(p + BSV_LOG_HDR, str_max, strs);
}

int bsv_log3_pack(void *out, int flags, const char *tag, const char *file, int line, const char *func,
                  const char *msg) {
  // The longer header is taken out of the string budget: 24 + 1446 is 1470, the same BSV_LOG_MAX
  // as 21 + 1449.
  return pack(out, BSV_LOG_STR_MAX - (BSV_LOG3_HDR - BSV_LOG_HDR), true, flags, tag, file, line, func, msg);
}

int bsv_log_unpack(const void *rec, size_t len, const bsv_value_t *reader, bsv_log_t *out) {
  return unpack(rec, len, reader, out, false);
}

int bsv_log3_unpack(const void *rec, size_t len, const bsv_value_t *reader, bsv_log_t *out) {
  return unpack(rec, len, reader, out, true);
}
