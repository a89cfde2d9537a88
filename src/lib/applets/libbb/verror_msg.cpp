// The applets' message channel: "applet: message[: error text]" composed in
// one piece, written whole to descriptor 2 and always logged.
#include <cerrno>
#include <cstring>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/memory/os_malloc.h"
#include "liblog/log2.h"

namespace {

constexpr size_t kFast = 80;  // short messages are composed on the stack

// Writes and logs a finished message; text + prefix is what the log gets.
void emit(const char *text, size_t len, size_t prefix) {
  if (bb_log_mode & 1) {
    bb_flush_all();  // what the applet wrote before comes first
    bb_full_write(2, text, len);  // a failed write is ignored; the log still has it
  }
  log2_printf(nullptr, LOG_LV_ERR, "tag", "src/lib/applets/libbb/verror_msg", 99, "bb_verror_msg", "%s",
              text + prefix);
}

// Lays out name ": " msg [": " errtext] eol in buf, msg already at offset p.
size_t compose(char *buf, size_t p, size_t used, const char *fmt, const char *errtext, size_t e,
               const char *eol, size_t l) {
  size_t n = p - 2;
  memcpy(buf, bb_applet_name, n);
  buf[n] = ':';
  buf[n + 1] = ' ';
  if (errtext) {
    if (fmt[0] != '\0') {
      buf[used++] = ':';
      buf[used++] = ' ';
    }
    memcpy(buf + used, errtext, e);
    used += e;
  }
  memcpy(buf + used, eol, l);
  used += l;
  buf[used] = '\0';
  return used;
}

// Arena text when the arena exists, else a heap text (no run has started).
struct msg_text {
  char *p = nullptr;
  ~msg_text() {
    if (p == nullptr) return;
    if (bb_lbuf)
      lbuf_free(bb_lbuf, p);
    else
      os_free(p);
  }
  int vformat(const char *fmt, va_list ap) {
    if (bb_lbuf) return lbuf_vasprintf(bb_lbuf, &p, fmt, ap);
    return os_vasprintf(&p, fmt, ap);
  }
  bool grow(size_t n) {
    void *q = bb_lbuf ? lbuf_realloc(bb_lbuf, p, n) : os_realloc(p, n);
    if (q == nullptr) return false;
    p = static_cast<char *>(q);
    return true;
  }
};

}  // namespace

void bb_verror_msg(const char *fmt, va_list args, const char *errtext) {
  if (fmt == nullptr) fmt = "";
  const char *name = bb_applet_name ? bb_applet_name : "";
  const char *eol = bb_msg_eol ? bb_msg_eol : "";
  size_t p = strlen(name) + 2, e = errtext ? strlen(errtext) : 0, l = strlen(eol);

  va_list again;
  va_copy(again, args);
  if (p < kFast) {
    char buf[kFast];
    int r = vsnprintf(buf + p, kFast - p, fmt, args);
    if (r >= 0 && p + (size_t)r + l + e + 3 < kFast) {
      va_end(again);
      emit(buf, compose(buf, p, p + (size_t)r, fmt, errtext, e, eol, l), p);
      return;
    }
  }
  msg_text m;
  int u = m.vformat(fmt, again);
  va_end(again);
  if (u < 0) return;
  if (!m.grow((size_t)u + p + e + l + 3)) {
    // No room for the prefix: the message alone with its line end.
    char *alone = m.p;
    bb_full_write(2, alone, (size_t)u);
    bb_full_write(2, eol, l);
    log2_printf(nullptr, LOG_LV_ERR, "tag", "src/lib/applets/libbb/verror_msg", 99, "bb_verror_msg", "%s%s",
                alone, eol);
    return;
  }
  memmove(m.p + p, m.p, (size_t)u + 1);
  emit(m.p, compose(m.p, p, p + (size_t)u, fmt, errtext, e, eol, l), p);
}

// ---- entry points ----

static const char *errno_text(int err) { return err ? strerror(err) : nullptr; }

void bb_error_msg(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bb_verror_msg(fmt, ap, nullptr);
  va_end(ap);
}

void bb_error_msg_and_die(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bb_verror_msg(fmt, ap, nullptr);
  va_end(ap);
  bb_die();
}

__attribute__((format(printf, 2, 3))) static void msg_with(const char *errtext, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bb_verror_msg(fmt, ap, errtext);
  va_end(ap);
}

void bb_simple_error_msg(const char *text) { msg_with(nullptr, "%s", text); }

void bb_simple_error_msg_and_die(const char *text) {
  msg_with(nullptr, "%s", text);
  bb_die();
}

void bb_perror_msg(const char *fmt, ...) {
  int err = errno;
  va_list ap;
  va_start(ap, fmt);
  bb_verror_msg(fmt, ap, errno_text(err));
  va_end(ap);
}

void bb_perror_msg_and_die(const char *fmt, ...) {
  int err = errno;
  va_list ap;
  va_start(ap, fmt);
  bb_verror_msg(fmt, ap, errno_text(err));
  va_end(ap);
  bb_die();
}

void bb_simple_perror_msg(const char *text) {
  msg_with(errno_text(errno), "%s", text);
}

void bb_simple_perror_msg_and_die(const char *text) {
  msg_with(errno_text(errno), "%s", text);
  bb_die();
}

void bb_die_oom() { bb_simple_error_msg_and_die("out of memory"); }
