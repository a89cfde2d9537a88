// The session's output callbacks: every text goes to the connection with
// "\n" written as "\r\n" and its trailing blanks removed; a command ends
// with one NUL byte. A failed standard output decides the process's status.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libsh/libsh_loop.h"

static bool is_rtrim_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// One pass: measure, copy with the carriage returns inserted, trim, write.
static int write_imp_n(net_conn_t *conn, const char *text, size_t len) {
  len = strnlen(text, len);
  while (len > 0 && is_rtrim_blank(text[len - 1])) len--;
  if (len == 0) return net_write(conn, "", 0);
  size_t lf = 0;
  for (const char *p = text; (p = static_cast<const char *>(memchr(p, '\n', len - (size_t)(p - text)))); p++) lf++;
  if (lf == 0) return net_write(conn, text, (int)len);
  char *out = static_cast<char *>(os_malloc(len + lf + 1));
  if (out == nullptr) {
    PL_LOG(LOG_LV_DBG, "mish", "str_relace return failed\n");
    return -1;
  }
  size_t n = 0;
  for (size_t i = 0; i < len; i++) {
    if (text[i] == '\n') out[n++] = '\r';
    out[n++] = text[i];
  }
  int r = net_write(conn, out, (int)n);
  os_free(out);
  return r;
}

int libsh_write_imp(net_conn_t *conn, const char *text) {
  if (text == nullptr) return -1;
  return write_imp_n(conn, text, strlen(text));
}

int libsh_printf(net_conn_t *conn, const char *fmt, ...) {
  char buf[LIBSH_PRINTF_SIZE];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return -1;
  return libsh_write_imp(conn, buf);
}

int libsh_write(net_conn_t *conn, const char *text, int len) {
  if (text == nullptr || len < 0) return -1;
  return write_imp_n(conn, text, (size_t)len);
}

int libsh_flush(net_conn_t *conn) { return net_put0(conn); }

int libsh_out_status(int status) {
  int err = net_stdio_errno();
  errno = 0;
  if ((fflush(stdout) != 0 || ferror(stdout)) && err == 0) err = errno ? errno : EIO;
  if (err == 0) return status;
  fprintf(stderr, "qxsh: write error: %s\n", strerror(err));
  fflush(stderr);
  return status != 0 ? status : 1;
}
