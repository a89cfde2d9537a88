// History: what is stored, browsing, the pattern match, the numbered dump,
// the search keys, F2, F3 and loading and saving.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "common/linedit_fixture.h"

namespace {

// Fills the history by accepting lines in the editor, then checks it through the text that
// browsing keys leave, through dumps captured in memory and through the search prompts. A search
// is typed as one key string: the search key, the patterns and Enter, the id and Enter; the Enter
// that line() adds then accepts the result. Accepted lines normally enter the history themselves,
// so each line() call can change what later checks in the same test see. The kill buffer is shared
// with the search prompts, which leave their patterns in it.
std::string dump(const char *patterns, int numbered = 1) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&buf, &size);
  // The dump takes its patterns as a writable char pointer, so it is given a copy and not the
  // caller's literal.
  std::string p = patterns ? patterns : "";
  linedit_history_dump(f, numbered, patterns ? &p[0] : nullptr, 0, 0);
  // The buffer pointer and size are settled only once the stream is flushed or closed, so this
  // must come before they are read. The buffer is then the caller's to free.
  fclose(f);
  std::string out(buf, size);
  free(buf);
  return out;
}

}  // namespace

class HistoryTest : public LineditTest {
 protected:
  void add(const std::vector<std::string> &lines) {
    // A line must not end in a blank here, since Enter drops one and the comparison would fail. A
    // failed assertion leaves only add(), and the test goes on with a shorter history.
    for (auto &l : lines) ASSERT_EQ(line(l), l);
  }
  // The text on the line after the keys, without accepting it.
  std::string recall(const std::string &keys) {
    // No Enter is sent, so the edit ends with the input and stores nothing. Repeated calls
    // therefore all browse the same history.
    edit(keys);
    return text;
  }
};

TEST_F(HistoryTest, StoredLines) {
  // The second "one" repeats the line before it and is dropped, and "history" and the empty line
  // are not stored. The last "one" stays because "two" stands before it.
  add({"one", "one", "two", "history", "one"});
  line("");
  EXPECT_EQ(dump(nullptr), "   1  one\n   2  two\n   3  one\n");
  EXPECT_EQ(dump(nullptr, 0), "one\ntwo\none\n");
}

TEST_F(HistoryTest, LinesFromSearchModeAreNotStored) {
  char b[32] = "";
  term.in = "abc\r";
  EXPECT_STREQ(linedit_edit(b, sizeof b, "? ", 0, 1), "abc");
  EXPECT_EQ(dump(nullptr), "");
}

TEST_F(HistoryTest, OldestKeptAfter300Lines) {
  for (int i = 1; i <= 300; i++) line("line" + std::to_string(i));
  EXPECT_EQ(recall(ALT("<")), "line45");
  EXPECT_EQ(recall(K_PGUP), "line45");
  EXPECT_EQ(recall(K_PGUP K_UP), "line45");  // nothing older is kept
  EXPECT_EQ(recall(K_PGUP K_DOWN), "line46");
  EXPECT_EQ(recall(K_UP), "line300");
}

TEST_F(HistoryTest, BrowsingRecallsAndRestores) {
  add({"first", "second", "third"});
  EXPECT_EQ(recall(K_UP), "third");
  EXPECT_EQ(recall(K_UP K_UP K_UP), "first");
  EXPECT_EQ(recall(K_UP K_UP K_UP K_UP), "first");
  EXPECT_EQ(recall(CTRL('p') + CTRL('p') + CTRL('n')), "third");
  // Down past the newest line brings the typed text back.
  EXPECT_EQ(recall("typed" K_UP K_UP K_DOWN K_DOWN), "typed");
  EXPECT_EQ(recall("typed" K_UP K_DOWN K_DOWN K_DOWN), "typed");
  EXPECT_EQ(recall("typed" K_UP K_UP ALT(">")), "typed");
  EXPECT_EQ(recall("typed" K_UP K_PGDN), "typed");
  // A recalled line can be edited; typing ends browsing.
  EXPECT_EQ(line(K_UP "!"), "third!");
  EXPECT_EQ(recall(K_UP), "third!");
}

TEST_F(HistoryTest, PatternMatch) {
  add({"SELECT a FROM t ORDER BY x", "select b", "insert Select", "delete", "select c order  by"});
  // A line must contain each plain pattern and none that starts with a minus, and quotes keep a
  // blank inside a pattern. "order  by" with two blanks does not contain "order by", so that line
  // stays. The numbers count matches, not slots: "select b" is stored second but listed as 1.
  EXPECT_EQ(dump("select -\"order by\""), "   1  select b\n   2  insert Select\n   3  select c order  by\n");
  EXPECT_EQ(dump("\"select a\""), "   1  SELECT a FROM t ORDER BY x\n");
  EXPECT_EQ(dump("  SELECT   -insert  "),
            "   1  SELECT a FROM t ORDER BY x\n   2  select b\n   3  select c order  by\n");
  EXPECT_EQ(dump("nothing"), "");
  EXPECT_EQ(dump(""), dump(nullptr));
}

