// Running commands: exit statuses and signals decoded exactly, both pipes
// drained at once, argument-vector runs (names with blanks and quotes, no
// shell in between), buffer forms, keyed values and the shell wrappers.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_proc.h"
#include "libpal/os/posix/os_system.h"
#include "pal_fs/fs_test_util.h"

using fstest::Dir;
using fstest::exists;
using fstest::spill;

namespace {

// Runs real commands, with and without a shell, and compares status, output and error text
// exactly. The helper capture turns one os_system_capture call into a Ran, whose flags keep a null
// text apart from an empty one. Other tests use the stream form: open it, read or write, then
// close it to get the status. The last tests cover the wrappers that return raw statuses, fill
// fixed buffers or pick out keyed values.
struct Ran {
  int status = -2;
  std::string out, err;
  bool has_out = false, has_err = false;
};

Ran capture(const std::string &cmd, int mode) {
  Ran r;
  char *out = nullptr, *err = nullptr;
  r.status = os_system_capture(cmd.c_str(), mode, &out, &err);
  r.has_out = out != nullptr;
  r.has_err = err != nullptr;
  // A std::string must not be built from a null pointer, and a silent command leaves null here.
  // The text is copied before the buffers are freed.
  r.out = out ? out : "";
  r.err = err ? err : "";
  os_free(out);
  os_free(err);
  return r;
}

// An exit code comes back as it is, a deadly signal as its number, and a program that cannot be
// started as its errno value. These share one range, so 9 alone does not tell a signal from an
// exit code.
TEST(ProcRun, ExitStatusesAndSignals) {
  struct {
    const char *cmd;
    int mode;
    int status;
  } rows[] = {
      {"exit 3", OS_SYSTEM_SHELL, 3},
      {"true", OS_SYSTEM_SHELL, 0},
      {"exit 255", OS_SYSTEM_SHELL, 255},
      {"kill -9 $$", OS_SYSTEM_SHELL, 9},
      {"kill -TERM $$", OS_SYSTEM_SHELL, 15},
      {"false", OS_SYSTEM_NO_SHELL, 1},
      {"sh -c 'exit 42'", OS_SYSTEM_NO_SHELL, 42},
      {"no-such-program-qx", OS_SYSTEM_NO_SHELL, ENOENT},
      {"/no/such/dir/prog", OS_SYSTEM_NO_SHELL, ENOENT},
      {"/etc/passwd", OS_SYSTEM_NO_SHELL, EACCES},
  };
  for (auto &row : rows) EXPECT_EQ(capture(row.cmd, row.mode).status, row.status) << row.cmd;
}

TEST(ProcRun, DecodingOfWaitStatuses) {
  // Exit code in the second byte; a signal in the low seven bits; 0x7f
  // marks a stop with its signal in the second byte; 0xffff a continue.
  struct {
    int status;
    int decoded;
  } rows[] = {{0, 0}, {3 << 8, 3}, {255 << 8, 255}, {9, 9}, {15 | 0x80, 15}, {(19 << 8) | 0x7f, 19}, {0xffff, -1}};
  // For example, 15 | 0x80 is 0x8f, whose low seven bits give 15, and (19 << 8) | 0x7f is 0x137f,
  // whose second byte gives 19.
  for (auto &r : rows) EXPECT_EQ(os_waitpid_status_2_eno(1, r.status, "cmd"), r.decoded) << std::hex << r.status;
  EXPECT_EQ(os_waitpid_status_2_eno(1, 9, nullptr), 9);
}

TEST(ProcRun, BothPipesFilledAtOnceNeverStall) {
  // More than a pipe holds on the error pipe first, then on the output.
  const char *cmd = "yes e | head -c 300000 >&2; yes o | head -c 200000; yes E | head -c 100000 >&2";
  for (int mode : {OS_SYSTEM_SHELL, OS_SYSTEM_NO_SHELL}) {
    // The command has no double quotes, backslashes or dollar signs, so it can be wrapped in
    // double quotes unchanged.
    std::string c = mode == OS_SYSTEM_SHELL ? cmd : std::string("sh -c \"") + cmd + "\"";
    Ran r = capture(c, mode);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 200000u);
    EXPECT_EQ(r.err.size(), 400000u);
    EXPECT_EQ(r.out.substr(0, 4), "o\no\n");
    // "yes e" writes two bytes a line, so the first 300000 bytes end with a whole line. Offset
    // 299998 covers that line and the first one of the later batch.
    EXPECT_EQ(r.err.substr(299998, 4), "e\nE\n");
  }
  Ran quiet = capture("true", OS_SYSTEM_SHELL);
  EXPECT_FALSE(quiet.has_out);
  EXPECT_FALSE(quiet.has_err);
}

