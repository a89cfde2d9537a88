// The line, command and dispatch levels of the interpreter, run against a
// session whose callbacks record the output and the end-of-command bytes.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "libsh/libsh_cmd.h"
#include "libsh/libsh_env.h"
#include "libsh/libsh_loop.h"
#include "libsh/sh_fixture.h"  // the recording session callbacks and g_out

static std::vector<std::vector<std::string>> g_calls;  // argument vectors of the test commands

static int cmd_t(libsh_ctx *, int argc, char **argv) {
  g_calls.emplace_back(argv, argv + argc);
  return 0;
}
static int cmd_neg(libsh_ctx *, int, char **) { return -5; }
static int cmd_stop(libsh_ctx *ctx, int, char **) {
  ctx->exit_flag = 1;
  return 0;
}

static const libsh_cmd_t g_test_cmds[] = {
    {"t", cmd_t, nullptr, "records its arguments"},
    {"neg", cmd_neg, nullptr, "fails"},
    {"stop", cmd_stop, nullptr, "ends the session"},
    {nullptr, nullptr, nullptr, nullptr},
};

class Exec : public testing::Test {
 protected:
  libsh_ctx ctx{};
  net_conn_t conn{};
  void SetUp() override {
    libsh_init(nullptr);
    libsh_set_app_cmds(g_test_cmds);
    ctx.mode = STDIO_MODE;
    ctx.conn = &conn;
    ctx.printf = rec_printf;
    ctx.write = rec_write;
    ctx.flush = rec_flush;
    g_out.clear();
    g_calls.clear();
  }
  using argv_t = std::vector<std::string>;
};

static const std::string kNotFound(const char *name) {
  return std::string("command not found: [") + name + "]\nType `help` to learn how to use prompt\n";
}

TEST_F(Exec, PiecesRunInOrderEachWithItsEndByte) {
  EXPECT_EQ(exec_line(&ctx, "t a;t b"), 0);
  EXPECT_EQ(g_calls, (std::vector<argv_t>{{"t", "a"}, {"t", "b"}}));
  EXPECT_EQ(g_out, std::string("\0\0", 2));
}

TEST_F(Exec, QuotesKeepTheSeparatorAndGroupWords) {
  EXPECT_EQ(exec_line(&ctx, "t \"a;b\" 'c;d'"), 0);
  // Backslash-quote is literal in an argument; the line level counts it as a quote.
  EXPECT_EQ(exec_line(&ctx, "t \"c d\" e\\\"f\\\"   g"), 0);
  EXPECT_EQ(g_calls, (std::vector<argv_t>{{"t", "a;b", "c;d"}, {"t", "c d", "e\"f\"", "g"}}));
}

TEST_F(Exec, LoneQuoteRunsNothing) {
  EXPECT_EQ(exec_line(&ctx, "t a"), 0);
  g_out.clear();
  EXPECT_EQ(exec_line(&ctx, "t 'a;t b"), -1);
  EXPECT_TRUE(g_calls.size() == 1);
  EXPECT_EQ(g_out, std::string("\0", 1));  // refused, it still ends like a command
  g_out.clear();
  EXPECT_EQ(exec_line(&ctx, "  "), 0);  // the refused line also cleared the last one
  EXPECT_EQ(g_out, std::string("\0", 1));
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Exec, CommentPiecesAreSkipped) {
  EXPECT_EQ(exec_line(&ctx, "#t a; t b ;# t c"), 0);
  EXPECT_EQ(g_calls, (std::vector<argv_t>{{"t", "b"}}));
}

TEST_F(Exec, NegativeStatusStopsTheLine) {
  EXPECT_EQ(exec_line(&ctx, "neg; t a"), -5);
  EXPECT_EQ(exec_line(&ctx, "nosuch;t a"), -12);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(g_out, std::string("\0", 1) + kNotFound("nosuch") + std::string("\0", 1));
}

