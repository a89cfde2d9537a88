// Network packets: the host-information header around a record, the length
// and CRC-8 trailer, RC4 with a settable key, and the checks of a packet
// received, which never read outside its length.
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "libbsv/bsv.h"
#include "libbsv/bsv_int.h"
#include "liblog/log2.h"
#include "libpal/hash/crc.h"
#include "libpal/hash/rc4.h"
#include "libpal/os/posix/pl_init.h"
#include "libpal/tframe/app.h"

namespace {

// The default key, shared with the receivers that know this format. It only
// obscures: anyone holding the program holds the key.
constexpr std::array<uint8_t, BSV_KEY_SIZE> kDefaultKey = {'q', 'x', 's', 'h', '-', 'b', 's', 'v',
                                                            '-', 'u', 'd', 'p', 's', '-', 'k', '1'};

// Consulted when a header is started. The choice then travels in the packet's flag byte, which
// bsv_net_finish and the receiving side go by, so switching it midway cannot split a packet.
std::atomic<bool> g_crypt{false};
std::mutex g_key_lock;
// Read and replaced only under g_key_lock, so a packet is enciphered with either the old key or
// the new one, never a mix.
std::array<uint8_t, BSV_KEY_SIZE> g_key = kDefaultKey;

// The magic and the flag byte stay readable, since the receiver must see the RC4 flag before it
// can decipher. RC4 XORs with a keystream that restarts from the key for each packet, so this one
// function works in both directions and packets may be lost or arrive out of order. len must be at
// least 4.
void crypt_from_4(uint8_t *pkt, int len) {
  rc4_ctx_t ctx;
  {
    std::lock_guard<std::mutex> hold(g_key_lock);
    rc4_set_key(&ctx, g_key.data(), g_key.size());
  }
  rc4_crypt(&ctx, pkt + 4, pkt + 4, (size_t)(len - 4));
  memset(&ctx, 0, sizeof ctx);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint16_t app_id() {
  static std::once_flag once;
  // The name is looked up once, at the first packet, so g_app.app_name has to be set before then.
  // An unknown name gives 0.
  std::call_once(once, [] { g_app.app_id = (uint16_t)bsv_app_id_by_name(g_app.app_name); });
  return g_app.app_id;
}

}  // namespace

void bsv_net_set_crypt(int on) { g_crypt.store(on != 0); }
int bsv_net_get_crypt() { return g_crypt.load() ? 1 : 0; }

int bsv_net_set_key(const void *key, size_t len) {
  if (key == nullptr || len != BSV_KEY_SIZE) return -1;
  std::lock_guard<std::mutex> hold(g_key_lock);
  memcpy(g_key.data(), key, BSV_KEY_SIZE);
  return 0;
}

int bsv_net_set_key_hex(const char *hex) {
  if (hex == nullptr || strlen(hex) != 2 * BSV_KEY_SIZE) return -1;
  uint8_t key[BSV_KEY_SIZE];
  // Two digits make one byte: "4b" gives 4 and 11, stored as 0x4b. The digits go to a local array
  // first, so a bad one leaves the current key untouched.
  for (size_t i = 0; i < BSV_KEY_SIZE; i++) {
    int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return -1;
    key[i] = (uint8_t)(hi << 4 | lo);
  }
  int r = bsv_net_set_key(key, sizeof key);
  memset(key, 0, sizeof key);
  return r;
}

void bsv_net_reset_key() { bsv_net_set_key(kDefaultKey.data(), kDefaultKey.size()); }

void bsv_net_hdr_init(void *packet, int type) {
  auto *p = static_cast<uint8_t *>(packet);
  p[0] = 'b';
  p[1] = 's';
  p[2] = 'v';
  p[3] = g_crypt.load() ? (BSV_NET_F_CRC | BSV_NET_F_RC4) : BSV_NET_F_CRC;
  // The length stays 0 until bsv_net_finish knows it.
  bsv_store<uint16_t>(p + 4, 0);
  bsv_store<uint16_t>(p + 6, (uint16_t)type);
}

int bsv_net_pack(void *packet, int type_id, const void *rec, int len) {
  if (packet == nullptr || (rec == nullptr && len > 0) || len < 0) return -1;
  auto *p = static_cast<uint8_t *>(packet);
  bsv_net_hdr_init(p, BSV_TYPE_NET);
  bsv_store<uint64_t>(p + 8, pl_host_id());
  bsv_store<uint64_t>(p + 16, 0);
  bsv_store<uint64_t>(p + 24, (uint64_t)g_app.start_time);
  bsv_store<uint32_t>(p + 32, g_app.version);
  bsv_store<uint16_t>(p + 36, app_id());
  p[38] = g_app.os_id;
  p[39] = g_app.arch_id;
  bsv_store<uint16_t>(p + 40, (uint16_t)(type_id ? type_id : bsv_get_log_type()));
  size_t hn = strnlen(g_app.hostname, sizeof g_app.hostname - 1);
  int body = BSV_NET_HDR + (int)hn + 1 + len;
  // One byte is kept free for the CRC that bsv_net_finish appends.
  if (body > BSV_NET_MAX - 1) return -1;
  memcpy(p + BSV_NET_HDR, g_app.hostname, hn);
  p[BSV_NET_HDR + hn] = 0;
  if (len > 0) memcpy(p + BSV_NET_HDR + hn + 1, rec, (size_t)len);
  return bsv_net_finish(p, body);
}

int bsv_net_room() {
  // Mirrors the size check in bsv_net_pack and must change together with it. A 9-character host
  // name leaves 1472 - 1 - 42 - 9 - 1 = 1419 bytes.
  return BSV_NET_MAX - 1 - BSV_NET_HDR - (int)strnlen(g_app.hostname, sizeof g_app.hostname - 1) - 1;
}

// The total length goes in before the CRC is taken, so that the CRC covers
// the length the receiver checks.
int bsv_net_finish(void *packet, int len) {
  if (packet == nullptr || len < 8) return -1;
  auto *p = static_cast<uint8_t *>(packet);
  uint8_t flags = p[3];
  int total = len;
  if (flags & BSV_NET_F_CRC) {
    if (len > BSV_NET_MAX - 1) return -1;
    total = len + 1;
  }
  uint16_t stored = (uint16_t)total;
  bsv_store<uint16_t>(p + 4, (flags & BSV_NET_F_SWAP) ? bsv_bswap(stored) : stored);
  // The CRC runs from the flag byte to the end of the body. For a body of 100 bytes it covers 97
  // and lands at offset 100; the receiver sees 101 bytes and checks 101 - 4 = 97. It must be
  // stored before enciphering, which covers it too.
  if (flags & BSV_NET_F_CRC) p[len] = hash_crc8(p + 3, (size_t)(len - 3), 0);
  if (flags & BSV_NET_F_RC4) crypt_from_4(p, total);
  return total;
}

int bsv_parse_net_type(void *packet, int len) {
  auto *p = static_cast<uint8_t *>(packet);
  if (p == nullptr || len < 16) {
    PL_LOG(LOG_LV_DBG, "bsv", "len=%d error: len<16 \n", len);
    return -1;
  }
  if (p[0] != 'b' || p[1] != 's' || p[2] != 'v') {
    PL_LOG(LOG_LV_DBG, "bsv", "magic 0x%x-0x%x-0x%x error\n", p[0], p[1], p[2]);
    return -1;
  }
  uint8_t flags = p[3];
  // Any bit in the high nibble means a version other than 0, so 0x12 is refused as version 1.
  if (flags >= 16) {
    PL_LOG(LOG_LV_DBG, "bsv", "ver=%d not supportd\n", flags >> 4);
    return -1;
  }
  // The flag stays set after deciphering, so a second call on the same packet would scramble it
  // again; parse each packet once.
  if (flags & BSV_NET_F_RC4) crypt_from_4(p, len);
  if ((flags & BSV_NET_F_CRC) && hash_crc8(p + 3, (size_t)(len - 4), 0) != p[len - 1]) {
    PL_LOG(LOG_LV_DBG, "bsv", "crc check failed\n");
    return -1;
  }
  bool sw = flags & BSV_NET_F_SWAP;
  int dlen = bsv_load<uint16_t>(p + 4, sw);
  // Compared only now because the length field lies in the enciphered part.
  if (dlen != len) {
    PL_LOG(LOG_LV_DBG, "bsv", "len=%d dlen=%d endian=%d error: len!=dlen\n", len, dlen, sw ? 1 : 0);
    return -1;
  }
  return bsv_load<uint16_t>(p + 6, sw);
}

int bsv_net_unpack(const void *packet, int len, bsv_net_t *out) {
  const auto *p = static_cast<const uint8_t *>(packet);
  if (p == nullptr || out == nullptr || len < BSV_NET_HDR + 1 || len > BSV_NET_MAX) return -1;
  uint8_t flags = p[3];
  bool sw = flags & BSV_NET_F_SWAP;
  // The CRC byte belongs neither to the host name nor to the record, so everything below stops
  // before it.
  int end = (flags & BSV_NET_F_CRC) ? len - 1 : len;
  if (end < BSV_NET_HDR + 1) return -1;
  *out = bsv_net_t{};
  out->flags = flags;
  out->len = bsv_load<uint16_t>(p + 4, sw);
  out->type = bsv_load<uint16_t>(p + 6, sw);
  if (out->type != BSV_TYPE_NET && out->type != BSV_TYPE_NET_SWAP) return -1;
  out->sid = bsv_load<uint64_t>(p + 8, sw);
  out->bid = bsv_load<uint64_t>(p + 16, sw);
  out->stime = bsv_load<uint64_t>(p + 24, sw);
  out->ver_id = bsv_load<uint32_t>(p + 32, sw);
  out->app_id = bsv_load<uint16_t>(p + 36, sw);
  out->os_id = p[38];
  out->arch_id = p[39];
  out->type_id = bsv_load<uint16_t>(p + 40, sw);
  // Searching only up to end keeps a CRC byte that happens to be 0 from passing as the host name's
  // NUL.
  const void *nul = memchr(p + BSV_NET_HDR, 0, (size_t)(end - BSV_NET_HDR));
  if (nul == nullptr) return -1;
  out->hostname = reinterpret_cast<const char *>(p + BSV_NET_HDR);
  out->data = static_cast<const uint8_t *>(nul) + 1;
  // This is 0 when the host name's NUL is the last byte before end; data then points at end and
  // must not be read.
  out->data_len = (int)(p + end - out->data);
  return 0;
}
