// The in-process pipeline through its function: data from stage to stage, the input text, outputs
// with their lengths, the hooks, and a run without a session writing no end bytes.
#include <cstring>
#include <string>

#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile.h"
#include "libsh/libsh_system.h"
#include "sh_fixture.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

int g_before, g_after;

std::string read_all() {
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = qx_fread(buf, 1, sizeof buf, qx_stdin)) > 0) s.append(buf, n);
  return s;
}

// up: the input in capitals; tag TEXT: the input with TEXT after it; fail N:
// a message on the error stream and status N; big N: N bytes of 'z'.
int cmd_up(libsh_ctx *, int, char **) {
  std::string s = read_all();
  for (char &c : s) c = (char)toupper((unsigned char)c);
  qx_fwrite(s.data(), 1, s.size(), qx_stdout);
  return 0;
}
int cmd_tag(libsh_ctx *, int argc, char **argv) {
  std::string s = read_all() + (argc > 1 ? argv[1] : "");
  qx_fwrite(s.data(), 1, s.size(), qx_stdout);
  return 0;
}
int cmd_fail(libsh_ctx *, int argc, char **argv) {
  qx_fwrite("oops\n", 1, 5, qx_stderr);
  return argc > 1 ? atoi(argv[1]) : 1;
}
int cmd_big(libsh_ctx *, int argc, char **argv) {
  std::string s((size_t)atol(argc > 1 ? argv[1] : "0"), 'z');
  qx_fwrite(s.data(), 1, s.size(), qx_stdout);
  return 0;
}

const libsh_cmd_t kCmds[] = {
    {"up", cmd_up, nullptr, "capitals"},   {"tag", cmd_tag, nullptr, "append"},
    {"fail", cmd_fail, nullptr, "fails"},  {"big", cmd_big, nullptr, "much output"},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

class System3 : public ShellTest {
 protected:
  void SetUp() override {
    qxfile_init();  // the standard streams; once per process
    ShellTest::SetUp();
    libsh_set_app_cmds(kCmds);
    g_before = g_after = 0;
    libsh_set_system3_hooks([] { return ++g_before, 0; }, [] { return ++g_after, 0; });
  }
  void TearDown() override {
    libsh_set_system3_hooks(nullptr, nullptr);
    libsh_set_app_cmds(nullptr);
    ShellTest::TearDown();
  }
  // Runs a pipeline in the recording session; the status, out and err.
  int pipe(const char *text, const char *input = nullptr) {
    g_out.clear();
    libsh_capture_t cap;
    int status = libsh_system3_capture(&ctx, text, input, input ? strlen(input) : 0, &cap);
    got_out.assign(cap.out ? cap.out : "", cap.out_len);
    got_err.assign(cap.err ? cap.err : "", cap.err_len);
    out_null = cap.out == nullptr;
    os_free(cap.out);
    os_free(cap.err);
    return status;
  }
  std::string got_out, got_err;
  bool out_null = false;
};

TEST_F(System3, EachStageReadsThePreviousOutput) {
  EXPECT_EQ(pipe("tag a | up | tag b", "in:"), 0);
  EXPECT_EQ(got_out, "IN:Ab");
  EXPECT_EQ(out(), std::string(3, '\0'));  // one end byte per stage, to the session
  EXPECT_EQ(g_before, 1);
  EXPECT_EQ(g_after, 1);
}

TEST_F(System3, StatusesErrorsAndHooksOfTheWaysOut) {
  struct { const char *text; int status; const char *out, *err; int hooks; } rows[] = {
      {"tag x|fail 7|tag y", 7, "", "oops\n", 1},   // the failing stage's error, later stages not run
      {"fail 0|tag y", 0, "y", "", 1},               // errors of an earlier stage are dropped
      {"tag x|nosuch|tag y", -1, "x", "", 1},        // the output so far is returned
      {"nosuch|tag y", -1, "", "", 1},               // the hooks run even when nothing ran
      {"tag 'x|y'", 0, "x|y", "", 1},
      {"tag \"x|y", -1, "", "", 0},                  // a syntax error runs nothing, not even the hooks
  };
  for (auto &r : rows) {
    g_before = g_after = 0;
    EXPECT_EQ(pipe(r.text), r.status) << r.text;
    EXPECT_EQ(got_out, r.out) << r.text;
    EXPECT_EQ(got_err, r.err) << r.text;
    EXPECT_EQ(g_before, r.hooks) << r.text;
    EXPECT_EQ(g_after, r.hooks) << r.text;
  }
  pipe("fail 0");
  EXPECT_TRUE(out_null);  // an empty output is none
}

TEST_F(System3, LargeOutputsPassWhole) {
  EXPECT_EQ(pipe("big 5000000|up|tag !"), 0);
  EXPECT_EQ(got_out.size(), 5000001u);
  EXPECT_EQ(got_out.find_first_not_of('Z'), 5000000u);
}

TEST_F(System3, AfterThePipelineTheStreamsAreTheProcesssOwn) {
  pipe("tag x|fail 2");
  CaptureStdout();
  qx_fwrite("own\n", 1, 4, qx_stdout);
  qx_fflush(qx_stdout);
  EXPECT_EQ(GetCapturedStdout(), "own\n");
}

TEST(System3NoSession, WritesNoEndBytes) {
  qxfile_init();
  libsh_init(nullptr);
  char *out = nullptr, *err = nullptr;
  CaptureStdout();
  int status = libsh_system3(nullptr, "echo hi|echo there", "ignored", &out, &err);
  EXPECT_EQ(GetCapturedStdout(), "hi\r\nthere\r\n");  // built-ins write to the process's output
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(err, nullptr);
  libsh_exit();
}
