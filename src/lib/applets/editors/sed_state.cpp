// sed's run state: creation with its arena, release of everything it holds,
// and the two error calls that end a run.
#include <cstdarg>
#include <cstdio>
#include <new>

#include "applets/editors/sed_int.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

sed_state_t *sed_state_new(bb_sed_req_t *req) {
  auto *s = new (std::nothrow) sed_state_t;
  if (s == nullptr) return nullptr;
  static const lbuf_cfg_t cfg = {"sed_lbuf", nullptr, nullptr, nullptr, 0};
  s->lbuf = lbuf_init(&cfg);
  if (s->lbuf == nullptr) {
    delete s;
    return nullptr;
  }
  s->output = qx_stdout;
  if (req) {
    s->req = req;
    s->error = &req->error;
    s->output_cb = req->output_cb;
    s->output_ctx = req->out_ctx;
  }
  return s;
}

void sed_state_free(sed_state_t *s) {
  if (s == nullptr) return;
  if (s->cur_stream && s->cur_stream != qx_stdin) qx_fclose(s->cur_stream);
  if (s->cur_stream == qx_stdin) qx_clearerr(qx_stdin);  // later commands read on
  if (s->output && s->output != qx_stdout) qx_fclose(s->output);  // an in-place temporary file
  for (sed_wfile_t *w = s->wfiles; w; w = w->next)
    if (w->stream) qx_fclose(w->stream);
  // Commands and texts live in the arena; the expressions are owned here.
  s->regexes.clear();
  lbuf_exit(s->lbuf);
  delete s->reader;
  delete s;
}

namespace {

[[noreturn]] void die_with(sed_state_t *s, const char *msg, int line, const char *func) {
  if (s == nullptr || s->error == nullptr) bb_simple_error_msg_and_die(msg);
  verror_set(s->error, "src/lib/applets/editors/sed_help", line, func, -1, "%s", msg);
  bb_die();
}

}  // namespace

void bb_error_msg_and_die2(sed_state_t *s, const char *fmt, ...) {
  char msg[8192];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  die_with(s, msg, 17, "bb_error_msg_and_die2");
}

void bb_simple_error_msg_and_die2(sed_state_t *s, const char *text) {
  die_with(s, text, 34, "bb_simple_error_msg_and_die2");
}
