// The xorshift and additive generators, rand-based 32-bit values, random
// texts over fixed alphabets, and GUIDs with their braced text form.
#include "libpal/utils/pl_random.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "libpal/basic/pl_assert.h"

namespace {
// Three independent process-wide states feed the results. This word drives the text functions
// through fill, so seeding it makes their output repeatable. The 31-word table serves pl_random
// alone, and the C library's rand supplies the 32-bit values, the ranges and the GUID words.
// guid_get_buf reseeds rand from the clock, which also restarts the sequence that pl_rand32 and
// pl_rand_range draw from.
uint32_t g_xorshift = 0x811C9DC5u;

// The additive generator holds what seeding with 1 gives until it is seeded.
struct additive {
  uint32_t w[31];
  int front = 3, rear = 0;
  additive() { seed(1); }
  void seed(uint64_t s) {
    for (uint32_t &v : w) {
      s = s * 6364136223846793005ull + 1;
      v = (uint32_t)(s >> 32);
    }
    // Sums of even words stay even, so one odd word keeps the lowest bit from being stuck at zero.
    w[0] |= 1;
    front = 3, rear = 0;
  }
};
additive g_add;

constexpr char kAlnum[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char kHex[] = "0123456789abcdef";

// Needs length >= 1, as length - 1 would wrap at 0, and n > 0 for the remainder.
void fill(char *buf, size_t length, const char *alphabet, size_t n) {
  for (size_t i = 0; i + 1 < length; i++) buf[i] = alphabet[pl_xorshift32() % n];
  buf[length - 1] = '\0';
}
}  // namespace

void pl_xorshift32_seed(uint32_t seed) { g_xorshift = seed - 1; }

uint32_t pl_xorshift32() {
  uint32_t s = g_xorshift;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return g_xorshift = s;
}

uint32_t pl_rand32() {
  uint32_t hi = (uint32_t)rand() << 16;
  return hi | ((uint32_t)rand() & 0xffff);
}

uint32_t pl_random_u32() { return pl_rand32(); }

// Needs low < high, or the loop never ends. A narrow range rarely catches a full 32-bit value, so
// the low half gets a second chance: for [10, 20), 0x0005000C fails whole but its low half gives
// 12.
uint32_t pl_rand_range(uint32_t low, uint32_t high) {
  for (;;) {
    uint32_t v = pl_rand32();
    if (v >= low && v < high) return v;
    int32_t lo16 = (int32_t)(v & 0xffff);
    if (lo16 >= (int32_t)low && lo16 < (int32_t)high) return (uint32_t)lo16;
  }
}

void pl_random_seed(uint64_t seed) { g_add.seed(seed); }

// Front stays three slots ahead of rear around the ring, so each new word adds the word 3 steps
// back to the one 31 back. Dropping the lowest bit leaves 0 to 2^31 - 1.
long pl_random() {
  uint32_t v = g_add.w[g_add.front] += g_add.w[g_add.rear];
  g_add.front = g_add.front == 30 ? 0 : g_add.front + 1;
  g_add.rear = g_add.rear == 30 ? 0 : g_add.rear + 1;
  return (long)(v >> 1);
}

void pl_rand_str(char *buf, size_t length) {
  if (length >= 2) fill(buf, length, kAlnum, sizeof kAlnum - 1);
}

void pl_rand_hex_str(char *buf, size_t length) {
  if (length >= 2) fill(buf, length, kHex, sizeof kHex - 1);
}

char *pl_rand_str2(char *buf, size_t length, const char *extra, int classes) {
  if (length < 2) return nullptr;
  static constexpr const char *kClass[] = {"0123456789", "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
  std::string alphabet;
  if (extra && *extra) {
    alphabet.append(extra, strnlen(extra, 255));
    classes |= 8;
  }
  for (int c = 0; c < 3; c++)
    if (classes & (1 << c)) alphabet += kClass[c];
  PL_ASSERT_RET(!alphabet.empty(), nullptr);
  // The scan stops before the terminator, because strchr would find a NUL in every set.
  auto has = [&](const char *set) {
    for (size_t i = 0; i + 1 < length; i++)
      if (strchr(set, buf[i]) != nullptr) return true;
    return false;
  };
  std::string extra_set = extra ? std::string(extra, strnlen(extra, 255)) : std::string();
  for (int tries = 0; tries < 100000; tries++) {
    fill(buf, length, alphabet.data(), alphabet.size());
    bool ok = true;
    for (int c = 0; c < 3 && ok; c++)
      if (classes & (1 << c)) ok = has(kClass[c]);
    if (ok && (classes & 8)) ok = has(extra_set.c_str());
    if (ok) return buf;
  }
  return buf;  // too short for every class: the last draw stands
}

void guid_get_buf(void *buf, size_t len) {
  PL_ASSERT_TAG("pal", len == 16, "len==16");
  srand((unsigned)time(nullptr));
  uint32_t w[4] = {pl_random_u32(), pl_random_u32(), pl_random_u32(), pl_random_u32()};
  memcpy(buf, w, sizeof w);
}

char *guid_fmt_str(const void *guid, char *buf, size_t len) {
  PL_ASSERT_TAG("pal", len >= PL_GUID_MAX_STR, "len>=PL_GUID_MAX_STR");
  uint32_t a;
  uint16_t b[6];
  // Copying avoids any alignment demand on guid; the fields print in host byte order.
  memcpy(&a, guid, 4);
  memcpy(b, static_cast<const char *>(guid) + 4, sizeof b);
  snprintf(buf, len, "{%08X-%04X-%04X-%04X-%04X%04X%04X}", a, b[0], b[1], b[2], b[3], b[4], b[5]);
  return buf;
}

char *guid_get_str(char *buf, size_t len) {
  unsigned char g[16];
  guid_get_buf(g, sizeof g);
  return guid_fmt_str(g, buf, len);
}
