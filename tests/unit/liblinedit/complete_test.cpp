// Completion: the list functions, Tab replacement by the shared prefix, the
// listings with and without help texts, and the hint line.
#include "common/linedit_fixture.h"

namespace {

// Candidates of the test callback: words beginning with the typed text
// (ignoring case), from a table the test sets.
std::vector<std::pair<std::string, std::string>> g_words;
// Hint the callback passes on; while empty, no hint is set at all.
std::string g_hint;
// Text the callback last received. It stays empty if the callback never ran, which is how a test
// tells "not called" from "no match".
std::string g_seen;

// Offers each word of the table that begins with the whole typed text. An empty help text is
// passed as null, so the listing treats the word as having no help.
void test_completion(const char *text, linedit_completion_t *list) {
  g_seen = text;
  for (auto &w : g_words)
    if (strncasecmp(w.first.c_str(), text, strlen(text)) == 0)
      linedit_completion_add_color(list, w.first.c_str(), 0, w.second.empty() ? nullptr : w.second.c_str(), 0);
  if (!g_hint.empty()) linedit_hints_set(list, g_hint.c_str());
}

// Candidates for the last word of the text, whatever comes before it.
void arg_completion(const char *text, linedit_completion_t *list) {
  // Only the part after the last blank is compared. When the text ends in a blank that part is
  // empty, so every word in the table is a candidate.
  const char *last = strrchr(text, ' ');
  last = last ? last + 1 : text;
  for (auto &w : g_words)
    if (strncmp(w.first.c_str(), last, strlen(last)) == 0) linedit_completion_add(list, w.first.c_str(), nullptr);
}

}  // namespace

class CompleteTest : public LineditTest {
 protected:
  // The tables are globals shared by the tests, so they are cleared each time. Registering here
  // also undoes a test that installed another callback or null.
  void SetUp() override {
    LineditTest::SetUp();
    g_words.clear();
    g_hint.clear();
    g_seen.clear();
    linedit_completion_register(test_completion);
  }
};

TEST_F(CompleteTest, SharedPrefixAlreadyTypedListsBoth) {
  g_words = {{"show", ""}, {"shift", ""}};
  edit("sh\t");
  EXPECT_EQ(text, "sh");
  EXPECT_EQ(g_seen, "sh");
  // Each column is the longest word plus 4 wide, here 5 + 4 = 9, so "show" is followed by five
  // blanks and "shift" by four.
  EXPECT_NE(term.out.find(" \b\nshow     shift    \n"), std::string::npos) << testing::PrintToString(term.out);
  // The prompt and the line are shown again after the listing.
  EXPECT_EQ(term.out.substr(term.out.size() - 4), "> sh");
}

TEST_F(CompleteTest, SingleCandidateAddsABlank) {
  g_words = {{"show", ""}, {"set", ""}};
  // "set" does not begin with "sh", so "show" is the only match and is completed with a blank
  // after it.
  edit("sh\t");
  EXPECT_EQ(text, "show ");
  EXPECT_EQ(term.out.find("\n"), std::string::npos);  // no listing
  EXPECT_EQ(line("sh\t"), "show");                    // the blank goes on accept
  EXPECT_EQ(line("sh\tx"), "show x");
}

TEST_F(CompleteTest, PrefixIsCompletedAndCaseFollowsTheWord) {
  g_words = {{"system2", ""}, {"system3", ""}};
  // The match ignores case, and the typed "SY" is replaced by the shared prefix as the candidates
  // spell it. Two words still remain, so they are listed as well.
  edit("SY\t");
  EXPECT_EQ(text, "system");
  EXPECT_NE(term.out.find("system2    system3    \n"), std::string::npos);
}

TEST_F(CompleteTest, ArgumentCompletion) {
  linedit_completion_register(arg_completion);
  g_words = {{"log.level", ""}, {"log.file", ""}};
  // The callback gets the whole line but returns bare words, so the completion must replace only
  // "lo" and keep "set " before it.
  edit("set lo\t");
  EXPECT_EQ(text, "set log.");
  g_words = {{"dbg", ""}};
  // The last word is empty here, so the single candidate is added after the blank and nothing is
  // replaced.
  edit("set log.level \t");
  EXPECT_EQ(text, "set log.level dbg ");
}

TEST_F(CompleteTest, NothingWhenTheCursorIsNotAtTheEnd) {
  g_words = {{"show", ""}};
  // The cursor stands between "s" and "h". Tab then leaves the line alone and does not even call
  // the callback, as the empty g_seen shows.
  edit("sh" K_LEFT "\t");
  EXPECT_EQ(text, "sh");
  EXPECT_EQ(g_seen, "");
  g_seen.clear();
  linedit_completion_register(nullptr);
  edit("sh\t");
  EXPECT_EQ(text, "sh");
}

TEST_F(CompleteTest, NoCandidatesNoHintWritesNothing) {
  g_words = {{"show", ""}};
  edit("zz\t");
  EXPECT_EQ(text, "zz");
  EXPECT_EQ(term.out.find("\n"), std::string::npos);
}

