// The pcap log file: opening it through the registered writer, receiving the
// binary log records while it is open, and removing the receiver at close so
// that no record reaches a closed writer.
#include "liblog/log_file.h"
#include "liblog/log_pcap.h"

namespace {

const log_pcap_ops_t *g_ops = nullptr;
// The log file that currently receives the records, or NULL.
log_file_t *g_receiver = nullptr;

}  // namespace

void log_pcap_set_ops(const log_pcap_ops_t *ops) { g_ops = ops; }

int log_pcap_open(log_file_t *f) {
  if (g_ops == nullptr) return -1;
  f->pcap = g_ops->open(f->path, f->mode[0] == 'a');
  if (f->pcap == nullptr) return -1;
  g_receiver = f;
  g_ops->set_receiver(log_pcap_proc, f);
  return 0;
}

void log_pcap_close(log_file_t *f) {
  if (f->pcap == nullptr || g_ops == nullptr) return;
  if (g_receiver == f) {
    g_ops->set_receiver(nullptr, nullptr);
    g_receiver = nullptr;
  }
  g_ops->close(f->pcap);
  f->pcap = nullptr;
}

int log_pcap_proc(int flags, const void *record, int len, void *ctx) {
  (void)flags;
  log_file_t *f = static_cast<log_file_t *>(ctx);
  if (f == nullptr || f->pcap == nullptr || g_ops == nullptr) return -1;
  int r = g_ops->write(f->pcap, record, len);
  g_ops->set_fsize(f->pcap, f->max_size);
  g_ops->flush(f->pcap);
  return r;
}
