// The sort applet: options and keys, every input read into memory, the
// order check, the sort, duplicate removal and the output (or -o file).
#include <cerrno>
#include <clocale>
#include <cstring>
#include <getopt.h>

#include "applets/coreutils/coreutils.h"
#include "applets/coreutils/sort_int.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_llist.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

bool collation_is_bytes() {
  const char *lc = setlocale(LC_COLLATE, nullptr);
  return lc == nullptr || strcmp(lc, "C") == 0 || strcmp(lc, "POSIX") == 0;
}

// The lines go out through one large buffer; a failed write ends the run.
class sort_output {
 public:
  explicit sort_output(qxfile_t *f) : f_(f), buf_(std::make_unique_for_overwrite<char[]>(kSize)) {}
  void put(const char *s, size_t n, char eol) {
    if (n + 1 > kSize - used_) {
      flush();
      if (n + 1 > kSize) {
        write(s, n);
        write(&eol, 1);
        return;
      }
    }
    memcpy(buf_.get() + used_, s, n);
    used_ += n;
    buf_[used_++] = eol;
  }
  void flush() {
    write(buf_.get(), used_);
    used_ = 0;
  }

 private:
  static constexpr size_t kSize = 256 * 1024;
  void write(const char *s, size_t n) {
    if (n && qx_fwrite(s, 1, n, f_) != n) bb_simple_perror_msg_and_die("standard output");
  }
  qxfile_t *f_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
};

// The -o file: a stream of this run only, so the standard output stays as it
// is for later commands, and a failed open leaves it untouched. Closed on
// every way out.
class output_file {
 public:
  ~output_file() {
    if (f_) qx_fclose(f_);
  }
  qxfile_t *open(const char *path) {
    f_ = qx_fopen(path, "wb");
    if (f_ == nullptr) bb_simple_perror_msg_and_die("can't freopen file");
    return f_;
  }
  // Flushes and closes; a failure is reported as the flush of the output.
  void close() {
    qxfile_t *f = f_;
    f_ = nullptr;
    if (f && qx_fclose(f) != 0) bb_simple_perror_msg_and_die("standard output");
  }

 private:
  qxfile_t *f_ = nullptr;
};

void read_inputs(char **names, sort_input &in) {
  static char dash[] = "-";
  static char *stdin_only[] = {dash, nullptr};
  if (*names == nullptr) names = stdin_only;
  for (; *names; names++) {
    qxfile_t *f = bb_fopen_or_warn_stdin(*names);
    if (f == nullptr) bb_die();  // reported with its name and error text
    bool ok = in.read(f);
    int err = errno;
    if (f == qx_stdin)
      qx_clearerr(f);  // a later command may read the standard input again
    else
      qx_fclose(f);
    if (!ok) {
      errno = err;
      bb_simple_perror_msg_and_die(*names);
    }
  }
}

std::vector<sort_key_t> read_keys(bb_llist_t *specs) {
  std::vector<sort_key_t> keys;
  for (bb_llist_t *n = specs; n; n = n->next) {
    keys.emplace_back();
    sort_parse_key(n->data, &keys.back());
  }
  if (keys.empty()) keys.push_back(sort_key_t{nullptr, 1, 0, 0, 0, 0});  // the whole line
  for (size_t i = 0; i + 1 < keys.size(); i++) keys[i].next = &keys[i + 1];
  return keys;
}

}  // namespace

int sort_main(int argc, char **argv) {
  (void)argc;
  bb_exit_code = 2;  // usage errors and unreadable inputs
  char *str_o = nullptr, *str_t = nullptr;
  bb_llist_t *str_k = nullptr;
  uint32_t opts = bb_getopt_flags(argv, kSortOpts, nullptr, nullptr, &str_o, &str_k, &str_t);
  if (opts & SORT_B) opts |= SORT_BB;
  char sep = 0;
  if (opts & SORT_T) {
    if (str_t[0] == '\0' || str_t[1] != '\0') bb_simple_error_msg_and_die("bad -t parameter");
    sep = str_t[0];
  }
  std::vector<sort_key_t> keys = read_keys(str_k);
  bb_option_mask = opts;

  sort_ctx_t c;
  c.global = opts;
  c.sep = sep;
  c.c_collate = collation_is_bytes();
  sort_value_setup();
  sort_ctx_keys(c, keys.data());

  const char eol = (opts & SORT_Z) ? '\0' : '\n';
  {
    sort_input in(eol);
    read_inputs(argv + optind, in);
    std::vector<sort_rec_t> recs = sort_make_recs(c, in);

    if (opts & SORT_C) {
      for (size_t i = 1; i < recs.size(); i++) {
        int r = sort_compare(c, recs[i - 1], recs[i]);
        if (c.bad) bb_simple_error_msg_and_die("unknown sort type");
        if (r > 0 || ((opts & SORT_U) && r > -1)) {
          qx_fprintf(qx_stderr, "Check line %u\n", (unsigned)i);
          qx_fflush(qx_stderr);
          return 1;
        }
      }
      return 0;
    }

    sort_records(c, recs);
    if (c.bad) bb_simple_error_msg_and_die("unknown sort type");
    size_t n = recs.size();
    if (opts & SORT_U) {
      n = sort_unique(c, recs);
      bb_option_mask = (bb_option_mask | SORT_NO_TIE) & ~SORT_S;
    }

    output_file file;
    qxfile_t *dst = (opts & SORT_O) ? file.open(str_o) : qx_stdout;
    sort_output out(dst);
    const bool by_rec = c.lines.empty();
    // The lines lie all over the input: fetch a few ahead of the copy.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < n; i++) {
      const sort_rec_t &r = recs[i];
      if (by_rec) {
        if (i + kAhead < n) __builtin_prefetch((const void *)(uintptr_t)recs[i + kAhead].q);
        out.put((const char *)(uintptr_t)r.q, r.len, eol);
      } else {
        if (i + 2 * kAhead < n) __builtin_prefetch(&c.lines[recs[i + 2 * kAhead].idx]);
        if (i + kAhead < n) __builtin_prefetch(c.lines[recs[i + kAhead].idx].text);
        out.put(c.lines[r.idx].text, c.lines[r.idx].len, eol);
      }
    }
    out.flush();
    file.close();
  }
  bb_flush_stdout_and_exit_ok();
}
