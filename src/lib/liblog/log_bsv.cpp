// The logger's side of the binary-record hook: the registered operations,
// the record of each message, and the per-logger binary log sender.
#include <atomic>

#include "liblog/log2_impl.h"
#include "liblog/log_bsv.h"

namespace {

// Passes the logger's binary-record calls to an operations table held in one process-wide atomic
// pointer. Each call loads that pointer once and works on its own copy, so a table removed
// meanwhile cannot turn null between the test and the use. With no table set, messages make no
// record, opening fails and the URL reads as empty.
std::atomic<const log_bsv_ops_t *> g_ops{nullptr};

}  // namespace

void log2_set_bsv_ops(const log_bsv_ops_t *ops) { g_ops.store(ops); }
const log_bsv_ops_t *log2_bsv_ops() { return g_ops.load(); }

void log2_bsv_write(int flags, const char *tag, const char *file, int line, const char *func, const char *msg) {
  if (const log_bsv_ops_t *ops = g_ops.load()) ops->write_log(flags, tag, file, line, func, msg);
}

int log2_bsv_open(log2_t *l, const char *url) {
  const log_bsv_ops_t *ops = g_ops.load();
  if (ops == nullptr || url == nullptr) return -1;
  // A later open reuses the logger's sender.
  if (l->bsv == nullptr) l->bsv = ops->sender_new();
  if (l->bsv == nullptr) return -1;
  return ops->sender_open(l->bsv, url);
}

void log2_bsv_close(log2_t *l, bool readers) {
  const log_bsv_ops_t *ops = g_ops.load();
  if (ops == nullptr) return;
  if (l->bsv) ops->sender_free(l->bsv);
  l->bsv = nullptr;
  if (readers) ops->readers_exit();
}

const char *log2_bsv_url(const log2_t *l) {
  const log_bsv_ops_t *ops = g_ops.load();
  return ops && l->bsv ? ops->sender_url(l->bsv) : "";
}
