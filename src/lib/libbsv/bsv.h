// Binary records "bsv": descriptors and the generic field reader, the log
// record, network packets, the type registry with its readers, the log hook.
//
// Uses: the platform layer (libpal), the log call (liblog/log2.h) and the
// logger's hook header (liblog/log_bsv.h): the logger reaches this library
// only through that hook, which bsv_log_attach fills. Unit tests:
// tests/unit/libbsv/.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "libpal/qexpr/qexpr.h"

struct rbuf_t;
struct rbuf_stat_t;
struct str_map_t;

// Record type ids.
enum : int { BSV_TYPE_LOG = 1, BSV_TYPE_LOG_SWAP = 2, BSV_TYPE_LOG3 = 3, BSV_TYPE_NET = 5, BSV_TYPE_NET_SWAP = 6 };

enum : int {
  BSV_LOG_HDR = 21,        // fixed fields of a log record
  BSV_LOG3_HDR = 24,       // fixed fields of a type-3 record
  BSV_LOG_STR_MAX = 1449,  // the strings of a log record together
  BSV_LOG_MAX = BSV_LOG_HDR + BSV_LOG_STR_MAX,
  BSV_NET_HDR = 42,        // packet header up to the host name
  BSV_NET_MAX = 1472,      // a whole packet with its CRC byte
  BSV_TYPE_SLOTS = 8,      // registered types
  BSV_KEY_SIZE = 16,       // RC4 key of enciphered packets
};

// Packet flag bits (the high nibble is the version, 0).
enum : uint8_t { BSV_NET_F_SWAP = 0x1, BSV_NET_F_CRC = 0x2, BSV_NET_F_RC4 = 0x4 };

constexpr size_t BSV_ERR_SIZE = 4096;

// ---- field readers ----

// A field of a descriptor. Strings have size -1; only the first has an
// offset (the others are found by walking the strings, -1 here).
struct bsv_field_t {
  char name[32];
  int type;  // 2, 6, 10, 14 or 28 (string)
  int size;
  int offset;
};

struct bsv_value_t {
  const uint8_t *rec;  // the record last read
  size_t rec_len;
  char *desc;
  int count_idx;  // fields
  int str_idx;    // index of the first string field (count_idx when none)
  int swap;
  bsv_field_t *val;
  str_map_t *map;  // name -> index + 1
};

// A field as bsv_value_get_by_name hands it out: for a string, value is the
// text's address within the record.
struct bsv_kv_t {
  int type;
  uint64_t value;
};

bsv_value_t *bsv_value_init(const char *desc, int swap);
// Fields of the descriptor (filling value when given), or -1.
int value_get_info(bsv_value_t *value, const char *desc);
void bsv_value_exit(bsv_value_t *value);
int bsv_value_get_count(const bsv_value_t *value);
const bsv_field_t *bsv_value_get_name(const bsv_value_t *value, int idx);
// Every read is bounded by len: a field beyond it, or a string without its
// NUL inside it, reads as 0.
uint64_t bsv_value_get(bsv_value_t *value, const void *rec, size_t len, int idx);
uint8_t bsv_value_get_u8(bsv_value_t *value, const void *rec, size_t len, int idx);
uint16_t bsv_value_get_u16(bsv_value_t *value, const void *rec, size_t len, int idx);
uint32_t bsv_value_get_u32(bsv_value_t *value, const void *rec, size_t len, int idx);
uint64_t bsv_value_get_u64(bsv_value_t *value, const void *rec, size_t len, int idx);
const char *bsv_value_get_str(bsv_value_t *value, const void *rec, size_t len, int idx);
int bsv_value_get_by_name(bsv_value_t *value, const void *rec, size_t len, const char *name, bsv_kv_t *out);
bsv_value_t *bsv_type_open_value(int type_id);
int bsv_type_get_os_endian(int type_id);

// ---- log records ----

// A log record read back; the texts point into the record.
struct bsv_log_t {
  uint64_t sec;
  uint32_t usec, pid, tid;
  uint16_t cpu_num;  // type 3 only
  uint8_t irql;      // type 3 only
  uint8_t level;
  const char *tag, *tid_name, *file, *line, *func, *msg;
};

// out holds BSV_LOG_MAX bytes; the record length, or -1. Strings that do not
// fit are cut (the message first) so that every string keeps its NUL.
int bsv_log_pack(void *out, int flags, const char *tag, const char *file, int line, const char *func,
                 const char *msg);
// The same with the strings limited to str_max bytes together (at least 6).
int bsv_log_pack_n(void *out, int str_max, int flags, const char *tag, const char *file, int line,
                   const char *func, const char *msg);
// The log record rec cut so that its strings take at most str_max bytes.
int bsv_log_repack(const void *rec, int len, void *out, int str_max);
int bsv_log3_pack(void *out, int flags, const char *tag, const char *file, int line, const char *func,
                  const char *msg);
