// awk on a string: a fresh run per call over an input text or a file list,
// its standard output joined into a text or a caller's buffer, errors in
// the caller's request record.
#include <cstring>

#include "applets/editors/awk_int.h"
#include "applets/editors/editors.h"
#include "applets/libbb/libbb.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_buf.h"

// Runs awk programs held in strings, in two guarded stages: init_run sets variables and parses,
// run_program executes. awk_api_run joins them and frees the state; awk_str and awk_buf wrap it,
// differing only in where output goes. The request record carries options in and errors out, and
// its out_proc receives the output, through to_builder or to_buffer. Without a file list the input
// text is served by txt_read, which returns 0 once the text is used up.
size_t txt_read(awk_text_reader_t *t, char *dst, size_t n) {
  PL_ASSERT_RET(t->toff <= t->tlen, 0);
  size_t left = t->tlen - t->toff;
  size_t m = n < left ? n : left;
  memcpy(dst, t->text + t->toff, m);
  t->toff += (uint32_t)m;
  return m;
}

namespace {

// Items separated by tabs, each passed to fn.
template <class F>
void each_tab_item(awk_state_t *st, const char *list, F fn) {
  // The tabs are overwritten with terminators, so the work is done on a copy. An empty list still
  // yields one empty item.
  char *copy = awk_strndup(st, list, strlen(list));
  for (char *p = copy; p != nullptr;) {
    char *tab = strchr(p, '\t');
    if (tab) *tab = 0;
    fn(p);
    p = tab ? tab + 1 : nullptr;
  }
  awk_free(st, copy);
}

int init_run(void *a1, void *a2) {
  auto *st = static_cast<awk_state_t *>(a1);
  auto *req = static_cast<bb_str_req_t *>(a2);
  awk_init_vars(st);
  // The separator and the assignments come after awk_init_vars, which they build on, and before
  // the program is parsed.
  if (req->fs != nullptr) awk_setvar_s(st, st->intvar[FS], req->fs, strlen(req->fs));
  if (req->assigns != nullptr)
    each_tab_item(st, req->assigns, [&](const char *item) {
      if (!awk_is_assignment(item)) bb_show_usage();
      awk_assign_arg(st, item, true);
    });
  if (req->program != nullptr) {
    st->progname = "cmd. line";
    // The parser takes writable text, hence the copy in the run's arena.
    char *text = awk_strndup(st, req->program, strlen(req->program));
    awk_parse_program(st, text);
  }
  return 0;
}

int run_program(void *a1, void *a2) {
  auto *st = static_cast<awk_state_t *>(a1);
  auto *req = static_cast<bb_str_req_t *>(a2);
  try {
    awk_hash_t *av = awk_hash_of(st, st->intvar[ARGV]);
    awk_setvar_s(st, &awk_hash_find(st, av, "0", 1)->v, "awk", 3);
    bool text_input = req->files == nullptr;
    if (!text_input) {
      int n = 0;
      each_tab_item(st, req->files, [&](const char *name) {
        char key[16];
        int kl = snprintf(key, sizeof key, "%d", ++n);
        awk_setvar_u(st, &awk_hash_find(st, av, key, (size_t)kl)->v, name, strlen(name));
      });
      // The count includes "awk" at index 0: two files fill ARGV[1] and ARGV[2] and give ARGC 3.
      awk_setvar_i(st, st->intvar[ARGC], n + 1);
    } else {
      // no input text reads as an empty one, never the process's own input
      auto *t = static_cast<awk_text_reader_t *>(awk_zalloc(st, sizeof(awk_text_reader_t)));
      t->text = req->input ? req->input : "";
      t->tlen = (uint32_t)strlen(t->text);
      st->txt = t;
    }
    awk_enter_std_files(st);
    awk_exec(st, st->begin_first);
    awk_record_loop(st, text_input);
    awk_exit(st);  // the END rules run at the end of input, and pipes are closed
  } catch (const awk_exit_unwind &e) {
    // The end of a run arrives as an exception from deep inside the interpreter; its code becomes
    // the result.
    return e.code;
  }
}

int to_builder(const char *text, int len, void *ctx) {
  (void)len;
  return str_buf_append(static_cast<str_buf_t *>(ctx), text);
}

// Appends to the caller's bounded buffer; output that does not fit empties
// it and stops all later output, so a partial text is never delivered.
int to_buffer(const char *text, int len, void *ctx) {
  (void)len;
  auto *req = static_cast<bb_str_req_t *>(ctx);
  // After one overflow the flag rejects all later pieces, even those that would fit.
  if (req->overflow || req->out_buf == nullptr) return -1;
  size_t have = strlen(req->out_buf), add = strlen(text);
  // The extra 1 is the terminator: with a size of 4, "abc" fits, and one more character would need
  // 5. The length is measured anew on each call, so the buffer must start out as a terminated
  // string.
  if (req->out_size <= 0 || have + add + 1 > (size_t)req->out_size) {
    req->out_buf[0] = 0;
    req->overflow = 1;
    return -1;
  }
  memcpy(req->out_buf + have, text, add + 1);
  return 0;
}

char *dup_text(const char *s) {
  size_t n = strlen(s);
  char *d = static_cast<char *>(os_malloc(n + 1));
  if (d != nullptr) memcpy(d, s, n + 1);
  return d;
}

}  // namespace

