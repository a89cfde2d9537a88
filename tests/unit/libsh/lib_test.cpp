// The shell library's start and stop and its command lookup: a restart gives
// the default aliases, a fresh environment copy and fresh registries.
#include <cstdlib>

#include "libsh/libsh_alias.h"
#include "libsh/libsh_env.h"
#include "sh_fixture.h"

namespace {
// The tests stop and start the library by hand on top of the fixture's own start, then look at
// what survived: aliases, environment, registries and prompt. Others install an application
// command table and check which handler a name reaches. State is global, so the application table
// and the process variable set here are removed again at the end of their tests.
int app_echo(libsh_ctx *ctx, int, char **) {
  ctx->printf(ctx->conn, "application echo\n");
  return 5;
}
// The row of nulls ends the table. Both names share one handler whose status 5 and text differ
// from the real echo, so the result tells which table was used.
const libsh_cmd_t kApp[] = {
    {"echo", app_echo, nullptr, "Application echo"},
    {"only", app_echo, nullptr, "Application only"},
    {nullptr, nullptr, nullptr, nullptr},
};
int no_item(libsh_ctx *, int, char **) { return 0; }
}  // namespace

TEST_F(ShellTest, BuiltinWinsOverApplicationRow) {
  libsh_set_app_cmds(kApp);
  EXPECT_EQ(run("echo x"), 0);
  EXPECT_EQ(out(), Z("x\n"));
  EXPECT_EQ(run("only"), 5);
  EXPECT_EQ(out(), Z("application echo\n"));
  EXPECT_STREQ(libsh_get_cmd_help("echo"), "Echo the STRING(s) to output");
  EXPECT_STREQ(libsh_get_cmd_help("only"), "Application only");
  // An unknown name gives this fixed text, not a null pointer.
  EXPECT_STREQ(libsh_get_cmd_help("system"), "get cmd help failed");
  EXPECT_EQ(libsh_find_cmd("Echo"), nullptr);  // case-sensitive
  libsh_set_app_cmds(nullptr);
}

TEST_F(ShellTest, BuiltinTable) {
  int n = 0;
  const libsh_cmd_t *t = libsh_get_builtin_cmds(&n);
  std::string names;
  for (int i = 0; i < n; i++) names += std::string(i ? " " : "") + t[i].name;
  // The 7 is the length of " source", so the cut falls right after that name. Only the start and
  // the end of the table are pinned; rows between source and exit may change.
  EXPECT_EQ(names.substr(0, names.find(" source") + 7), "show set call pwd alias unalias unset echo env source");
  EXPECT_EQ(names.substr(names.find(" exit") + 1), "exit quit help ?");
  EXPECT_EQ(libsh_get_cmd_proc("help"), libsh_get_cmd_proc("?"));
}

TEST_F(ShellTest, RestartGivesDefaults) {
  setenv("QX_LIB_TEST", "first", 1);
  // The library takes its copy of the environment when it starts, so it must be restarted to see
  // the variable just set.
  libsh_exit();
  libsh_init(nullptr);
  EXPECT_STREQ(libsh_getenv("QX_LIB_TEST"), "first");
  alias_set("zz", "echo zz");
  libsh_setenv("QX_LIB_TEST", "changed");
  fvar_t item{"item", "An item", no_item};
  ASSERT_EQ(libsh_fvar_add(&item), 0);
  alias_remove("e");
  libsh_exit();
  EXPECT_EQ(alias_get("zz"), nullptr);
  EXPECT_EQ(libsh_get_dvar_mgr(), nullptr);
  EXPECT_EQ(libsh_fvar_add(&item), -1);  // stopped: nothing to register with
  libsh_exit();  // a second stop does nothing
  libsh_init(nullptr);
  EXPECT_EQ(alias_get("zz"), nullptr);
  EXPECT_STREQ(alias_get("e"), "exit");
  EXPECT_STREQ(libsh_getenv("QX_LIB_TEST"), "first");
  EXPECT_FALSE(fvar_mgr_exist(libsh_get_fvar_mgr(), "item"));
  EXPECT_TRUE(dvar_mgr_exist(libsh_get_dvar_mgr(), "log.level"));
  EXPECT_TRUE(rvar_mgr_exist(libsh_get_rvar_mgr(), "info"));
  unsetenv("QX_LIB_TEST");
}

// A stopped library starts again when the next command line runs.
TEST_F(ShellTest, CommandLineRestartsAStoppedLibrary) {
  libsh_exit();
  EXPECT_EQ(run("alias e"), 0);
  EXPECT_EQ(out(), Z("e='exit'\n"));
}

TEST_F(ShellTest, PromptIsCutTo31Bytes) {
  // The fixture has already started the library with no configuration, so it is stopped first for
  // the new prompt to be taken. Of the 40 digits given 31 remain, and a null prompt gives ">".
  libsh_exit();
  libsh_conf_t conf = {"0123456789012345678901234567890123456789"};
  libsh_init(&conf);
  EXPECT_STREQ(libsh_get_prompt(), "0123456789012345678901234567890");
  libsh_exit();
  libsh_conf_t none = {nullptr};
  libsh_init(&none);
  EXPECT_STREQ(libsh_get_prompt(), ">");
}