// 0, or -1 for a record too short or with a string missing its NUL. The
// reader's byte order is used when one is given.
int bsv_log_unpack(const void *rec, size_t len, const bsv_value_t *reader, bsv_log_t *out);
int bsv_log3_unpack(const void *rec, size_t len, const bsv_value_t *reader, bsv_log_t *out);

// ---- network packets ----

// A host-information packet read back; texts and data point into it.
struct bsv_net_t {
  uint8_t flags;
  uint16_t len, type;
  uint64_t sid, bid, stime;
  uint32_t ver_id;
  uint16_t app_id;
  uint8_t os_id, arch_id;
  uint16_t type_id;
  const char *hostname;
  const uint8_t *data;  // the carried record
  int data_len;
};

void bsv_net_hdr_init(void *pkt, int type);
// pkt holds BSV_NET_MAX bytes; the packet length, or -1 when it cannot fit.
int bsv_net_pack(void *pkt, int type_id, const void *rec, int len);
int bsv_net_finish(void *pkt, int len);
// The largest record that bsv_net_pack fits into one packet with this host name.
int bsv_net_room();
// 0, or -1 for a packet that is not a whole host-information packet. The
// packet must have passed bsv_parse_net_type (which deciphers it).
int bsv_net_unpack(const void *pkt, int len, bsv_net_t *out);
void bsv_net_set_crypt(int on);
int bsv_net_get_crypt();
// The RC4 key of enciphered packets (BSV_KEY_SIZE bytes); 0, or -1.
int bsv_net_set_key(const void *key, size_t len);
// The key as 32 hexadecimal digits; 0, or -1 when the text is not exactly that.
int bsv_net_set_key_hex(const char *hex);
void bsv_net_reset_key();  // back to the built-in default
// Checks and deciphers a packet in place; its type, or -1 (logged).
int bsv_parse_net_type(void *pkt, int len);

// ---- types, readers and the log hook ----

struct bsv_t;

struct bsv_type_t {
  const char *name;
  const char *desc;
  uint16_t id;
  uint16_t swap;
  int max_size;    // largest record
  int max_reader;  // reader slots
  int reader_num;
  bsv_t **readers;
};

struct bsv_t {
  rbuf_t *rb;
  bsv_value_t *val;
  std::atomic<qexpr_t *> filter;
  qexpr_owner_t owner;  // the filter's field names; lives as long as the filter
  std::atomic<int> enabled;
  bsv_type_t *type;
};

// Receivers of packets (the binary log sender) and of records (the pcap log
// file): (flags, bytes, length, context).
using bsv_proc_t = int (*)(int flags, const void *data, int len, void *ctx);

int bsv_reg(bsv_type_t *type);
void bsv_reg_log();
int bsv_get_log_type();
// name: a type name, optionally "?bsv_rbuf_size=<size>". Null with the reason
// in err (BSV_ERR_SIZE bytes) on failure.
bsv_t *bsv_open(const char *name, char *err);
void bsv_close(bsv_t *r);
void bsv_enable(bsv_t *r);
void bsv_disable(bsv_t *r);
int bsv_set_filter(bsv_t *r, const char *rules);
int bsv_filter_check(qexpr_t *filter, const void *rec, size_t len, bsv_t *r);
int bsv_read(bsv_t *r, void *buf, int size);
int bsv_stat(bsv_t *r, rbuf_stat_t *out);
int bsv_check(bsv_t *r);
int bsv_write(bsv_type_t *type, const void *rec, int len);
int bsv_write_id(int type_id, const void *rec, int len);
void bsv_exit();
// A receiver removed with NULL is not called again once this returns.
void bsv_set_net_proc(bsv_proc_t proc, void *ctx);
void bsv_set_pcap_proc(bsv_proc_t proc, void *ctx);
// Removes the packet receiver when it is the one installed with ctx.
void bsv_unset_net_proc(void *ctx);
int bsv_write_log(int flags, const char *tag, const char *file, int line, const char *func, const char *msg);

// ---- log readers ----

struct bsv_log_h {
  bsv_t *r;
  bsv_value_t *v;
  uint8_t buf[4096];
  int fill, pos;
};

bsv_log_h *bsv_open_log();
void bsv_close_log(bsv_log_h *h);
// The next record (*out points into the handle), 0 when none, negative on error.
int bsv_read_raw_log(bsv_log_h *h, const uint8_t **out);
int bsv_read_log(bsv_log_h *h, int *level, char *text, size_t size);
char *bsv_log_stat(bsv_log_h *h);  // os_free

// ---- identifier tables ----

int bsv_app_id_by_name(const char *name);
const char *bsv_app_name(const char *id);
const char *bsv_os_name(const char *id);
const char *bsv_arch_name(const char *id);

// Makes this library the logger's binary-record hook and sender.
void bsv_log_attach();
