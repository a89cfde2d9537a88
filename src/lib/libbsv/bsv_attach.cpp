// Hands the logger its binary-record hook and its binary log sender.
#include <new>

#include "libbsv/bsv.h"
#include "libbsv/bsv_send.h"
#include "liblog/log_bsv.h"
#include "libpal/memory/os_malloc.h"

namespace {

// Adapts the record library and its sender to the table of calls the logger works through; a
// sender travels as an untyped pointer, made by sender_new and given back to sender_free, which
// closes it before releasing it.
void *sender_new() {
  auto *s = static_cast<log_bsv_t *>(os_malloc(sizeof(log_bsv_t)));
  if (s) log_bsv_init(s);
  return s;
}

int sender_open(void *s, const char *url) { return log_bsv_udp_open(static_cast<log_bsv_t *>(s), url); }

void sender_free(void *s) {
  log_bsv_close(static_cast<log_bsv_t *>(s));
  os_free(s);
}

const char *sender_url(const void *s) { return log_bsv_get_url(static_cast<const log_bsv_t *>(s)); }

constexpr log_bsv_ops_t kOps = {bsv_write_log, bsv_exit, sender_new, sender_open, sender_free, sender_url};

}  // namespace

// kOps lives for the whole program, so the logger may keep the pointer.
void bsv_log_attach() { log2_set_bsv_ops(&kOps); }
