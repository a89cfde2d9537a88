// Completion of the arguments of show, set and call through the shell's
// completion callback.
#include <string>
#include <vector>

#include "libsh/libsh_complete.h"
#include "sh_fixture.h"

using std::string;
using std::vector;

namespace {

// complete() hands a partly typed line to the completion callback and returns the offered words in
// order, leaving help texts and colours in g_list for further checks. What is offered depends on
// the registries of the running library, which the fixture restarts for each test. Items a test
// registers are therefore gone in the next one.
int no_item(libsh_ctx *, int, char **) { return 0; }
fvar_t g_items[] = {{"alpha", "First", no_item}, {"beta", "Second", no_item}};

linedit_completion_t g_list;

vector<string> complete(const char *text) {
  // The list is shared by all calls, so its count is reset to keep the words of an earlier call
  // out of the result.
  g_list.count = 0;
  g_list.hint[0] = 0;
  libsh_completion_proc(text, &g_list);
  vector<string> w;
  for (int i = 0; i < g_list.count; i++) w.push_back(g_list.word[i]);
  return w;
}

}  // namespace

TEST_F(ShellTest, ShowItems) {
  EXPECT_EQ(complete("show "), (vector<string>{"info", "memory", "llog", "dvar"}));
  EXPECT_STREQ(g_list.help[0], "View program running global info");
  EXPECT_EQ(complete("show m"), (vector<string>{"memory"}));
  EXPECT_EQ(complete("show"), (vector<string>{}));  // the command word is not finished
  EXPECT_EQ(complete("show info "), (vector<string>{}));
}

TEST_F(ShellTest, SetVariablesAndRanges) {
  EXPECT_EQ(complete("set "), (vector<string>{"log.level", "log.level"}));  // a lone word is offered as it is first
  EXPECT_EQ(complete("set lo"), (vector<string>{"log.level"}));
  EXPECT_EQ(complete("set log.level "), (vector<string>{"verb", "dbg", "info", "noti", "warn", "err", "crit"}));
  // The same request again must give the same list, with nothing carried over from the call
  // before.
  EXPECT_EQ(complete("set log.level "), (vector<string>{"verb", "dbg", "info", "noti", "warn", "err", "crit"}));
  EXPECT_EQ(g_list.word_color[0], (uint32_t)LIBSH_COLOR_WORD);
  EXPECT_EQ(complete("set log.level in"), (vector<string>{"info"}));
  EXPECT_EQ(complete("set log.level d"), (vector<string>{"dbg"}));
  EXPECT_EQ(complete("set nosuch "), (vector<string>{}));
}

TEST_F(ShellTest, CallItems) {
  // Without registered items call offers nothing, although its usage text names several.
  EXPECT_EQ(complete("call "), (vector<string>{}));
  for (fvar_t &f : g_items) ASSERT_EQ(libsh_fvar_add(&f), 0);
  EXPECT_EQ(complete("call "), (vector<string>{"alpha", "beta"}));
  EXPECT_EQ(complete("call b"), (vector<string>{"beta"}));
  EXPECT_STREQ(g_list.help[0], "Second");
}

TEST_F(ShellTest, CommandNamesOfTheBuiltinTable) {
  EXPECT_EQ(complete("un"), (vector<string>{"unalias", "unset"}));
}