TEST_F(Exec, BlankLineRepeatsTheLastLineEmptyLineNeverDoes) {
  EXPECT_EQ(exec_line(&ctx, ""), 0);
  EXPECT_EQ(g_out, std::string("\0", 1));  // nothing to repeat: one end byte
  EXPECT_EQ(exec_line(&ctx, "t a;t b"), 0);
  EXPECT_EQ(exec_line(&ctx, " \t "), 0);
  EXPECT_EQ(g_calls.size(), 4u);
  g_out.clear();
  EXPECT_EQ(exec_line(&ctx, "nosuch"), -12);
  EXPECT_EQ(exec_line(&ctx, " "), 0);
  EXPECT_EQ(g_out, kNotFound("nosuch") + std::string("\0\0", 2));
}

TEST_F(Exec, NothingRunsAfterTheSessionEnds) {
  EXPECT_EQ(exec_line(&ctx, "stop; t a"), 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(ctx.exit_flag, 1);
}

TEST_F(Exec, OverlongLineIsRefusedWhole) {
  std::string line = "t " + std::string(4094, 'x');  // 4096 bytes: one more than a command line
  EXPECT_EQ(exec_line(&ctx, line.c_str()), -1);
  EXPECT_TRUE(g_calls.empty());
  // Refused, it still ends with the NUL byte that a reader waits for.
  EXPECT_EQ(g_out, std::string("command line too long: 4096 bytes, at most 4095\n\0", 49));
  line.pop_back();
  EXPECT_EQ(exec_line(&ctx, line.c_str()), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0][1].size(), 4093u);
}

TEST_F(Exec, AssignmentsAreNotDispatched) {
  struct { const char *text; bool assigned; } rows[] = {
      {"QXA=1", true}, {"QXB=two words", true}, {"=x", false}, {"QXC=", false}, {"QXD=b=c", false},
  };
  for (auto &r : rows) {
    g_out.clear();
    int st = exec_line(&ctx, r.text);
    if (r.assigned) {
      EXPECT_EQ(st, 0) << r.text;
      EXPECT_EQ(g_out, "") << r.text;  // no end byte for an assignment
    } else {
      EXPECT_EQ(st, -12) << r.text;
      EXPECT_NE(g_out.find("command not found"), std::string::npos) << r.text;
    }
  }
  EXPECT_STREQ(libsh_getenv("QXA"), "1");
  EXPECT_STREQ(libsh_getenv("QXB"), "two words");
  EXPECT_EQ(libsh_getenv("QXC"), nullptr);
}

TEST_F(Exec, UnknownCommandOfAnArgumentVector) {
  char a0[] = "nosuch", a1[] = "x";
  char *argv[] = {a0, a1, nullptr};
  EXPECT_EQ(exec_command(&ctx, 2, argv), -12);
  EXPECT_EQ(g_out, kNotFound("nosuch"));  // no end byte at this level
}

TEST(CmdTable, LookupAndHelp) {
  libsh_set_app_cmds(g_test_cmds);
  EXPECT_EQ(libsh_find_cmd("t"), &g_test_cmds[0]);
  EXPECT_EQ(libsh_find_cmd("T"), nullptr);
  EXPECT_EQ(libsh_get_cmd_proc("neg"), &cmd_neg);
  EXPECT_STREQ(libsh_get_cmd_help("neg"), "fails");
  EXPECT_STREQ(libsh_get_cmd_help("system"), "get cmd help failed");
  int n = -1;
  EXPECT_EQ(libsh_get_app_cmds(&n), g_test_cmds);
  EXPECT_EQ(n, 3);
}

TEST(CmdTable, PromptIsCutTo31Bytes) {
  libsh_exit();
  libsh_conf_t conf = {"0123456789012345678901234567890123456789"};
  libsh_init(&conf);
  EXPECT_STREQ(libsh_get_prompt(), "0123456789012345678901234567890");
  libsh_exit();
  libsh_init(nullptr);  // no configuration: the prompt stays
  EXPECT_STREQ(libsh_get_prompt(), "0123456789012345678901234567890");
  libsh_exit();
  conf.prompt = nullptr;
  libsh_init(&conf);
  EXPECT_STREQ(libsh_get_prompt(), ">");
}
