// Base64: encoding with the standard and the URL-safe alphabet, the group-wise
// appender for HTTP credentials, and the decoder that reads both alphabets.
#include <cstdint>
#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_enc.h"

namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Differs from kStd only at values 62 and 63. kValue maps both variants, so the decoder needs no
// alphabet flag.
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Value of a character of either alphabet ('-' reads as '+', '_' as '/'); -1 for others.
constexpr int8_t kValue[256] = {
#define R16(x) x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x
    R16(-1), R16(-1),
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 62, -1, 62, -1, 63,                    // 0x20: + - /
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, -1, -1, -1, -1, -1, -1,                    // 0x30: digits
    -1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,                    // 0x40
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, -1, -1, -1, -1, 63,                    // 0x50: _
    -1, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,                    // 0x60
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, -1, -1, -1, -1, -1,                    // 0x70
    R16(-1), R16(-1), R16(-1), R16(-1), R16(-1), R16(-1), R16(-1), R16(-1),
#undef R16
};

// Four characters of one group of 1 to 3 bytes, padded with pad.
void encode_group(const unsigned char *p, size_t k, const char *abc, char pad, char *o) {
  // The bytes are packed from the top of a 24-bit value and cut into four 6-bit indexes; absent
  // bytes count as zero and are not read. "Man" is 0x4D616E, indexes 19, 22, 5, 46, so "TWFu"; "M"
  // alone gives 19 and 16, so "TQ" and two pads.
  uint32_t v = (uint32_t)p[0] << 16;
  if (k > 1) v |= (uint32_t)p[1] << 8;
  if (k > 2) v |= p[2];
  o[0] = abc[(v >> 18) & 63];
  o[1] = abc[(v >> 12) & 63];
  o[2] = k > 1 ? abc[(v >> 6) & 63] : pad;
  o[3] = k > 2 ? abc[v & 63] : pad;
}

}  // namespace

int str_base64_encode_imp(const void *data, size_t n, char *out, size_t size, int url_safe) {
  const void *ib = data;
  char *ob = out;
  size_t in = n, on = size;
  // The bound on n also keeps the returned length within int: the largest accepted n, 0x3ffffffe,
  // encodes to 1431655764 characters. With n = 0 one byte of out is enough and the result is an
  // empty text, but data must still not be NULL.
  PL_ASSERT_RET_TAG("pal", ib && ob && !(in >= UINT32_MAX / 4 || on < PL_BASE64_ENCODE_LEN(in)),
                    "ib && ob && !(in >= UINT32_MAX / 4 || on < PL_BASE64_ENCODE_LEN(in))", -1);
  const char *abc = url_safe ? kUrl : kStd;
  const char pad = url_safe ? ',' : '=';
  const unsigned char *p = static_cast<const unsigned char *>(data);
  char *o = out;
  // Only the last group can be short: 4 bytes make one group of 3 and one of 1, so 8 characters.
  for (size_t i = 0; i < n; i += 3, o += 4) encode_group(p + i, n - i < 3 ? n - i : 3, abc, pad, o);
  *o = 0;
  return (int)(o - out);
}

int str_base64_encode(const void *data, size_t n, char *out, size_t size) {
  return str_base64_encode_imp(data, n, out, size, 0);
}

int str_base64_encode_url(const void *data, size_t n, char *out, size_t size) {
  return str_base64_encode_imp(data, n, out, size, 1);
}

namespace {

char *encode_alloc(const void *data, size_t n, int url_safe) {
  // Checked before the size is computed, as the macro's arithmetic could wrap for a huge n. The
  // caller gets NULL here without the assertion in str_base64_encode_imp being reached.
  if (n >= UINT32_MAX / 4) return nullptr;
  size_t size = PL_BASE64_ENCODE_LEN(n);
  char *out = static_cast<char *>(os_malloc(size));
  if (out != nullptr && str_base64_encode_imp(data, n, out, size, url_safe) < 0) {
    os_free(out);
    out = nullptr;
  }
  return out;
}

}  // namespace

char *str_base64_encode_alloc(const void *data, size_t n) { return encode_alloc(data, n, 0); }
char *str_base64_encode_url_alloc(const void *data, size_t n) { return encode_alloc(data, n, 1); }

