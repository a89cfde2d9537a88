// uniq: prints each run of neighbouring lines whose compared parts are equal
// once, with counts or only the repeated or the unique ones.
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <strings.h>

#include "applets/coreutils/coreutils.h"
#include "applets/coreutils/same_file.h"
#include "applets/coreutils/text_io.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_fd.h"
#include "libpal/vfile/qxfile.h"

namespace {

inline constexpr char kUniqOpts[] = "cduf:+s:+w:+iz";
enum : uint32_t {
  UNIQ_COUNT = bb_opt_bit(kUniqOpts, 'c'),
  UNIQ_DUPS = bb_opt_bit(kUniqOpts, 'd'),
  UNIQ_UNIQUE = bb_opt_bit(kUniqOpts, 'u'),
  UNIQ_FIELDS = bb_opt_bit(kUniqOpts, 'f'),
  UNIQ_CHARS = bb_opt_bit(kUniqOpts, 's'),
  UNIQ_WIDTH = bb_opt_bit(kUniqOpts, 'w'),
  UNIQ_ICASE = bb_opt_bit(kUniqOpts, 'i'),
  UNIQ_NUL = bb_opt_bit(kUniqOpts, 'z'),
};

struct uniq_ctx {
  uint32_t opts;
  int skip_fields, skip_chars, max_chars;
  char eol;
  text_out *out;
};

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// Where the compared part begins: past -f fields (blanks, then non-blanks)
// and then up to -s characters, never past the end.
const char *compared_part(const uniq_ctx &c, const char *s) {
  for (int i = 0; i < c.skip_fields; i++) {
    while (is_blank((unsigned char)*s)) s++;
    while (*s && !is_blank((unsigned char)*s)) s++;
  }
  for (int i = 0; i < c.skip_chars && *s; i++) s++;
  return s;
}

// "%7lu " without a format call per line.
void put_count(text_out &out, unsigned long n) {
  char digits[24];
  int len = 0;
  do {
    digits[len++] = (char)('0' + n % 10);
    n /= 10;
  } while (n);
  char *p = out.room(32);
  int pad = len < 7 ? 7 - len : 0;
  memset(p, ' ', (size_t)pad);
  for (int i = 0; i < len; i++) p[pad + i] = digits[len - 1 - i];
  p[pad + len] = ' ';
  out.commit((size_t)(pad + len + 1));
}

void print_run(const uniq_ctx &c, text_line &line, unsigned long count) {
  if ((c.opts & UNIQ_UNIQUE) && count > 1) return;
  if ((c.opts & UNIQ_DUPS) && count == 1) return;
  if (c.opts & UNIQ_COUNT) put_count(*c.out, count);
  c.out->put(line.text(), line.len());
  c.out->put(c.eol);
  c.out->line_end();
}

}  // namespace

int uniq_main(int argc, char **argv) {
  (void)argc;
  uniq_ctx c;
  c.skip_fields = 0;
  c.skip_chars = 0;
  c.max_chars = INT_MAX;
  c.opts = bb_getopt_flags(argv, kUniqOpts, &c.skip_fields, &c.skip_chars, &c.max_chars);
  c.eol = (c.opts & UNIQ_NUL) ? '\0' : '\n';
  argv += optind;
  const char *input = "-", *output = "-";
  if (argv[0]) {
    input = argv[0];
    if (argv[1]) {
      output = argv[1];
      if (argv[2]) bb_show_usage();
    }
  }

  if (strcmp(input, "-") != 0) {
    // The file takes descriptor 0, so the standard input stream reads it.
    // Read-ahead of the real standard input goes back to it first; the run's
    // end puts the standard input back in place for the next command.
    qx_fflush(qx_stdin);
    os_fd_close(0);
    int fd = bb_xopen(input, OS_O_RDONLY);
    if (fd != 0 && os_fd_dup2(fd, 0) != 0) bb_perror_msg_and_die("can't open '%s'", input);
    qx_clearerr(qx_stdin);
  }
  int out_fd = -1;
  if (strcmp(output, "-") != 0) {
    input_guard(0).check(output);  // truncating the input would lose it
    out_fd = bb_xopen(output, OS_O_WRONLY | OS_O_CREAT | OS_O_TRUNC);
  }
  auto out = out_fd >= 0 ? std::make_unique<text_out>(out_fd) : std::make_unique<text_out>(qx_stdout);
  c.out = out.get();

  auto cmp = (c.opts & UNIQ_ICASE) ? strncasecmp : strncmp;
  const size_t width = (size_t)c.max_chars;
  text_line kept, next;
  if (kept.read(qx_stdin)) {
    const char *kept_part = compared_part(c, kept.text());
    unsigned long count = 1;
    while (next.read(qx_stdin)) {
      const char *part = compared_part(c, next.text());
      if (cmp(kept_part, part, width) == 0) {
        count++;
        continue;
      }
      print_run(c, kept, count);
      kept.swap(next);
      kept_part = part;
      count = 1;
    }
    print_run(c, kept, count);
  }
  out->flush();
  if (out_fd >= 0) os_fd_close(out_fd);
  bb_die_if_ferror(qx_stdin, input);
  bb_flush_stdout_and_exit_ok();
}