TEST(ProcRun, SinglePipeReadsKeepTheOtherText) {
  os_popen_t *p = os_popen("yes e | head -c 150000 >&2; echo out", "r");
  ASSERT_NE(p, nullptr);
  // The child fills the error pipe before it writes any output. Reading only the output would
  // leave it blocked, so this call has to take in the error text as well and keep it for the next
  // call.
  char *out = os_popen_get_out(p);
  char *err = os_popen_get_err(p);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  EXPECT_STREQ(out, "out\n");
  EXPECT_EQ(strlen(err), 150000u);
  os_free(out);
  os_free(err);
  EXPECT_EQ(os_pclose(p), 0);
  p = os_popen_noshell("sh -c 'echo err >&2'", "r");
  ASSERT_NE(p, nullptr);
  err = os_popen_get_err(p);
  EXPECT_STREQ(err, "err\n");
  os_free(err);
  EXPECT_EQ(os_popen_get_out(p), nullptr);
  os_pclose(p);
}

TEST(ProcRun, ModesOtherThanReadOrWriteAreRefused) {
  // The mode has to match exactly: "r+" and "w " are refused although they begin with a valid
  // letter.
  for (const char *mode : {"rw", "", "R", "r+", "w "}) {
    errno = 0;
    EXPECT_EQ(os_popen("true", mode), nullptr) << mode;
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(os_popen_noshell("true", mode), nullptr) << mode;
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(os_popen_noshell("", "r"), nullptr);
  EXPECT_EQ(os_popen_noshell("   ", "r"), nullptr);
  EXPECT_EQ(os_popen_noshell("echo \"open quote", "r"), nullptr);
  EXPECT_EQ(os_system_capture("echo \"open", OS_SYSTEM_NO_SHELL, nullptr, nullptr), -1);
}

TEST(ProcRun, WriteModeFeedsTheChild) {
  Dir d;
  std::string out = d / "got";
  os_popen_t *p = os_popen_noshell(("sh -c 'cat > " + out + "'").c_str(), "w");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(write(p->fd, "fed\n", 4), 4);
  // cat ends only when its input is closed. Closing the stream does that and waits for the child,
  // so the file is complete when it is read below.
  EXPECT_EQ(os_pclose(p), 0);
  EXPECT_EQ(fstest::slurp(out), "fed\n");
}

TEST(ProcRun, ArgumentVectorsKeepBlanksAndQuotesAndRunNoShell) {
  Dir d;
  std::string name = d / "it's a \"quoted\" name.txt";
  spill(name, "inside\n");
  // Inside double quotes a backslash makes the next quote literal.
  std::string arg = d / "it\\'s a \\\"quoted\\\" name.txt";
  Ran r = capture("cat \"" + arg + "\"", OS_SYSTEM_NO_SHELL);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "inside\n");

  // Blanks within either kind of quotes stay in the argument, and a backslash outside quotes stays
  // as text. printf repeats its format for each argument, so every "|" marks the end of one.
  r = capture("printf '%s|' 'a b' \"c  d\" e\\f", OS_SYSTEM_NO_SHELL);
  EXPECT_EQ(r.out, "a b|c  d|e\\f|");

  // Shell syntax is only text here: nothing expands, nothing else runs.
  std::string marker = d / "ran";
  r = capture("echo $(touch " + marker + ") ; touch " + marker + " `id` $HOME", OS_SYSTEM_NO_SHELL);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "$(touch " + marker + ") ; touch " + marker + " `id` $HOME\n");
  EXPECT_FALSE(exists(marker));

  // A program path holding a blank.
  mkdir((d / "bin dir").c_str(), 0755);
  spill(d / "bin dir/prog", "#!/bin/sh\necho \"args:$#:$1\"\n");
  chmod((d / "bin dir/prog").c_str(), 0755);
  r = capture("\"" + d.path() + "/bin dir/prog\" \"one arg\"", OS_SYSTEM_NO_SHELL);
  EXPECT_EQ(r.out, "args:1:one arg\n");
  // A script without a first line runs through the shell, as exec would.
  spill(d / "bin dir/plain", "echo plain $1\n");
  chmod((d / "bin dir/plain").c_str(), 0755);
  r = capture("\"" + d.path() + "/bin dir/plain\" x", OS_SYSTEM_NO_SHELL);
  EXPECT_EQ(r.out, "plain x\n");
}

