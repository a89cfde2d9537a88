// Configuration of the logger from an INI section ("log" or "log_<name>"),
// and the logger's own trace switched on by QX_LOG_DBG or "debug=1".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "liblog/log2_impl.h"
#include "libconf/conf.h"
#include "libpal/network/url.h"
#include "libpal/os/posix/os_env.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_size.h"

namespace {

bool g_trace = false;

}  // namespace

bool log_dbg_enabled() { return g_trace; }

void log_dbg_printf(const char *fmt, ...) {
  if (!g_trace) return;
  log2_errno_keep_t keep;
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = str_vsprintf_s2(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  fputs(buf, stderr);
  fflush(stderr);
}

// The URL for messages: the password left out, key values masked; an empty
// URL stays empty. out holds URL_STORE_SIZE bytes.
const char *log2_mask_url(const char *url, char *out, size_t size) {
  if (url == nullptr || *url == 0 || size < URL_STORE_SIZE) {
    if (size) out[0] = 0;
    return out;
  }
  return url_safe_fmt(url, out);
}

// Reads the section's keys in their fixed order; an empty or absent value
// leaves its setting alone.
void log2_conf_apply(log2_t *l, const log2_conf_src_t &src, const char *section) {
  auto get = [&](const char *key) {
    const char *v = src.get(src.doc, section, key);
    return v ? v : "";
  };
  char masked[8192];
  const char *v = get("debug");
  log_dbg_printf("log.debug=%s\n", v);
  if (strcmp(v, "1") == 0) g_trace = true;

  v = get("level");
  log_dbg_printf("log.level=%s\n", v);
  if (*v) log2_ioctl(l, LOG_CTL_LEVEL_STR, v, 0);

  v = get("flags");
  log_dbg_printf("log.flags=%s\n", v);
  if (*v) log2_ioctl(l, LOG_CTL_FLAGS_STR, v, 0);

  int on = 1;
  v = get("syslog");
  log_dbg_printf("log.syslog=%s\n", log2_mask_url(v, masked, sizeof masked));
  if (*v) {
    log2_ioctl(l, LOG_CTL_SYSLOG, v, 0);
    log2_ioctl(l, LOG_CTL_SYSLOG_ON, &on, sizeof on);
  }

  v = get("bsvlog");
  log_dbg_printf("log.bsvlog=%s\n", log2_mask_url(v, masked, sizeof masked));
  if (*v) log2_ioctl(l, LOG_CTL_BSVLOG, v, 0);

  v = get("file_dir");
  log_dbg_printf("log.file_dir=%s\n", v);
  if (*v) log2_ioctl(l, LOG_CTL_FILE_DIR, v, 0);

  v = get("file_mode");  // "a" or "w"; not traced
  if (*v) log_file_set_mode(&l->file, v);

  v = get("file");
  log_dbg_printf("log.file=%s\n", v);
  if (*v) {
    log2_ioctl(l, LOG_CTL_FILE, v, 0);
    log2_ioctl(l, LOG_CTL_FILE_ON, &on, sizeof on);
  }

  v = get("max_num_file");
  log_dbg_printf("log.max_num_file=%s\n", v);
  if (*v) {
    int num = atoi(v);
    log2_ioctl(l, LOG_CTL_FILE_NUM, &num, sizeof num);
  }

  v = get("key");
  log_dbg_printf("log.key=%s\n", *v ? "***" : "");
  if (*v) log2_ioctl(l, LOG_CTL_FILE_KEY, v, 0);

  v = get("file_size");
  log_dbg_printf("log.file_size=%s\n", v);
  if (*v) {
    uint64_t size = str_size_atoi(v);  // 0 for a text that is no size
    if (size < 2048) {
      log2_printf(nullptr, LOG_LV_WARN, "tag", __FILE__, __LINE__, __func__,
                  "log2_ioctl log.file_size=%d (must>=%d error)\n", (int)size, 2048);
    } else {
      int n = size > 0x7fffffff ? 0x7fffffff : (int)size;
      log_dbg_printf("log2_ioctl log.file_size=%d\n", n);
      log2_ioctl(l, LOG_CTL_FILE_SIZE, &n, sizeof n);
    }
  }
}

// Every configuration lands on the default logger: a second or third one
// (an INI file and then a script's configuration) changes the live logger
// instead of configuring an unreachable one.
log2_t *log2_init_imp(const char *type, const char *doc, const char *name) {
  if (os_getenv_int("QX_LOG_DBG") != 0) g_trace = true;
  log2_t *l = log2_get_ctx(nullptr);
  if (doc == nullptr) {
    log_dbg_printf("conf=[%s]\n", "");
    return l;
  }
  // The text of an INI string may hold the log file key: only its size is traced.
  if (type && strcmp(type, "ini_str") == 0)
    log_dbg_printf("conf=[ini text of %zu bytes]\n", strlen(doc));
  else
    log_dbg_printf("conf=[%s]\n", doc);
  if (type == nullptr || (strcmp(type, "ini_file") != 0 && strcmp(type, "ini_str") != 0)) {
    log_dbg_printf("type [%s] error\n", type ? type : "");
    return l;
  }
  bool is_file = strcmp(type, "ini_file") == 0;
  conf_t *conf = is_file ? conf_load(doc) : conf_load_str(doc, CONF_DRV_INI);
  if (conf == nullptr) {
    if (is_file)
      log_dbg_printf("conf_load [%s] failed\n", doc);
    else
      log_dbg_printf("conf_load_str [%s] failed\n", "ini text");
    return l;
  }
  char section[256];
  if (name && *name)
    str_sprintf_s2(section, sizeof section, "log_%s", name);
  else
    log2_copy(section, sizeof section, "log");
  auto get = [](void *d, const char *sec, const char *key) {
    return conf_get(static_cast<conf_t *>(d), sec, key, nullptr);
  };
  log2_conf_apply(l, {get, conf}, section);
  conf_close(conf);
  return l;
}

log2_t *log2_init_file(const char *path, const char *name) { return log2_init_imp("ini_file", path, name); }
log2_t *log2_init_str(const char *text, const char *name) { return log2_init_imp("ini_str", text, name); }
