// The INI parser: lines with continuation and a length bound, the classifier
// of quoted and plain values, and loads from a file, a ".dat" file or a text.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "libconf/ini/ini_line.h"
#include "libconf/ini/iniparser.h"
#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_fs.h"
#include "libpal/os/posix/os_stat.h"
#include "libpal/regex/str_glob.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_buf.h"
#include "libpal/string/str_tools.h"
#include "libpal/vfile/qxfile.h"

namespace {

int default_err_printer(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vfprintf(stderr, fmt, ap);
  va_end(ap);
  return n;
}

ini_err_printer_t g_err_printer = default_err_printer;
ini_decode_fn g_decode = nullptr;

// Owns the parse's dictionary and comment builder until the load succeeds.
struct parse_state_t {
  dictionary *d = dictionary_create(0);
  str_buf_t *comment = str_buf_new();
  ~parse_state_t() {
    dictionary_free(d);
    str_buf_free(comment);
  }
  dictionary *release() {
    dictionary *r = d;
    d = nullptr;
    return r;
  }
};

// Stores one entry with the comment lines gathered before it.
bool store(parse_state_t &st, const char *key, const char *val) {
  int rc = dictionary_set2(st.d, key, val, str_buf_get(st.comment));
  str_buf_clear(st.comment);
  return rc == 0;
}

}  // namespace

void ini_set_err_printer(ini_err_printer_t fn) { g_err_printer = fn ? fn : default_err_printer; }
void ini_set_decode_hook(ini_decode_fn fn) { g_decode = fn; }
ini_decode_fn ini_get_decode_hook() { return g_decode; }

ini_line_kind ini_line_parse(const char *line, char *name, char *value) {
  size_t len = strlen(line);
  if (len == 0) return INI_LINE_EMPTY;
  if (line[0] == '#' || line[0] == ';') return INI_LINE_COMMENT;
  if (line[0] == '[' && line[len - 1] == ']') {
    const char *end = strchr(line + 1, ']');
    size_t n = (size_t)(end - line - 1);
    memcpy(name, line + 1, n);
    name[n] = 0;
    str_trim(name);
    return INI_LINE_SECTION;
  }
  // The widths keep every field inside its INI_LINE_SIZE buffer.
  if (sscanf(line, "%1023[^=] = \"%1023[^\"]\"", name, value) == 2 ||
      sscanf(line, "%1023[^=] = '%1023[^']'", name, value) == 2) {
    str_trim(name);
    return INI_LINE_VALUE;
  }
  if (sscanf(line, "%1023[^=] = %1023[^;#]", name, value) == 2) {
    str_trim(value);
    if (strcmp(value, "\"\"") == 0 || strcmp(value, "''") == 0) value[0] = 0;
    str_trim(name);
    return INI_LINE_VALUE;
  }
  if (sscanf(line, "%1023[^=] = %1023[;#]", name, value) == 2 || sscanf(line, "%1023[^=] %1023[=]", name, value) == 2) {
    value[0] = 0;
    str_trim(name);
    return INI_LINE_VALUE;
  }
  return INI_LINE_ERROR;
}

namespace {

// A syntax-error line may be a mistyped password or key line: the log shows
// its key with "***" for the rest, or only its length when it has no "=".
#define INI_LOG_DBG(...) log2_printf(NULL, LOG_LV_DBG, "conf", __FILE__, __LINE__, "ini_load_all", __VA_ARGS__)
void log_syntax_error(int lineno, const char *line) {
  const char *eq = strchr(line, '=');
  if (eq == nullptr) {
    INI_LOG_DBG("syntax error in (%d):\n-> (a line of %zu bytes)\n", lineno, strlen(line));
    return;
  }
  std::string key(line, (size_t)(eq - line));
  str_trim(key.data());
  INI_LOG_DBG("syntax error in (%d):\n-> %s=***\n", lineno, key.c_str());
}

// Owns the line buffer of qx_getline.
struct raw_line_t {
  char *text = nullptr;
  size_t cap = 0;
  ~raw_line_t() { os_free(text); }
};

}  // namespace

