// The log file's settings and life: defaults, directory, mode, size cap,
// pruning of old files, key, opening by name, closing, getters and controls.
#include <cstdio>
#include <cstring>
#include <string>

#include "libpal/basic/pl_assert.h"
#include "libpal/os/posix/os_dir.h"
#include "libpal/os/posix/os_exe.h"
#include "libpal/string/path.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_expand.h"
#include "libpal/string/str_tools.h"
#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"
#include "liblog/log_file.h"
#include "liblog/log_file_int.h"
#include "liblog/log_pcap.h"

namespace {

// The glob of the names this name can expand to: every variable becomes
// "?*", and each wildcard character of the literal text becomes a class of
// that character alone, so it matches only itself (a backslash would quote
// too, but paths take it for a separator).
bool name_to_pattern(const char *name, char *out, size_t size) {
  std::string quoted;
  for (const char *p = name; *p; p++) {
    if (strchr("*?[]", *p) != nullptr)
      quoted.append("[").append(1, *p).append("]");
    else
      quoted += *p;
  }
  return str_expand_vars_glob_buf(quoted.c_str(), out, size) != nullptr;
}

}  // namespace

void log_file_init(log_file_t *f) {
  memset(f, 0, sizeof *f);
  f->max_size = LOG_FILE_MAX_SIZE_DEFAULT;
  f->kind = LOG_FILE_KIND_TEXT;
  f->mode[0] = 'w';
}

int log_file_set_dir(log_file_t *f, const char *dir) {
  if (dir == nullptr) return -1;
  char full[4096];
  if (!path_is_absolute(dir)) {
    char exe_dir[4096];
    if (os_exe_get_dir(exe_dir, sizeof exe_dir) != 0) return -1;
    path_build2(full, sizeof full, exe_dir, dir);
  } else {
    str_safecopy(full, sizeof full, dir);
  }
  if (full[0] == 0) return -1;
  if (os_mkdirs(full) != 0) log_dbg_printf("os_mkdirs %s failed\n", full);
  str_safecopy(f->dir, sizeof f->dir, full);
  return 0;
}

int log_file_set_mode(log_file_t *f, const char *mode) {
  if (mode == nullptr || (strcmp(mode, "a") != 0 && strcmp(mode, "w") != 0)) {
    log_dbg_printf("mode %s err\n", mode ? mode : "(null)");
    return -1;
  }
  f->mode[0] = mode[0];
  f->mode[1] = 0;
  return 0;
}

int log_file_set_max_size(log_file_t *f, int size) {
  f->max_size = size < LOG_FILE_MAX_SIZE_MIN ? LOG_FILE_MAX_SIZE_MIN : size;
  return 0;
}

// Old files are the names in the directory that the pattern's last component
// matches. Each variable there stands for "?*", so a component made of
// variables only would match every file of the directory: then nothing is
// pruned. The file being written is never removed.
int log_file_set_max_num(log_file_t *f, int count) {
  if (count <= 1 || f->dir[0] == 0 || f->pattern[0] == 0) return 0;
  const char *glob = path_get_name(f->pattern);
  if (*glob == 0) return 0;
  if (strspn(glob, "?*") == strlen(glob) || strchr(glob, '|') != nullptr) {
    log2_printf(nullptr, LOG_LV_WARN, "tag", __FILE__, __LINE__, __func__,
                "max_num_file=%d ignored: the file name pattern [%s] has no fixed text to tell old log files by\n",
                count, glob);
    return 0;
  }
  return os_dir_glob_del_old_file_but(f->dir, glob, count, f->path[0] ? f->path : nullptr);
}

int log_file_set_key(log_file_t *f, const char *key) {
  if (key == nullptr || strlen(key) >= sizeof f->key) return -1;
  str_safecopy(f->key, sizeof f->key, key);
  if (f->fp != nullptr && f->key[0]) qxfile_crypt_open(f->fp, "", f->key);
  return 0;
}

qxfile_t *log_file_open_text(log_file_t *f, const char *mode) {
  qxfile_t *fp = qx_fsopen(f->path, mode, 32);
  if (fp != nullptr && f->key[0]) qxfile_crypt_open(fp, "", f->key);
  return fp;
}

bool log_file_empty(log_file_t *f) {
  qxfile_t *fp = log_file_open_text(f, "w");
  if (fp == nullptr) return false;
  qx_fclose(fp);
  return true;
}

void log_file_close(log_file_t *f) {
  if (f->fp != nullptr) {
    qx_fclose(f->fp);
    f->fp = nullptr;
  }
  if (f->pcap != nullptr) log_pcap_close(f);
  f->path[0] = 0;
}

int log_file_open(log_file_t *f, const char *name) {
  PL_ASSERT_RET_TAG("pal", name != nullptr, "name!=NULL", -1);
  log_file_close(f);
  char expanded[4096];
  if (str_expand_vars_buf(name, expanded, sizeof expanded) == nullptr) return -1;
  if (!name_to_pattern(name, f->pattern, sizeof f->pattern)) f->pattern[0] = 0;
  char joined[4096];
  if (!path_is_absolute(expanded) && f->dir[0]) {
    if (snprintf(joined, sizeof joined, "%s%c%s", f->dir, '/', expanded) >= (int)sizeof joined) return -1;
  } else {
    str_safecopy(joined, sizeof joined, expanded);
  }
  char full[4096];
  if (path_realpath_str(joined, nullptr, full) == nullptr) return -1;
  log_dbg_printf("log_file_path=[%s] buf=[%s]\n", name, full);
  str_safecopy(f->path, sizeof f->path, full);
  f->kind = str_endswith(full, ".pcap") ? LOG_FILE_KIND_PCAP : LOG_FILE_KIND_TEXT;
  if (f->kind == LOG_FILE_KIND_PCAP) {
    if (log_pcap_open(f) != 0) {
      log_dbg_printf("bsvf_pcap_file %s err\n", full);
      f->path[0] = 0;
      return -1;
    }
    return 0;
  }
  // Mode "w" empties the file once here; the stream itself always appends
  // (other processes may write the same file) and reads (the size cap reads
  // the file's tail back).
  bool emptied = f->mode[0] != 'w' || log_file_empty(f);
  f->fp = emptied ? log_file_open_text(f, "a+") : nullptr;
  if (f->fp == nullptr) {
    log_dbg_printf("fopen [%s] failed\n", full);
    f->path[0] = 0;
    return -1;
  }
  return 0;
}

const char *log_file_get_path(const log_file_t *f) { return f->path; }
int log_file_get_max_size(const log_file_t *f) { return f->max_size; }
int log_file_get_fd(const log_file_t *f) { return f->fp ? qx_fileno(f->fp) : -1; }

int log_file_ioctl(log_file_t *f, int code, const void *value) {
  if (value == nullptr) return -1;
  switch (code) {
    case LOG_CTL_FILE: return log_file_open(f, static_cast<const char *>(value));
    case LOG_CTL_FILE_DIR: return log_file_set_dir(f, static_cast<const char *>(value));
    case LOG_CTL_FILE_SIZE: return log_file_set_max_size(f, *static_cast<const int *>(value));
    case LOG_CTL_FILE_NUM: return log_file_set_max_num(f, *static_cast<const int *>(value));
    case LOG_CTL_FILE_KEY: return log_file_set_key(f, static_cast<const char *>(value));
    default: return -1;
  }
}
