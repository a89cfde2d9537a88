// Log readers: a reader on the type "log" with its field reader, taking the
// queued records one by one and formatting them as log lines.
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <new>

#include "libbsv/bsv.h"
#include "liblog/log2.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/memory/rbuf.h"
#include "libpal/string/str_bound.h"

// Drains queued log records through a handle that joins a reader on the type "log", a field reader
// and a buffer of blocks. bsv_read_raw_log refills the buffer once pos has reached fill and hands
// out one block per call; bsv_read_log unpacks that block into a level and a text line. Opening
// enables the reader as its last step, and a failure before that releases what was already
// acquired. The handle keeps its position without a lock, so calls on one handle must not overlap.
bsv_log_h *bsv_open_log() {
  char err[BSV_ERR_SIZE];
  bsv_get_log_type();
  bsv_t *r = bsv_open("log", err);
  if (r == nullptr) {
    PL_LOG(LOG_LV_ERR, "bsv", "bsv_open(log), error: %s\n", err);
    return nullptr;
  }
  bsv_value_t *v = bsv_type_open_value(BSV_TYPE_LOG);
  if (v == nullptr) {
    PL_LOG(LOG_LV_ERR, "bsv", "bsv_value_init(log) [%s], failed\n", "log");
    bsv_close(r);
    return nullptr;
  }
  auto *h = static_cast<bsv_log_h *>(os_malloc(sizeof(bsv_log_h)));
  if (h == nullptr) {
    bsv_value_exit(v);
    bsv_close(r);
    return nullptr;
  }
  h->r = r;
  h->v = v;
  h->fill = h->pos = 0;
  bsv_enable(r);
  return h;
}

void bsv_close_log(bsv_log_h *h) {
  if (h == nullptr) return;
  bsv_close(h->r);
  bsv_value_exit(h->v);
  os_free(h);
}

int bsv_read_raw_log(bsv_log_h *h, const uint8_t **out) {
  PL_ASSERT_RET_TAG("bsv", h != nullptr, "h != NULL", -1);
  // A refill overwrites buf, so a record handed out earlier must be used or copied before the next
  // call.
  if (h->pos >= h->fill) {
    h->pos = h->fill = 0;
    int n = bsv_read(h->r, h->buf, (int)sizeof h->buf);
    if (n <= 0) return n;
    h->fill = n;
  }
  // The iterator is rebuilt from the saved position on each call, and only its pos is carried over
  // to the next one.
  rbuf_iter_t it{h->buf, (size_t)h->fill, (size_t)h->pos};
  uint32_t vlen = 0;
  const void *p = rbuf_block_next(&it, &vlen);
  if (p == nullptr) {  // a cut block: the rest of the buffer is dropped
    h->pos = h->fill;
    return -1;
  }
  // Stored before the length check, so an empty block is stepped over and the next call goes on
  // with the block after it.
  h->pos = (int)it.pos;
  PL_ASSERT_RET_TAG("bsv", vlen != 0, "vlen != 0", -1);
  if (out) *out = static_cast<const uint8_t *>(p);
  return (int)vlen;
}

int bsv_read_log(bsv_log_h *h, int *level, char *text, size_t size) {
  PL_ASSERT_RET_TAG("bsv", h != nullptr, "h != NULL", -1);
  PL_ASSERT_RET_TAG("bsv", level != nullptr, "log_level != NULL", -1);
  const uint8_t *rec = nullptr;
  int len = bsv_read_raw_log(h, &rec);
  if (len <= 0) return len;
  bsv_log_t lg;
  if (bsv_log_unpack(rec, (size_t)len, h->v, &lg) != 0) return -1;
  *level = lg.level;
  // The record has already been taken from the buffer here, so a call without a text buffer still
  // consumes it and yields just the level.
  if (text == nullptr || size == 0) return 0;
  time_t t = (time_t)lg.sec;
  struct tm tm{};
  localtime_r(&t, &tm);
  const char *lv = log_prefix_2_str(lg.level);
  // Microseconds are cut to milliseconds, so 45678 prints as 045. The record's file and line do
  // not appear in the text.
  int n = str_sprintf_s2(text, size, "%04d-%02d-%02d %02d:%02d:%02d.%03d %-5s %d --- [%s] %s %s(): %s",
                         tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                         (int)(lg.usec / 1000), lv ? lv : "", (int)lg.pid, lg.tid_name, lg.tag, lg.func, lg.msg);
  return n < 0 ? 0 : n;
}

char *bsv_log_stat(bsv_log_h *h) {
  if (h == nullptr) return nullptr;
  rbuf_stat_t s{};
  bsv_stat(h->r, &s);
  char buf[512];
  int n = str_sprintf_s2(buf, sizeof buf,
                         "write_byte=%lli\nread_byte=%lli\ndrop_byte=%lli\nwrite_count=%lli\nread_count=%lli\n"
                         "drop_count=%lli\n",
                         (long long)s.bytes_written, (long long)s.bytes_read, (long long)s.bytes_dropped,
                         (long long)s.blocks_written, (long long)s.read_calls, (long long)s.blocks_dropped);
  // A negative n counts as 0, so at least the byte for the NUL is allocated.
  auto *out = static_cast<char *>(os_malloc((size_t)(n < 0 ? 0 : n) + 1));
  if (out) str_safecopy(out, (size_t)(n < 0 ? 0 : n) + 1, buf);
  return out;
}
