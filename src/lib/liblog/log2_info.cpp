// Information getters of a logger: the recent lines, the log file facts,
// the settings record and their text dump.
#include <cstdio>
#include <cstring>

#include "liblog/log2_impl.h"
#include "liblog/log_bsv.h"
#include "libpal/string/str_line_quote.h"
#include "libpal/memory/os_malloc.h"

// Reads a logger's state back, either straight from the record or as a copy in log2_info_t, which
// log2_dump then turns into text. The recent-lines text is the live ring buffer, not a copy, so it
// changes as later lines are logged.
const char *log2_get_last_log(log2_t *log) { return log2_get_ctx(log)->ring_text; }

const char *log2_get_file_name(log2_t *log) { return log_file_get_path(&log2_get_ctx(log)->file); }
int log2_get_file_fd(log2_t *log) { return log_file_get_fd(&log2_get_ctx(log)->file); }

int log2_get_info(log2_t *log, log2_info_t *out) {
  if (out == nullptr || log2_closed(log)) return -1;
  log2_t *l = log2_get_ctx(log);
  // Zeroing first leaves syslog_url an empty text when the syslog output is off and its copy is
  // skipped.
  memset(out, 0, sizeof *out);
  out->level = l->level;
  out->flags = l->flags;
  out->shell_on = l->shell_on;
  out->file_on = l->file_on;
  log2_copy(out->file_name, sizeof out->file_name, log2_get_file_name(l));
  out->file_max_size = log_file_get_max_size(&l->file);
  out->syslog_on = l->syslog_on;
  if (l->net.state != LOG_NET_OFF) log2_copy(out->syslog_url, sizeof out->syslog_url, l->net.url);
  log2_copy(out->bsvlog_url, sizeof out->bsvlog_url, log2_bsv_url(l));
  return 0;
}

// The text is allocated and passes to the caller. Null comes back when the record cannot be
// allocated or the default logger is already shut down.
char *log2_dump(log2_t *log) {
  auto *info = static_cast<log2_info_t *>(os_malloc(sizeof(log2_info_t)));
  if (info == nullptr) return nullptr;
  if (log2_get_info(log, info) != 0) {
    os_free(info);
    return nullptr;
  }
  // URLs are shown with their passwords masked.
  static thread_local char name[4096 + 2], syslog[8192 + 2], bsvlog[8192 + 2], masked[8192];
  str_squote(info->file_name, name, sizeof name);
  str_squote(log2_mask_url(info->syslog_url, masked, sizeof masked), syslog, sizeof syslog);
  // masked serves both URLs in turn, so the syslog URL has to be quoted into its own buffer before
  // this call overwrites it.
  str_squote(log2_mask_url(info->bsvlog_url, masked, sizeof masked), bsvlog, sizeof bsvlog);
  char *out = nullptr;
  os_asprintf(&out,
              "log_level=%s\nlog_shell_enale_out=%d\nlog_file_enale_out=%d\nlog_file_name=%s\n"
              "log_file_max_size=%d\nlog_syslog_enale_out=%d\nlog_syslog_url=%s\nlog_bsvlog_url=%s\n",
              log_level_2_str(info->level), info->shell_on, info->file_on, name, info->file_max_size,
              info->syslog_on, syslog, bsvlog);
  os_free(info);
  return out;
}