TEST_F(HistoryTest, SeventeenthPatternIsIgnored) {
  add({"abcdefghijklmnop"});
  std::string p;
  for (char c = 'a'; c <= 'p'; c++) p += std::string(1, c) + " ";
  // The letters a to p are sixteen patterns, all found in the line. "zzz" is not in it, but comes
  // seventeenth and has no effect.
  EXPECT_EQ(dump((p + "zzz").c_str()), "   1  abcdefghijklmnop\n");
  // Without the leading "a " the "zzz" becomes the sixteenth pattern, so it counts and nothing
  // matches.
  EXPECT_EQ(dump((p.substr(2) + "zzz").c_str()), "");
}

TEST_F(HistoryTest, MatchPatternsDirectly) {
  char p1[] = "abc", p2[] = "-xyz";
  char *pats[] = {p1, p2};
  EXPECT_TRUE(linedit_match_patterns("zzABCzz", pats, 2));
  EXPECT_FALSE(linedit_match_patterns("ABC XYZ", pats, 2));
  EXPECT_TRUE(linedit_match_patterns("anything", pats, 0));
  char low[] = "MiXeD 123";
  linedit_str_lower(low);
  EXPECT_STREQ(low, "mixed 123");
}

TEST_F(HistoryTest, DumpCountSelects) {
  add({"aa1", "bb", "aa2", "aa3"});
  std::string p = "aa";
  // The third match is "aa3". It sits in slot 3 because "bb" takes slot 1, so the result differs
  // from the number asked for.
  EXPECT_EQ(linedit_history_dump(stdout, 1, &p[0], 3, 0), 4);  // slot 3 + 1
  // Set afresh so that the second call doesn't depend on what the first left in the writable
  // string.
  p = "aa";
  EXPECT_EQ(linedit_history_dump(stdout, 1, &p[0], 9, 0), 3);  // three matches only
  EXPECT_EQ(term.out.find("aa1\n"), std::string::npos);  // nothing printed
}

TEST_F(HistoryTest, SearchSelectsByNumber) {
  add({"echo one", "ls", "echo two", "echo three"});
  term.out.clear();
  // The id counts lines in the filtered list, where "ls" has no number, so 2 picks "echo two"
  // although it is third in the history. The pick replaces "typed".
  EXPECT_EQ(line("typed" + CTRL('r') + "echo\r" "2\r"), "echo two");
  EXPECT_NE(term.out.find("Input Patterns <F1> help: "), std::string::npos);
  EXPECT_NE(term.out.find("   1  echo one\n   2  echo two\n   3  echo three\n"), std::string::npos);
  EXPECT_NE(term.out.find("Input history id: "), std::string::npos);
  // The patterns went to the kill buffer.
  EXPECT_STREQ(lx_g.kill, "echo");
}

TEST_F(HistoryTest, SearchWithOneMatchOffersId1) {
  add({"alpha", "beta"});
  // One match puts id 1 in the prompt, so the second Enter takes it without a digit being typed.
  EXPECT_EQ(line(CTRL('s') + "bet\r\r"), "beta");
}

TEST_F(HistoryTest, SearchFailuresKeepTheTypedLine) {
  add({"alpha", "beta", "alphabet"});
  EXPECT_EQ(line("mine" + CTRL('r') + "zzz\r"), "mine");  // no match
  EXPECT_EQ(line("mine" + CTRL('r') + CTRL('g')), "mine");  // patterns abandoned
  EXPECT_EQ(line("mine" + CTRL('r') + "alpha\r" + CTRL('g')), "mine");  // id abandoned
  // Two lines contain "alpha", so no id is offered and Enter on the empty prompt selects nothing.
  EXPECT_EQ(line("mine" + CTRL('r') + "alpha\r\r"), "mine");  // empty id: no selection
  term.out.clear();
  // Only ids 1 and 2 exist here, so 3 is the first value past the end, and 0 below is the one just
  // before the start.
  EXPECT_EQ(line("mine" + CTRL('r') + "alpha\r3\r"), "mine");
  EXPECT_NE(term.out.find("Invalid history id: 3\n"), std::string::npos);
  term.out.clear();
  EXPECT_EQ(line("mine" + CTRL('r') + "alpha\r0\r"), "mine");
  EXPECT_NE(term.out.find("Invalid history id: 0\n"), std::string::npos);
  term.out.clear();
  EXPECT_EQ(line("mine" + CTRL('r') + "alpha\rx\r"), "mine");
  EXPECT_NE(term.out.find("Invalid history id: x\n"), std::string::npos);
}