// The input may be a credential: the failure message gives its length, not its text.
char *str_base64_encode_buf_imp(const char *text, char *out, size_t size, int url_safe) {
  PL_ASSERT_RET(out && size, out);
  // A NULL text is encoded as an empty one. The "" passed below is needed because
  // str_base64_encode_imp refuses NULL data even when n is 0.
  size_t n = text ? strlen(text) : 0;
  if (str_base64_encode_imp(text ? text : "", n, out, size, url_safe) < 0) {
    out[0] = 0;
    PL_LOG(LOG_LV_ERR, "pal", "str_base64_encode ib=[(%zu bytes)] failed\n", n);
  }
  return out;
}

char *str_base64_encode_buf(const char *text, char *out, size_t size) {
  return str_base64_encode_buf_imp(text, out, size, 0);
}

char *str_base64_encode_url_buf(const char *text, char *out, size_t size) {
  return str_base64_encode_buf_imp(text, out, size, 1);
}

int str_base64_encode_s(const char *text, char *out, size_t size) {
  PL_ASSERT_RET(text && out && size, -1);
  // The search for the old end is bounded by size; an out with no NUL inside size is refused
  // rather than read further.
  size_t start = strnlen(out, size);
  if (start == size) return -1;
  size_t n = strlen(text);
  size_t need = (n + 2) / 3 * 4;
  // Testing the whole need before the first write is what keeps the old text intact on failure.
  // The >= reserves the NUL: after a 6-character prefix, 3 bytes need 4 characters, so a size of
  // 10 fails and 11 fits.
  if (need >= size - start) {
    PL_LOG(LOG_LV_ERR, "pal", "str_base64_encode_s need_size=%zu size=%zu\n", start + need + 1, size);
    return -1;
  }
  char *o = out + start;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  // The first group overwrites the old NUL, so text must not overlap the part of out being
  // written.
  for (size_t i = 0; i < n; i += 3, o += 4) encode_group(p + i, n - i < 3 ? n - i : 3, kStd, '=', o);
  *o = 0;
  return 0;
}

int str_base64_decode(const char *text, void *out, size_t size) {
  const char *ib = text;
  void *ob = out;
  PL_ASSERT_RET_TAG("pal", ib && ob, "ib && ob", -1);
  unsigned char *o = static_cast<unsigned char *>(out);
  size_t count = 0;
  uint32_t acc = 0;
  int bits = 0;
  // Reading through unsigned char keeps bytes from 0x80 up as valid indexes into kValue. Whatever
  // follows the first pad character is ignored.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p && *p != '=' && *p != ','; p++) {
    int v = kValue[*p];
    if (v < 0) {
      PL_LOG(LOG_LV_ERR, "pal", "invalid chr=0x%x [%c]\n", *p, (*p >= 0x20 && *p < 0x7f) ? *p : '?');
      pl_dump_stack();
      return -1;
    }
    // acc collects 6 bits per character and gives up a byte once 8 are there, so it holds at most
    // 12 bits. For "TQ", 19 and 16 make 1232 with 12 bits; shifted right by 4 that is 77, 'M'.
    // Bits left at the end are dropped, so padding is not required.
    acc = (acc << 6) | (uint32_t)v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Tested only when a byte is ready, so a buffer of exactly the decoded size is enough. On
      // failure the bytes already written stay in out.
      if (count >= size) return -1;
      o[count++] = (unsigned char)(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  return (int)count;
}

void *str_base64_decode_alloc(const char *text, size_t *len) {
  const char *ib = text;
  size_t *on = len;
  PL_ASSERT_RET_TAG("pal", ib != nullptr, "ib!=NULL", nullptr);
  PL_ASSERT_RET_TAG("pal", on != nullptr, "on!=NULL", nullptr);
  size_t n = strlen(text);
  // Four characters yield at most three bytes, so the text length is always room enough. Asking
  // for at least 1 byte avoids a zero-size request, and an empty text then gives a block with *len
  // = 0 instead of looking like an error.
  void *out = os_malloc(n ? n : 1);
  if (out == nullptr) return nullptr;
  int r = str_base64_decode(text, out, n);
  if (r < 0) {
    os_free(out);
    return nullptr;
  }
  *len = (size_t)r;
  return out;
}

// The text may encode a credential: the failure message gives its length only.
void *str_base64_decode_buf(const char *text, void *out, size_t size) {
  // Returning out in either case means the caller sees neither the failure nor the byte count; use
  // str_base64_decode where those matter.
  if (str_base64_decode(text, out, size) < 0)
    PL_LOG(LOG_LV_ERR, "pal", "str_base64_decode ib=[(%zu bytes)] failed\n", text ? strlen(text) : 0);
  return out;
}