TEST(ProcRun, ProgramsAreFoundOnPath) {
  Dir d;
  spill(d / "qx-test-tool", "#!/bin/sh\necho found\n");
  chmod((d / "qx-test-tool").c_str(), 0755);
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string old = getenv("PATH") ? getenv("PATH") : "";
  // The first entry does not exist, so the search has to go on past a failed directory.
  setenv("PATH", ("/no/such:" + d.path() + ":" + old).c_str(), 1);
  Ran r = capture("qx-test-tool", OS_SYSTEM_NO_SHELL);
  setenv("PATH", old.c_str(), 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "found\n");
}

TEST(ProcRun, ChildrenGetOnlyTheStandardDescriptors) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately inheritable
  ASSERT_GE(fd, 0);
  // dup2 makes a descriptor that stays open across exec, so 1000 would show up in the listing
  // unless the helper closes it in the child. The high number also catches a loop that stops
  // early.
  ASSERT_EQ(dup2(fd, 1000), 1000);
  close(fd);
  // ls opens the listed directory itself as descriptor 3.
  for (int mode : {OS_SYSTEM_SHELL, OS_SYSTEM_NO_SHELL}) {
    Ran r = capture("ls /proc/self/fd", mode);
    EXPECT_EQ(r.out, "0\n1\n2\n3\n") << mode;
  }
  close(1000);
}

TEST(ProcRun, CaptureWrappers) {
  char *out = nullptr, *err = nullptr;
  EXPECT_EQ(os_system2("printf abc", 5, &out, &err), 0);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(err, nullptr);
  os_free(out);
  EXPECT_EQ(os_system2_imp("echo $HOME", 0, &out, nullptr), 0);
  EXPECT_STREQ(out, "$HOME\n") << "no shell";
  os_free(out);
  // A failing status must not cost the caller the texts: all three results are checked together.
  EXPECT_EQ(os_system_sh_capture("echo x; echo y >&2; exit 4", 0, &out, &err), 4);
  EXPECT_STREQ(out, "x\n");
  EXPECT_STREQ(err, "y\n");
  os_free(out);
  os_free(err);
  // Null result pointers are allowed; the text is dropped and the status still returned.
  EXPECT_EQ(os_system_sh_capture("echo discarded", 0, nullptr, nullptr), 0);
  EXPECT_EQ(os_system_dbg("sh -c 'echo o; echo e >&2; exit 6'", 0), 6);
}

TEST(ProcRun, BufferFormCutsAndTerminates) {
  struct {
    int size;
    const char *out;
    int size_after;
  } rows[] = {{4, "abc", 4}, {7, "abcdef", 7}, {8, "abcdef", 7}, {1, "", 1}};
  for (auto &r : rows) {
    char out[16];
    memset(out, 'Z', sizeof out);
    char err[4096];
    int size = r.size;
    // The size goes in as capacity and comes back as bytes used with the terminator: 8 comes back
    // as 7 for "abcdef", while 4 leaves room for "abc". The error text loses its leading tabs and
    // its newline.
    EXPECT_EQ(os_system2_buf("sh -c 'printf abcdef; printf \\\\t\\\\toops\\\\n >&2'", 0, out, &size, err), 0);
    EXPECT_STREQ(out, r.out) << r.size;
    EXPECT_EQ(size, r.size_after) << r.size;
    EXPECT_EQ(out[r.size], 'Z') << "nothing written past the size";
    EXPECT_STREQ(err, "oops");
  }
}

TEST(ProcRun, ShellWrappers) {
  // os_system1 returns the raw wait status, 5 << 8 or 1280, where os_system_sh returns the decoded
  // 5.
  EXPECT_EQ(os_system1("exit 5"), 5 << 8);
  EXPECT_EQ(os_system("exit 0"), 0);
  EXPECT_EQ(os_system_sh("exit 5"), 5);
  EXPECT_EQ(os_system_sh_imp("kill -9 $$"), 9);
  EXPECT_EQ(os_systemf("exit %d", 7), 7);
  std::string big(9000, 'x');
  errno = 0;
  EXPECT_EQ(os_systemf("true %s", big.c_str()), -1) << "a cut command never runs";
  EXPECT_EQ(errno, E2BIG);
}

TEST(ProcRun, KeyedValuesOfACommand) {
  char out[64];
  // Each line is a value, "#" and a key, with blanks around both ignored: "  v two  #  k2 " gives
  // "v two" for k2. An unknown key gives an empty string, and the line without "#" is passed over.
  const char *cmd = "printf ' v1 # k1\\n  v two  #  k2 \\nnokey\\n'";
  EXPECT_STREQ(get_popen_val(cmd, "k2", out, sizeof out), "v two");
  EXPECT_STREQ(get_popen_val(cmd, "k1", out, sizeof out), "v1");
  EXPECT_STREQ(get_popen_val(cmd, "k3", out, sizeof out), "");
}

}  // namespace
