// sed on a string: a fresh state per call under the applet frame, the input
// from the caller's text, the output to a text or a bounded buffer.
#include <cstring>

#include "applets/editors/editors.h"
#include "applets/editors/sed_int.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_buf.h"
#include "libpal/vfile/qxfile.h"

namespace {

// Runs a sed script held in memory: sed_api_run builds a state, compiles the script, runs it over
// the text or files and frees the state. Compiling and running are separate steps under
// applet_run_nohelp, so a failure in the first gives -1 and in the second 255. sed_str and sed_buf
// fill the request with an output callback and a context that lives only during the call.
int compile_step(void *a1, void *a2) {
  auto *s = static_cast<sed_state_t *>(a1);
  auto *req = static_cast<bb_sed_req_t *>(a2);
  if (req->script) sed_add_cmd_block(s, req->script);
  // An empty line makes the compiler finish a command still waiting for its continuation.
  sed_add_cmd(s, "");
  sed_check_blocks(s);
  return 0;
}

void sed_run(sed_state_t *s, const char *input) {
  if (input) {
    s->input_list.assign(1, bb_msg_standard_input);
    s->reader = new sed_text_reader_t{0, (uint32_t)strlen(input), input};
    // The text is the single input, and so both the current and the last one.
    s->current_input = 0;
    s->last_input = 0;
    sed_process_files(s);
    return;
  }
  const bb_sed_req_t *req = s->req;
  if (req == nullptr || req->files == nullptr) bb_simple_error_msg_and_die2(s, "no input text or file list");
  for (const char *const *f = req->files; *f; f++) {
    log2_printf(nullptr, LOG_LV_DBG, "tag", "src/lib/applets/editors/sed_api", 77, "sed_run", "file=[%s]", *f);
    s->input_list.push_back(*f);
  }
  if (s->input_list.empty()) return;
  if (req->flags & 1) {
    for (size_t i = 0; i < s->input_list.size() && !s->quit; i++) {
      // Each file is the last input of its own pass, and ranges are reset after it so that none
      // runs on into the next file.
      s->current_input = s->last_input = (int)i;
      sed_process_files(s);
      sed_reset_ranges(s);
    }
  } else {
    s->current_input = 0;
    s->last_input = (int)s->input_list.size() - 1;
    sed_process_files(s);
  }
}

int run_step(void *a1, void *a2) {
  auto *s = static_cast<sed_state_t *>(a1);
  auto *req = static_cast<bb_sed_req_t *>(a2);
  sed_run(s, req->input);
  // Flushing here turns a late write error into a failed run. Entries without a stream stand for
  // standard output.
  for (sed_wfile_t *w = s->wfiles; w; w = w->next)
    if (w->stream && qx_fflush(w->stream) != 0) bb_simple_error_msg_and_die2(s, "write error");
  return 0;
}

int to_builder(const char *text, int, void *ctx) {
  return str_buf_append(static_cast<str_buf_t *>(ctx), text) == 0 ? 0 : -1;
}

// sed_buf's output: appended while it fits; once it does not, the buffer
// is emptied and stays empty, and the run stops.
struct bounded_out {
  char *buf;
  size_t size;
  size_t used;
  bool overflow;
};

int to_buffer(const char *text, int, void *ctx) {
  auto *o = static_cast<bounded_out *>(ctx);
  if (o->overflow) return -1;
  size_t n = strlen(text);
  // One byte is kept for the NUL: with size 10 and 6 used, three more characters fit and four do
  // not.
  if (o->used + n + 1 > o->size) {
    o->overflow = true;
    if (o->size) o->buf[0] = '\0';
    return -1;
  }
  memcpy(o->buf + o->used, text, n + 1);
  o->used += n;
  return 0;
}

}  // namespace

// Returns null when the script does not compile; the state is already freed then.
sed_state_t *sed_api_init(bb_sed_req_t *req) {
  sed_state_t *s = sed_state_new(req);
  if (s == nullptr) return nullptr;
  if (applet_run_nohelp(compile_step, "sed", s, req) != 0) {
    sed_state_free(s);
    return nullptr;
  }
  return s;
}

int sed_api_run(bb_sed_req_t *req) {
  sed_state_t *s = sed_api_init(req);
  if (s == nullptr) return -1;
  int r = applet_run_nohelp(run_step, "sed", s, req);
  sed_api_free(s);
  return r == 0 ? 0 : 255;
}

int sed_api_free(sed_state_t *s) {
  sed_state_free(s);
  return 0;
}

char *sed_str(const char *text, const char *script, bb_sed_req_t *req) {
  str_buf_t *b = str_buf_new();
  if (b == nullptr) return nullptr;
  req->input = text;
  req->script = script;
  req->out_ctx = b;
  req->output_cb = to_builder;
  int r = sed_api_run(req);
  // Output written before a failure is dropped, so the caller gets an empty text.
  if (r != 0) str_buf_clear(b);
  return str_buf_detach_str(b);
}

int sed_buf(const char *text, char *out, int size, const char *script, bb_sed_req_t *req) {
  bounded_out o{out, size > 0 ? (size_t)size : 0, 0, false};
  if (out && size > 0) out[0] = '\0';
  req->script = script;
  req->input = text;
  req->out_buf = out;
  req->out_size = size;
  req->out_ctx = &o;
  req->output_cb = to_buffer;
  int r = sed_api_run(req);
  // Tested before r is used, since a refused write may end the run with an error of its own.
  if (o.overflow) {
    if (out && size > 0) out[0] = '\0';
    VERROR_SET(&req->error, -1, "output does not fit in %d bytes", size);
    return -1;
  }
  return r;
}