TEST_F(CompleteTest, HintLine) {
  g_hint = "variable name";
  edit("zz\t");
  // With no candidates but a hint set, the hint is printed on its own line and the prompt and text
  // are drawn again.
  EXPECT_NE(term.out.find(" \b\nPlease input: variable name\n"), std::string::npos);
  EXPECT_EQ(term.out.substr(term.out.size() - 4), "> zz");
}

TEST_F(CompleteTest, ListOnlyKeys) {
  g_words = {{"show", ""}};
  // Tab would turn this single match into "show "; the list keys print it and leave the text as
  // typed.
  edit("sh" ALT("="));
  EXPECT_EQ(text, "sh");  // Alt-= lists, it does not complete
  EXPECT_NE(term.out.find(" \b\nshow    \n"), std::string::npos);
  term.out.clear();
  edit("sh" ALT("?"));
  EXPECT_NE(term.out.find(" \b\nshow    \n"), std::string::npos);
}

TEST_F(CompleteTest, ListWithHelpOnePerLine) {
  g_words = {{"set", "Set public options"}, {"show", "Show the status of the program"}, {"source", ""}};
  // One word with help is enough to put the whole list on separate lines, "source" included. The
  // help column starts at the longest word plus 4: 6 + 4 = 10.
  edit("s\t");
  const std::string want =
      " \b\n"
      "set       Set public options\n"
      "show      Show the status of the program\n"
      "source    \n";
  EXPECT_NE(term.out.find(want), std::string::npos) << testing::PrintToString(term.out);
}

TEST_F(CompleteTest, ColumnsFollowTheScreenWidth) {
  term.cols = 30;
  // Seven words in three columns leave one for the third row. The last column of a full row gets
  // no padding, while "word6", alone in its row, keeps its four blanks.
  for (int i = 0; i < 7; i++) g_words.push_back({"word" + std::to_string(i), ""});
  edit("w" ALT("="));
  // (30 - 5 - 1) / (5 + 4) + 1 = 3 columns; the last row is not full.
  const std::string want =
      " \b\n"
      "word0    word1    word2\n"
      "word3    word4    word5\n"
      "word6    \n";
  EXPECT_NE(term.out.find(want), std::string::npos) << testing::PrintToString(term.out);
}

TEST_F(CompleteTest, ColouredWords) {
  linedit_completion_register([](const char *, linedit_completion_t *l) {
    linedit_completion_add_color(l, "sed", 132, "Stream editor", 7);
    linedit_completion_add_color(l, "set", 135, "Set public options", 8);
  });
  edit("se" ALT("="));
  // Word colours 132 and 135 come out as codes 93 and 96, help colours 7 and 8 as 36 and 37. The
  // padding follows the reset, so it is uncoloured, and escape bytes do not count towards the
  // column width.
  EXPECT_NE(term.out.find("\033[m\033[93msed\033[m    \033[m\033[36mStream editor\033[m\n"), std::string::npos)
      << testing::PrintToString(term.out);
  EXPECT_NE(term.out.find("\033[m\033[96mset\033[m    \033[m\033[37mSet public options\033[m\n"), std::string::npos);
}

TEST_F(CompleteTest, ResultMustFitTheBuffer) {
  g_words = {{"abcdefgh", ""}};
  // The second argument is the buffer size with the terminating NUL, so 9 leaves room for 8
  // characters. The word alone would fit, but without its blank nothing is inserted.
  edit("abc\t", 9);
  EXPECT_EQ(text, "abc");  // "abcdefgh " would need 9 characters
  edit("abc\t", 10);
  EXPECT_EQ(text, "abcdefgh ");
}

TEST(CompletionList, AddAndLimits) {
  // Static because the list holds room for 1024 words and their help texts in itself, which is
  // large for a stack frame.
  static linedit_completion_t l;
  l.count = 0;
  std::string w(100, 'w'), h(300, 'h');
  // The return value is the count after the call. Overlong texts are cut, not refused: words to 63
  // characters, help to 255.
  EXPECT_EQ(linedit_completion_add(&l, w.c_str(), h.c_str()), 1);
  EXPECT_EQ(strlen(l.word[0]), 63u);
  EXPECT_EQ(strlen(l.help[0]), 255u);
  EXPECT_EQ(l.word_color[0], 0u);
  EXPECT_EQ(linedit_completion_add_color(&l, "x", 131, nullptr, 7), 2);
  EXPECT_STREQ(l.help[1], "");
  EXPECT_EQ(l.word_color[1], 131u);
  EXPECT_EQ(l.help_color[1], 7u);
  // Fills entries 2 to 1023. The next add finds the list full, returns 1024 again and leaves the
  // last entry as it was.
  for (int i = 2; i < 1024; i++) linedit_completion_add(&l, "y", nullptr);
  EXPECT_EQ(l.count, 1024);
  EXPECT_EQ(linedit_completion_add(&l, "full", nullptr), 1024);
  EXPECT_STREQ(l.word[1023], "y");
  std::string hint(200, 'n');
  linedit_hints_set_color(&l, hint.c_str(), 134);
  EXPECT_EQ(strlen(l.hint), 127u);
  EXPECT_EQ(l.hint_color, 134u);
  // Setting a hint without a colour also puts the colour back to 0, so the earlier 134 does not
  // carry over.
  linedit_hints_set(&l, "short");
  EXPECT_STREQ(l.hint, "short");
  EXPECT_EQ(l.hint_color, 0u);
}