TEST_F(HistoryTest, SearchPastesLastPatterns) {
  add({"alpha one", "beta"});
  // The first search leaves "one" in the kill buffer even though Ctrl-G abandons it at the id
  // prompt. The second search pastes it with Ctrl-Y, then accepts the patterns and the offered id.
  EXPECT_EQ(line(CTRL('r') + "one\r" + CTRL('g') + CTRL('r') + CTRL('y') + "\r\r"), "alpha one");
}

TEST_F(HistoryTest, EmptyPatternsEmptyTheKillBuffer) {
  add({"alpha"});
  // Ctrl-K keeps "cut", then a search with no patterns lists every line and
  // leaves its (empty) patterns in the kill buffer.
  EXPECT_EQ(line("cut" + CTRL('a') + CTRL('k') + CTRL('r') + "\r\r"), "alpha");
  EXPECT_STREQ(lx_g.kill, "");
}

TEST_F(HistoryTest, F4SearchesWithTheLine) {
  add({"make all", "make test", "ls"});
  // F4 has already put "test" in the pattern prompt, so the first Enter accepts it and the second
  // takes the only match.
  EXPECT_EQ(line("test" K_F4 "\r\r"), "make test");
  EXPECT_NE(term.out.find("Input Patterns <F1> help: test"), std::string::npos);
}

TEST_F(HistoryTest, SearchKeysDoNothingInsideTheSearch) {
  add({"alpha"});
  // Up, Tab and Ctrl-R inside the pattern prompt change nothing.
  EXPECT_EQ(line(CTRL('r') + "alp" K_UP "\t" + CTRL('r') + "\r\r"), "alpha");
}

TEST_F(HistoryTest, F2ShowsTheHistory) {
  add({"one", "two"});
  term.out.clear();
  EXPECT_EQ(line("x" K_F2), "x");
  EXPECT_NE(term.out.find(" \b\n   1  one\n   2  two\n"), std::string::npos);
  // Needed because the line() call above stored "x" as well; the second F2 must find an empty
  // history and list nothing.
  linedit_history_clear();
  term.out.clear();
  EXPECT_EQ(line("x" K_F2), "x");
  EXPECT_EQ(term.out.find("   1"), std::string::npos);
}

TEST_F(HistoryTest, F3ClearsAfterConfirmation) {
  add({"one", "two"});
  term.out.clear();
  // The key after F3 is used up as the answer: "n" is not typed into the line, and the edit
  // continues with "x".
  EXPECT_EQ(line("x" K_F3 "n"), "x");
  EXPECT_NE(term.out.find(" \b\n!!! Confirm to clear history [y]: "), std::string::npos);
  EXPECT_NE(dump(nullptr), "");
  term.out.clear();
  // Up right after the clear has nothing to recall, so "x" stays on the line.
  EXPECT_EQ(line("x" K_F3 "y" K_UP), "x");
  EXPECT_NE(term.out.find("!!! Confirm to clear history [y]:  \b\nHistory are cleared! \b\n"), std::string::npos);
  // Only "x" (accepted after the clear) is left.
  EXPECT_EQ(dump(nullptr), "   1  x\n");
}

TEST_F(HistoryTest, LoadAndSave) {
  char dir[] = "/tmp/qxlinedit.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out";
  {
    std::ofstream f(in);
    // One input holds four cases: a CR before the newline is removed, an empty line is skipped,
    // 5000 characters are cut to 4095, and a last line without a newline is still loaded.
    f << "one\r\n\ntwo\n" << std::string(5000, 'x') << "\nthree";
  }
  EXPECT_EQ(linedit_history_load(in.c_str()), 0);
  EXPECT_EQ(dump(nullptr), "   1  one\n   2  two\n   3  " + std::string(4095, 'x') + "\n   4  three\n");
  EXPECT_EQ(linedit_history_save(out.c_str()), 0);
  std::ifstream f(out);
  std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "one\ntwo\n" + std::string(4095, 'x') + "\nthree\n");
  EXPECT_EQ(linedit_history_load((std::string(dir) + "/missing").c_str()), -1);
  EXPECT_EQ(linedit_history_save((std::string(dir) + "/no/such/dir").c_str()), -1);
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(dir);
}

TEST_F(HistoryTest, LongLinesAreCutTo4095) {
  std::string big(5000, 'y');
  // The edit buffer is large enough for all 5000 characters, so the cut to 4095 comes from storing
  // the line and not from typing it.
  line(big, 8191);
  EXPECT_EQ(dump(nullptr, 0), std::string(4095, 'y') + "\n");
}