awk_state_t *awk_api_init(bb_str_req_t *req) {
  awk_state_t *st = awk_state_new(req);
  if (st == nullptr) return nullptr;
  // A failure while setting up or parsing ends here as a non-zero result; the state is then freed,
  // and the caller sees only null and the error record.
  if (applet_run_nohelp(init_run, "awk", st, req) != 0) {
    awk_api_free(st);
    return nullptr;
  }
  return st;
}

int awk_api_free(awk_state_t *st) {
  if (st == nullptr) return 0;
  // Files are closed while the state still exists. The text reader was allocated in the arena, so
  // it is only forgotten here and goes with the arena.
  awk_close_all(st);
  st->txt = nullptr;
  awk_state_free(st);
  return 0;
}

int awk_api_run(bb_str_req_t *req) {
  awk_state_t *st = awk_api_init(req);
  if (st == nullptr) return -1;
  int r = applet_run_nohelp(run_program, "awk", st, req);
  awk_api_free(st);
  return r;
}

// Returns the output gathered so far even if the run failed; the result code is dropped, so
// failure shows only in the request's error record. The program is duplicated for the length of
// the run, and req->program is null afterwards.
char *awk_str(const char *text, const char *program, bb_str_req_t *req) {
  str_buf_t *b = str_buf_new();
  if (b == nullptr) return os_strdup_empty();
  req->input = text;
  req->out_ctx = b;
  req->out_proc = to_builder;
  req->program = dup_text(program ? program : "");
  if (req->program != nullptr) awk_api_run(req);
  os_free(req->program);
  req->program = nullptr;
  return str_buf_detach_str(b);
}

int awk_buf(const char *text, char *out, int size, const char *program, bb_str_req_t *req) {
  // Makes the buffer an empty string first, which to_buffer relies on when it measures the
  // existing text.
  if (out != nullptr && size > 0) out[0] = 0;
  req->input = text;
  req->out_buf = out;
  req->out_size = size;
  req->out_ctx = req;
  req->out_proc = to_buffer;
  req->overflow = 0;
  req->program = dup_text(program ? program : "");
  int r = req->program != nullptr ? awk_api_run(req) : -1;
  os_free(req->program);
  req->program = nullptr;
  // Overflow overrides the run's own result: the caller gets -1 and an empty buffer even if the
  // program itself ended normally.
  if (req->overflow) {
    if (out != nullptr && size > 0) out[0] = 0;
    verror_set(&req->error, "src/lib/applets/editors/awk", __LINE__, "awk_buf", VERR_BUFFER_OVERFLOW,
               "output does not fit in %d bytes", size);
    return -1;
  }
  return r;
}
