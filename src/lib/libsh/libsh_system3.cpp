// The in-process pipeline: the standard file objects pointed at a memory reader and two writers for
// the pipeline's length, each stage's output moved (not copied) into the next stage's input.
#include <cerrno>
#include <cstring>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/string/mem_rw.h"
#include "libpal/string/str_cmdline.h"
#include "libpal/string/str_tools.h"
#include "libpal/string/str_vector.h"
#include "libpal/vfile/qxfile.h"
#include "libsh/libsh_cmd.h"
#include "libsh/libsh_loop.h"
#include "libsh/libsh_system.h"

namespace {

ssize_t reader_read(os_handle_t h, void *buf, size_t len) {
  return mem_reader_read(reinterpret_cast<mem_reader_t *>(h), buf, len);
}

ssize_t writer_write(os_handle_t h, const void *data, size_t len) {
  int n = mem_writer_write(reinterpret_cast<mem_writer_t *>(h), data, len);
  if (n < 0) errno = ENOMEM;
  return n;
}

// The reader and writers of one pipeline, and the standard file objects'
// binding to them: made by bind(), given back on every way out. A pipeline
// run as a stage of another gives the objects back to the outer one's
// buffers, so the outer pipeline's later stages still feed each other.
class pipe_buffers {
 public:
  pipe_buffers(const char *input, size_t len)
      : in_(mem_reader_new(input ? input : "", input ? len : 0)), out_(mem_writer_new()), err_(mem_writer_new()) {}
  ~pipe_buffers() {
    unbind();
    mem_reader_free(in_);
    mem_writer_free(out_);
    mem_writer_free(err_);
  }
  bool ok() const { return in_ && out_ && err_; }

  void bind() {
    outer_ = innermost_;
    innermost_ = this;
    bound_ = true;
    point_std();
  }
  // The last stage's output becomes the next one's input; its errors go,
  // also those still in the error stream's buffer.
  void next_stage() {
    qx_fflush(qx_stdout);
    qx_fflush(qx_stderr);
    mem_reader_load(in_, out_);
    mem_writer_clear(err_);
  }
  // The standard streams' buffers go into the writers; then the objects
  // are the process's own again. The standard input's stream forgets what
  // it read ahead from the pipeline. When the exit hook has shut the stream
  // layer down, only the objects are given back.
  void finish(bool layer_up) {
    if (layer_up && bound_) {
      qx_fflush(qx_stdout);
      qx_fflush(qx_stderr);
    }
    unbind();
    if (layer_up && qx_stdin) qx_fseek(qx_stdin, 0, 0);
  }
  void take(libsh_capture_t *cap) {
    cap->out_len = out_->length;
    cap->err_len = err_->length;
    mem_writer_detach(out_, &cap->out);
    mem_writer_detach(err_, &cap->err);
  }

 private:
  void point_std() {
    os_file_set_std_fd_proc(os_file_get_std(0), reinterpret_cast<os_handle_t>(in_), reader_read, nullptr);
    os_file_set_std_fd_proc(os_file_get_std(1), reinterpret_cast<os_handle_t>(out_), nullptr, writer_write);
    os_file_set_std_fd_proc(os_file_get_std(2), reinterpret_cast<os_handle_t>(err_), nullptr, writer_write);
  }
  void unbind() {
    if (!bound_) return;
    bound_ = false;
    innermost_ = outer_;
    if (outer_)
      outer_->point_std();
    else
      os_file_reset_std_fd_proc();
  }
  static inline pipe_buffers *innermost_ = nullptr;
  pipe_buffers *outer_ = nullptr;
  mem_reader_t *in_;
  mem_writer_t *out_, *err_;
  bool bound_ = false;
};

// True once the exit hook has run during this pipeline (an `exit` stage):
// it has shut the stream layer and the applet arena down.
class exit_watch {
 public:
  bool layer_down() const { return !ran_before_ && libsh_exit_hook_ran(); }

 private:
  bool ran_before_ = libsh_exit_hook_ran();
};

// Runs the after hook on every way out once the before hook has run.
class pipe_hooks {
 public:
  explicit pipe_hooks(const exit_watch &w) : watch_(w) {
    if (libsh_hook_fn before = libsh_get_system3_before()) before();
  }
  ~pipe_hooks() {
    if (!watch_.layer_down())
      if (libsh_hook_fn after = libsh_get_system3_after()) after();
  }

 private:
  const exit_watch &watch_;
};

int no_flush(net_conn_t *) { return 0; }

// A session for a pipeline run without one: output goes to the process's
// standard output, and no end byte follows each stage.
void temp_session(libsh_ctx *ctx, net_conn_t *conn) {
  memset(ctx, 0, sizeof *ctx);
  memset(conn, 0, sizeof *conn);
  conn->type = NET_STDIO_TYPE;
  ctx->mode = STDIO_MODE;
  ctx->conn = conn;
  ctx->printf = libsh_printf;
  ctx->write = libsh_write;
  ctx->flush = no_flush;
}

struct vector_guard {
  str_vector_t v;
  vector_guard() { str_vector_init(&v, STR_VEC_NO_EMPTY); }
  ~vector_guard() { str_vector_exit(&v); }
};

int run_stages(libsh_ctx *ctx, str_vector_t &stages, pipe_buffers &bufs) {
  for (uint32_t i = 0; i < stages.count; i++) {
    char *stage = str_trim(stages.data[i]);
    bool comment = stage[0] == '#';
    char arg0[LIBSH_ARG0_SIZE];
    if (str_cmdline_get_arg0(stage, arg0, sizeof arg0) < 0) arg0[0] = 0;
    if (!comment && libsh_find_cmd(arg0) == nullptr) {
      PL_LOG(LOG_LV_ERR, "mish", "func=[%s] not imp!\n", arg0);
      return -1;
    }
    if (i == 0)
      bufs.bind();
    else
      bufs.next_stage();
    qxfile_init_std_env();
    if (comment) continue;
    int status = exec_command2(ctx, stage);
    if (status != 0) return status;
    if (ctx->exit_flag) return 0;
  }
  return 0;
}

}  // namespace

int libsh_system3_capture(libsh_ctx *ctx, const char *text, const char *input, size_t input_len,
                          libsh_capture_t *cap) {
  *cap = {};
  vector_guard stages;
  if (text == nullptr || str_split_esape(text, "|", "\"'", &stages.v) != 0) {
    PL_LOG(LOG_LV_ERR, "mish", "synatx error\n");
    return -1;
  }
  pipe_buffers bufs(input, input_len);
  if (!bufs.ok()) {
    PL_LOG(LOG_LV_ERR, "mish", "malloc failed\n");
    return -1;
  }
  libsh_ctx own;
  net_conn_t conn;
  if (ctx == nullptr) {
    temp_session(&own, &conn);
    ctx = &own;
  }
  int status;
  {
    exit_watch watch;
    pipe_hooks hooks(watch);
    struct finisher {
      pipe_buffers &b;
      const exit_watch &w;
      ~finisher() { b.finish(!w.layer_down()); }
    } fin{bufs, watch};
    status = run_stages(ctx, stages.v, bufs);
  }
  bufs.take(cap);
  return status;
}

int libsh_system3(libsh_ctx *ctx, const char *text, const char *input, char **out, char **err) {
  libsh_capture_t cap;
  int status = libsh_system3_capture(ctx, text, input, input ? strlen(input) : 0, &cap);
  if (out) *out = cap.out; else os_free(cap.out);
  if (err) *err = cap.err; else os_free(cap.err);
  return status;
}
