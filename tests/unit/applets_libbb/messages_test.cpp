// The message channel: prefix, error texts, the 80-byte composition limit,
// one whole write per message, the log copy, the log mode and ordering after
// output the applet buffered.
#include <cerrno>
#include <cstring>
#include <string>

#include "applets/libbb/bb_io.h"
#include "bb_fixture.h"
#include "libpal/os/posix/os_file.h"

namespace {

// Counts the writes that reach the standard error object while it lives.
std::vector<std::string> g_writes;
// Stands in for the write routine of the standard error object: each call becomes one entry in
// g_writes, and the full length is reported as written so that the caller has no remainder to send
// again.
ssize_t CountingWrite(os_handle_t, const void *data, size_t len) {
  g_writes.emplace_back(static_cast<const char *>(data), len);
  return (ssize_t)len;
}

class WriteCounter {
 public:
  // g_writes is global, so it is emptied here; otherwise the entries of an earlier counter would
  // be included in this one's count.
  WriteCounter() {
    g_writes.clear();
    os_file_t *e = os_file_get_std(2);
    os_file_set_std_fd_proc(e, e->priv, nullptr, CountingWrite);
  }
  // Undoing the replacement in the destructor also covers a test that a failed ASSERT leaves
  // early.
  ~WriteCounter() { os_file_reset_std_fd_proc(); }
};

// The capture has to exist before say() runs, and its text is taken while it is still alive.
std::string Message(const char *name, std::function<void()> say) {
  FdCapture err(2);
  bb_applet_name = name;
  say();
  return err.Text();
}

TEST(Messages, Forms) {
  struct row {
    const char *what;
    std::function<void()> say;
    std::string want;
  } rows[] = {
      {"error", [] { bb_error_msg("can't stat '%s'", "x"); }, "cp: can't stat 'x'\n"},
      {"perror ENOENT", [] { errno = ENOENT; bb_perror_msg("can't stat '%s'", "x"); },
       "cp: can't stat 'x': No such file or directory\n"},
      {"perror no error", [] { errno = 0; bb_perror_msg("can't stat '%s'", "x"); }, "cp: can't stat 'x'\n"},
      {"perror empty format", [] { errno = ENOENT; bb_perror_msg("%s", ""); }, "cp: : No such file or directory\n"},
      {"simple", [] { bb_simple_error_msg("100% done"); }, "cp: 100% done\n"},
      {"simple perror", [] { errno = EACCES; bb_simple_perror_msg("write error"); },
       "cp: write error: Permission denied\n"},
      {"simple perror no error", [] { errno = 0; bb_simple_perror_msg("write error"); }, "cp: write error\n"},
  };
  for (auto &r : rows) EXPECT_EQ(Message("cp", r.say), r.want) << r.what;
}

// Passes bb_verror_msg an empty format together with an error text. err serves twice, as the last
// named parameter for va_start and as that text.
void EmptyFormat(const char *err, ...) {
  va_list ap;
  va_start(ap, err);
  const char *empty = "";
  bb_verror_msg(empty, ap, err);
  va_end(ap);
}

TEST(Messages, EmptyFormatWithErrorText) {
  // No ": " stands before the error text here, unlike the "%s" with "" row of Forms, where the
  // format is not empty and the result is "cp: : No such file or directory".
  EXPECT_EQ(Message("cp", [] { EmptyFormat("No such file or directory"); }), "cp: No such file or directory\n");
}

TEST(Messages, ErrnoKeptForCaller) {
  FdCapture err(2);
  errno = ENOENT;
  bb_perror_msg("x");
  EXPECT_EQ(errno, ENOENT);
}

// Lengths around the 80-byte limit of the stack composition; every message
// must come out whole, in one write, whichever way it was composed.
TEST(Messages, LongMessagesWholeInOneWrite) {
  // "cp: " and the newline add 5 bytes, so without an error text length 75 makes exactly 80. ":
  // Permission denied" adds 19 more, so length 60 already makes 84.
  for (size_t len : {0u, 1u, 60u, 70u, 71u, 72u, 73u, 74u, 75u, 76u, 77u, 78u, 79u, 80u, 200u, 5000u, 9000u}) {
    for (const char *errtext : {(const char *)nullptr, "Permission denied"}) {
      std::string text(len, 'm');
      WriteCounter wc;
      bb_applet_name = "cp";
      // Set after the text is built and right before the call, because errno alone decides whether
      // an error text is appended; 0 means none.
      errno = errtext ? EACCES : 0;
      bb_perror_msg("%s", text.c_str());
      std::string want = "cp: " + text + (errtext ? std::string(": ") + errtext : "") + "\n";
      // An ASSERT, since the next line indexes the first entry and must not run on an empty
      // vector.
      ASSERT_EQ(g_writes.size(), 1u) << len;
      EXPECT_EQ(g_writes[0], want) << len;
    }
  }
}

TEST(Messages, LogCopyHasNoPrefix) {
  LogHook log;
  FdCapture err(2);
  bb_applet_name = "cp";
  // 300 characters exceed the composition limit and "short" stays below it, so the log copy is
  // checked for both sizes.
  std::string big(300, 'z');
  errno = ENOENT;
  bb_perror_msg("%s", big.c_str());
  bb_error_msg("short");
  ASSERT_EQ(log.calls().size(), 2u);
  EXPECT_EQ(log.calls()[0].text, big + ": No such file or directory\n");
  EXPECT_EQ(log.calls()[1].text, "short\n");
  for (auto &c : log.calls()) {
    EXPECT_EQ(c.level, LOG_LV_ERR);
    EXPECT_EQ(c.tag, "tag");
  }
}

TEST(Messages, LogModeBitZeroOff) {
  LogHook log;
  FdCapture err(2);
  bb_applet_name = "cmp";
  bb_log_mode = 0;
  bb_error_msg("quiet");
  // Put back before the checks, so that a failed ASSERT cannot leave later tests with their
  // messages silenced.
  bb_log_mode = 1;
  EXPECT_EQ(err.Text(), "");
  ASSERT_EQ(log.calls().size(), 1u);  // logged whatever the mode
  EXPECT_EQ(log.calls()[0].text, "quiet\n");
}

TEST(Messages, BufferedOutputComesFirst) {
  char path[] = "/tmp/qxbbmixXXXXXX";
  int fd = mkstemp(path);
  // The file has no name from here on and lives until its last descriptor is closed, so no exit
  // path leaves it behind.
  unlink(path);
  int s1 = dup(1), s2 = dup(2);
  dup2(fd, 1);
  // Descriptors 1 and 2 now share one open file and one offset, so the file shows the two texts in
  // the order in which they were written.
  dup2(fd, 2);
  bb_applet_name = "cut";
  qx_fputs_nl("first line", qx_stdout);  // buffered, not yet written
  bb_error_msg("then the message");
  // Must come before descriptor 1 is put back, or text still in the buffer would go to the real
  // standard output.
  qx_fflush(nullptr);
  dup2(s1, 1);
  dup2(s2, 2);
  close(s1);
  close(s2);
  std::string out(256, '\0');
  lseek(fd, 0, SEEK_SET);
  out.resize((size_t)read(fd, out.data(), out.size()));
  close(fd);
  EXPECT_EQ(out, "first line\ncut: then the message\n");
}

TEST(Messages, LongApplicationName) {
  // The name alone is longer than the 80-byte limit, so the prefix and not the message forces the
  // long composition.
  std::string name(120, 'n');
  EXPECT_EQ(Message(name.c_str(), [] { bb_error_msg("%d", 5); }), name + ": 5\n");
}

}  // namespace
