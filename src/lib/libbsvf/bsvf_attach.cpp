// Hands the logger its pcap log file writer for records of the type "log".
#include "libbsv/bsv.h"
#include "libbsvf/bsvf.h"
#include "liblog/log_pcap.h"

namespace {

// Adapts the bsvf pcap writer to the logger's table of file operations: adapters that receive the
// logger's untyped handle cast it back to bsvf_t, and attaching installs the table.
void *open_log(const char *path, int append) {
  int type = bsv_get_log_type();
  return append ? bsvf_pcap_append(path, type) : bsvf_pcap_create(path, type);
}

int write_log(void *w, const void *rec, int len) { return bsvf_pcap_write(static_cast<bsvf_t *>(w), rec, len); }
int set_fsize(void *w, int cap) { return bsvf_pcap_set_fsize(static_cast<bsvf_t *>(w), cap); }
int flush(void *w) { return bsvf_pcap_flush(static_cast<bsvf_t *>(w)); }
void close_log(void *w) { bsvf_pcap_close(static_cast<bsvf_t *>(w)); }

// Static storage keeps the table's address valid after bsvf_log_attach returns.
constexpr log_pcap_ops_t kOps = {open_log, write_log, set_fsize, flush, close_log, bsv_set_pcap_proc};

}  // namespace

void bsvf_log_attach() { log_pcap_set_ops(&kOps); }