dictionary *ini_load_all(qxfile_t *in, unsigned long long max_bytes) {
  parse_state_t st;
  if (in == nullptr || st.d == nullptr || st.comment == nullptr) return nullptr;
  qx_fskip_utf8_bom(in);
  char line[INI_LINE_SIZE], text[INI_LINE_SIZE], name[INI_LINE_SIZE], value[INI_LINE_SIZE];
  char section[INI_LINE_SIZE] = "";
  char key[2 * INI_LINE_SIZE + 1];
  raw_line_t raw;
  unsigned long long total = 0;
  size_t last = 0;  // where the next line goes: after the text of a continued line
  int lineno = 0;
  for (;;) {
    size_t len;
    ssize_t n = qx_getline(&raw.text, &raw.cap, in);
    if (n > 0) {
      lineno++;
      total += (unsigned long long)n;
      if (max_bytes && total > max_bytes) {
        PL_LOG(LOG_LV_ERR, "conf", "input larger than %llu bytes in (%d): \n", max_bytes,
               lineno);
        return nullptr;
      }
      if (const char *nul = static_cast<const char *>(memchr(raw.text, 0, (size_t)n))) {
        PL_LOG(LOG_LV_ERR, "conf", "NUL byte in (%d) at byte %d of the line: \n", lineno,
               (int)(nul - raw.text) + 1);
        return nullptr;
      }
      // A line that fills the buffer without its end is too long.
      if ((size_t)n > sizeof line - last - 1) {
        PL_LOG(LOG_LV_ERR, "conf", "input line too long in (%d): \n", lineno);
        return nullptr;
      }
      memcpy(line + last, raw.text, (size_t)n + 1);
      len = last + (size_t)n;
    } else if (qx_ferror(in)) {
      PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "conf", "read error in (%d): ", lineno);
      return nullptr;
    } else if (last > 0) {
      len = last;  // a continued line at the end of the input ends there
      line[len] = 0;
    } else {
      break;
    }
    last = 0;
    if (len == 0 || (len == 1 && line[0] == '\n')) {
      if (str_buf_add_chr(st.comment, '\n') != 0) return nullptr;
      continue;
    }
    len = ini_rtrim(line);
    if (len > 0 && line[len - 1] == '\\') {
      PL_LOG(LOG_LV_DBG, "conf", "null_line_3\n");
      last = len - 1;
      line[last] = 0;
      continue;
    }
    memcpy(text, line, len + 1);
    str_trim(text);
    bool ok = true;
    switch (ini_line_parse(text, name, value)) {
      case INI_LINE_EMPTY:
        ok = str_buf_add_chr(st.comment, '\n') == 0;
        break;
      case INI_LINE_COMMENT:
        ok = str_buf_append(st.comment, line) == 0 && str_buf_add_chr(st.comment, '\n') == 0;
        break;
      case INI_LINE_SECTION:
        memcpy(section, name, strlen(name) + 1);
        ok = store(st, section, nullptr);
        break;
      case INI_LINE_VALUE:
        str_sprintf_s(key, sizeof key, "%s\t%s", section, name);
        ok = store(st, key, value);
        break;
      case INI_LINE_ERROR:
        log_syntax_error(lineno, line);
        break;
    }
    if (!ok) {
      // A partial document is no load: a later save would lose the rest.
      PL_LOG(LOG_LV_ERR, "conf", "memory allocation failure\n");
      return nullptr;
    }
  }
  // The tail is kept even when empty, so that a save adds no blank line.
  const char *tail = str_buf_get(st.comment);
  if (dictionary_set_tail(st.d, tail ? tail : "") != 0) {
    PL_LOG(LOG_LV_ERR, "conf", "memory allocation failure\n");
    return nullptr;
  }
  return st.release();
}

int ini_file_check(const char *path) {
  os_stat_t st;
  if (os_stat(path, &st) != 0) return errno == ENOENT ? 0 : 1;  // the open reports the rest
  // A directory streams nothing: its first read fails with the system's error.
  if (!S_ISREG(st.mode) && !S_ISDIR(st.mode)) {
    g_err_printer("ini: %s is not a regular file\n", path);
    return -1;
  }
  if (st.size > INI_FILE_MAX_SIZE) {
    g_err_printer("ini: %s is larger than %d bytes\n", path, (int)INI_FILE_MAX_SIZE);
    return -1;
  }
  return 1;
}

// A ".dat" file is INI text only after the decode hook has turned it back.
static dictionary *load_dat(const char *path) {
  if (g_decode == nullptr) return nullptr;
  if (access(path, R_OK) != 0) {
    g_err_printer("ini: cannot open %s\n", path);
    return nullptr;
  }
  // The NUL read after the bytes ends the text even when the hook leaves
  // the last byte in place.
  size_t len = 0;
  char *data = os_file_read_all(path, &len, 1);
  dictionary *d = nullptr;
  if (data != nullptr && len - 1 > 1) {
    size_t size = len - 1;
    g_decode(data, size);
    data[size] = 0;
    d = ini_load_str(data);
  }
  os_free(data);
  return d;
}

// A named pipe or a device could stream bytes for ever (and opening a pipe
// waits for a writer): only a regular file is read (a directory fails at its
// first read), and at most INI_FILE_MAX_SIZE bytes of it, as it may grow
// while it is read.
dictionary *ini_load_file(const char *path) {
  if (path == nullptr || ini_file_check(path) < 0) return nullptr;
  if (pl_glob_match_list_icase(path, "*.dat")) return load_dat(path);
  qxfile_t *f = qx_fopen(path, "r");
  if (f == nullptr) {
    g_err_printer("ini: cannot open %s\n", path);
    return nullptr;
  }
  os_stat_t st;
  int fd = qx_fileno(f);
  if (fd >= 0 && os_fstat(fd, &st) == 0 && !S_ISREG(st.mode) && !S_ISDIR(st.mode)) {
    g_err_printer("ini: %s is not a regular file\n", path);
    qx_fclose(f);
    return nullptr;
  }
  dictionary *d = ini_load_all(f, INI_FILE_MAX_SIZE);
  qx_fclose(f);
  return d;
}

dictionary *ini_load_str(const char *text) {
  qxfile_t *f = text ? qx_fmemopen(str_skip_utf8_bom(text)) : nullptr;
  if (f == nullptr) {
    g_err_printer("ini: cannot open [str]\n");
    return nullptr;
  }
  dictionary *d = ini_load_all(f);
  qx_fclose(f);
  return d;
}

void ini_free(dictionary *d) { dictionary_free(d); }
