// The shell's completion callback over a test application table: command
// names with their colours and help texts, and the argument handlers.
#include "common/linedit_fixture.h"
#include "libsh/libsh_complete.h"

namespace {

// Text goes to the completion callback, which fills the list from the application table and then
// the built-in one while the first word is being typed, and otherwise asks the command's own
// argument handler. The record handler keeps a copy of each request in g_req and counts its calls,
// so that tests can check what it was given as well as what it offered. The last test goes through
// the line editor instead, where a tab key starts the same callback.
int no_proc(libsh_ctx *, int, char **) { return 0; }

libsh_complete_ctx g_req;
int g_calls = 0;
// One word followed by a space, "lvl ", offers all levels; a second word still being typed, "lvl
// w", offers those that match it. After "lvl warn " there are two words and a space, so nothing is
// offered.
int record(libsh_complete_ctx *req) {
  g_req = *req;
  g_calls++;
  const char *levels[] = {"verb", "dbg", "info", "warn", "err", nullptr};
  if (req->count == 1 && req->last == ' ') libsh_complete_words(req->list, "", levels, nullptr);
  if (req->count == 2 && req->last != ' ') libsh_complete_words(req->list, req->words[1], levels, nullptr);
  return 0;
}

// Ten rows, so that the colours of the later rows show.
const libsh_cmd_t kApp[] = {
    {"cat", no_proc, nullptr, "Concatenate files"}, {"cp", no_proc, nullptr, "Copy files"},
    {"cut", no_proc, nullptr, "Cut fields"},        {"cmp", no_proc, nullptr, "Compare files"},
    {"crond", no_proc, nullptr, "Cron daemon"},     {"lvl", no_proc, record, "Takes a level"},
    {"ls", no_proc, nullptr, "List files"},         {"du", no_proc, nullptr, "Disk usage"},
    {"sed", no_proc, nullptr, "Stream editor"},     {"Sort", no_proc, nullptr, "Sort lines"},
    {nullptr, nullptr, nullptr, nullptr},
};

class ShellCompleteTest : public LineditTest {
 protected:
  void SetUp() override {
    LineditTest::SetUp();
    libsh_set_app_cmds(kApp);
    // The list is static and the callback adds to it, so without this reset words from the
    // previous test would stay in front.
    list.count = 0;
    list.hint[0] = 0;
    g_calls = 0;
  }
  void TearDown() override {
    libsh_set_app_cmds(nullptr);
    LineditTest::TearDown();
  }
  std::vector<std::string> words() const {
    std::vector<std::string> w;
    for (int i = 0; i < list.count; i++) w.push_back(list.word[i]);
    return w;
  }
  static linedit_completion_t list;
};
linedit_completion_t ShellCompleteTest::list;

}  // namespace

TEST_F(ShellCompleteTest, CommandNamesFromTheApplicationTable) {
  libsh_completion_proc("c", &list);
  // Built-in names with the same first letter, such as call, follow the application's, so the list
  // may be longer and only its first five words are compared.
  ASSERT_GE(list.count, 5);
  std::vector<std::string> w = words();
  w.resize(5);
  EXPECT_EQ(w, (std::vector<std::string>{"cat", "cp", "cut", "cmp", "crond"}));
  EXPECT_STREQ(list.help[0], "Concatenate files");
  EXPECT_EQ(list.word_color[0], 132u);
  EXPECT_EQ(list.help_color[0], 7u);  // row 0: even
  EXPECT_EQ(list.help_color[1], 8u);  // row 1: odd
}

TEST_F(ShellCompleteTest, LaterRowsAndCaseInsensitivePrefix) {
  libsh_completion_proc("S", &list);
  ASSERT_GE(list.count, 2);
  EXPECT_STREQ(list.word[0], "sed");
  // Colours go by the row in the table, not by the place in the list: sed comes first here, yet
  // does not get the 132 that row 0 has.
  EXPECT_EQ(list.word_color[0], 135u);  // row 8
  EXPECT_EQ(list.help_color[0], 7u);
  EXPECT_STREQ(list.word[1], "Sort");
  EXPECT_EQ(list.help_color[1], 8u);  // row 9
}

TEST_F(ShellCompleteTest, BuiltinRowsFollowTheApplicationRows) {
  int n = 0;
  const libsh_cmd_t *own = libsh_get_builtin_cmds(&n);
  libsh_completion_proc("", &list);
  // Empty text matches every row: the ten application rows, without the closing null row, and then
  // all n built-ins in table order.
  ASSERT_EQ(list.count, 10 + n);
  for (int i = 0; i < n; i++) EXPECT_STREQ(list.word[10 + i], own[i].name);
}

TEST_F(ShellCompleteTest, FinishedOrLaterWordsAreNoCommandNames) {
  libsh_completion_proc("cat ", &list);  // a command: its handler, here none
  EXPECT_EQ(list.count, 0);
  libsh_completion_proc("zz ", &list);
  EXPECT_EQ(list.count, 0);
  libsh_completion_proc("zz c", &list);
  EXPECT_EQ(list.count, 0);
  // Blanks before the first word are skipped, so it still counts as a command name.
  libsh_completion_proc("  cr", &list);
  EXPECT_EQ(words(), (std::vector<std::string>{"crond"}));
}

TEST_F(ShellCompleteTest, ArgumentHandlerGetsTheWords) {
  libsh_completion_proc("lvl ", &list);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_req.count, 1);
  EXPECT_STREQ(g_req.words[0], "lvl");
  EXPECT_EQ(g_req.last, ' ');
  EXPECT_EQ(g_req.list, &list);
  EXPECT_EQ(words(), (std::vector<std::string>{"verb", "dbg", "info", "warn", "err"}));
  EXPECT_EQ(list.word_color[0], 134u);
  list.count = 0;
  // Two spaces separate words just as one does, and the capital D still finds dbg.
  libsh_completion_proc("lvl  D", &list);
  EXPECT_EQ(g_req.count, 2);
  EXPECT_STREQ(g_req.words[1], "D");
  EXPECT_EQ(g_req.last, 'D');
  EXPECT_EQ(words(), (std::vector<std::string>{"dbg"}));
  // Four words at most reach the handler, each cut to 255 bytes.
  list.count = 0;
  std::string big(300, 'w');
  // Of the seven words typed, the handler gets lvl, a, b and c.
  libsh_completion_proc(("lvl a b c d e " + big).c_str(), &list);
  EXPECT_EQ(g_req.count, 4);
  EXPECT_STREQ(g_req.words[3], "c");
  libsh_completion_proc(("lvl " + big).c_str(), &list);
  EXPECT_EQ(strlen(g_req.words[1]), 255u);
}

TEST_F(ShellCompleteTest, CompleteWords) {
  const char *one[] = {"only", nullptr};
  // With nothing typed, a lone word is listed twice, first without a colour and then with the
  // usual one. Once a prefix is typed it is listed once.
  libsh_complete_words(&list, "", one, nullptr);
  EXPECT_EQ(words(), (std::vector<std::string>{"only", "only"}));
  EXPECT_EQ(list.word_color[0], 0u);
  EXPECT_EQ(list.word_color[1], 134u);
  list.count = 0;
  libsh_complete_words(&list, "o", one, nullptr);
  EXPECT_EQ(words(), (std::vector<std::string>{"only"}));
  list.count = 0;
  const char *w[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "b9", nullptr};
  const char *h[] = {"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", nullptr};
  // The capital A matches a0 to a8 and leaves out b9, so nine words are added and the next one
  // goes to index 9.
  libsh_complete_words(&list, "A", w, h);
  ASSERT_EQ(list.count, 9);
  EXPECT_EQ(list.word_color[7], 132u);
  EXPECT_EQ(list.word_color[8], 135u);
  EXPECT_EQ(list.help_color[0], 7u);
  EXPECT_EQ(list.help_color[1], 8u);
  EXPECT_STREQ(list.help[8], "h8");
  libsh_complete_add(&list, "extra");
  EXPECT_STREQ(list.word[9], "extra");
  EXPECT_STREQ(list.help[9], "");
}

TEST_F(ShellCompleteTest, TabThroughTheEditor) {
  linedit_completion_register(libsh_completion_proc);
  // A single match is completed and followed by a space. With several matches the text grows only
  // as far as they agree, and the candidates are shown with their help texts.
  edit("cr\t");
  EXPECT_EQ(text, "crond ");
  edit("c\t");
  EXPECT_EQ(text, "c");  // cat, cp, cut, cmp, crond share only "c"
  EXPECT_NE(term.out.find("Concatenate files"), std::string::npos);
  edit("lvl \t");
  EXPECT_EQ(text, "lvl ");  // five levels listed, nothing typed
  edit("lvl w\t");
  EXPECT_EQ(text, "lvl warn ");
}
