// Editing keys: each row types keys into a fresh edit and checks the line
// that Enter delivers (or the abandoned result).
#include <cerrno>

#include "common/linedit_fixture.h"

namespace {

// Types key sequences into the line editor through the fixture's fake terminal and compares the
// delivered line, the text left in the buffer and the bytes written. Ordinary editing keys are
// rows of a table run by a single loop. The other tests hold what a row can't express: buffer
// sizes, abandoned edits, end of input, initial text, the delimiter set and screen output. They
// call line() where an added Enter finishes the edit, and edit() where the keys themselves decide
// how it ends.
struct edit_row {
  const char *what;
  std::string keys;
  std::string want;
};

// Many rows type a marker X last, because the delivered text alone doesn't show where the cursor
// stands: Alt-B in "abc def" stops before the d, so X gives "abc Xdef". Enter drops one trailing
// blank, which shortens some wanted strings: cutting "def" leaves "abc " and delivers "abc". The
// K_ and ALT macros join as adjacent literals, while CTRL() needs a plus sign.
const edit_row kEditRows[] = {
    {"plain typing", "abc", "abc"},
    {"insert in the middle", "abc" K_LEFT K_LEFT "X", "aXbc"},
    {"Ctrl-B and Ctrl-F", "abc" + CTRL('b') + CTRL('b') + CTRL('f') + "X", "abXc"},
    {"Home and End", "bc" K_HOME "a" K_END "d", "abcd"},
    {"Ctrl-A and Ctrl-E", "bc" + CTRL('a') + "a" + CTRL('e') + "d", "abcd"},
    {"Left stops at the start", "ab" K_LEFT K_LEFT K_LEFT "X", "Xab"},
    {"Right stops at the end", "ab" K_RIGHT "X", "abX"},
    {"Backspace (127)", "abc\x7f", "ab"},
    {"Ctrl-H", "abc" + CTRL('h') + CTRL('h'), "a"},
    {"Backspace at the start does nothing", "ab" K_HOME "\x7f", "ab"},
    {"Delete under the cursor", "abc" K_HOME K_DEL, "bc"},
    {"Ctrl-D in the middle deletes under the cursor", "abc" K_LEFT + CTRL('d'), "ab"},
    {"Ctrl-D at the end of a text does nothing", "abc" + CTRL('d'), "abc"},
    {"word back", "abc def" ALT("b") "X", "abc Xdef"},
    {"word back with Alt-Left", "abc def" "\033[1;3D" "X", "abc Xdef"},
    {"word back over delimiters", "abc  ..." ALT("B") "X", "Xabc  ..."},
    {"word forward", "abc def" K_HOME ALT("f") "X", "abcX def"},
    {"word forward with Ctrl-Right", "abc def" K_HOME "\033[1;5C" "\033[1;5C" "X", "abc defX"},
    {"uppercase the word", "abc def" K_HOME ALT("u"), "ABC def"},
    {"uppercase the following word", "abc def" K_HOME ALT("f") ALT("U"), "abc DEF"},
    {"lowercase", "ABC DEF" K_HOME ALT("l") ALT("L"), "abc def"},
    {"capitalise first letter only", "hello wORLD" K_HOME ALT("f") ALT("c"), "hello WORLD"},
    {"capitalise then cursor after the word", "ab cd" K_HOME ALT("C") "X", "AbX cd"},
    {"Ctrl-T at the end of a two-letter word", "ab" + CTRL('t'), "ba"},
    {"Ctrl-T on the second letter swaps and moves after the word", "ab" K_LEFT + CTRL('t') + "X", "baX"},
    {"Ctrl-T at the start does nothing", "ab" K_HOME + CTRL('t'), "ab"},
    {"Ctrl-T over a blank does nothing", "a b" K_LEFT + CTRL('t'), "a b"},
    {"Alt-\\ joins two words", "ab   cd" K_LEFT K_LEFT ALT("\\") "X", "abXcd"},
    {"Alt-\\ between blanks", "a    b" K_LEFT K_LEFT ALT("\\"), "ab"},
    {"Ctrl-K cuts to the end", "abc def" ALT("b") + CTRL('k'), "abc"},
    {"Ctrl-K then paste", "abc def" ALT("b") + CTRL('k') + CTRL('a') + CTRL('y'), "defabc"},
    {"Alt-End cuts to the end", "abc def" K_HOME K_RIGHT "\033[1;3F", "a"},
    {"Ctrl-U cuts to the start", "abc def" ALT("b") + CTRL('u'), "def"},
    {"Ctrl-U then Ctrl-V pastes", "abc def" ALT("b") + CTRL('u') + CTRL('e') + CTRL('v'), "defabc"},
    {"Ctrl-Home cuts to the start", "abc def" ALT("b") "\033[1;5H" K_INS K_INS, "abc abc def"},
    {"Ctrl-X cuts the line", "abc" + CTRL('x') + "z" + CTRL('y'), "zabc"},
    {"Alt-Backspace cuts the word left", "abc def" ALT("\x7f"), "abc"},
    {"Alt-Backspace keeps the delimiter before the word", "ab.cd" ALT("\x7f"), "ab."},
    {"Alt-Backspace over trailing blanks", "abc def  " ALT("\x7f"), "abc"},
    {"Ctrl-_ is Alt-Backspace", "abc def" + CTRL('_'), "abc"},
    {"Ctrl-W cuts back to a blank", "foo.bar baz.qux" + CTRL('w'), "foo.bar"},
    {"Ctrl-W at a blank takes the word before it", "one two " + CTRL('w'), "one"},
    {"Ctrl-W of the only word", "foo.bar" + CTRL('w'), ""},
    {"Alt-D cuts the word following", "abc def" K_HOME ALT("d"), " def"},
    {"Alt-Delete cuts the word following", "abc def" K_HOME K_RIGHT "\033[3;3~", "a def"},
    {"Ctrl-Delete then paste", "abc def" K_HOME "\033[3;5~" K_END + CTRL('y'), " defabc"},
    {"Alt-R empties the line", "abc" ALT("r") "x", "x"},
    {"Alt-R does not cut", "abc" ALT("r") + CTRL('y'), ""},
    {"accept removes one trailing blank", "ab  ", "ab "},
    {"F5 is ignored and its tilde typed", "ab" "\033[15~", "ab~"},
    {"unknown control keys are ignored", "a" + CTRL('o') + CTRL('q') + CTRL(']') + "b", "ab"},
    {"bytes above 126 are not typed", "a\x80\xc3\xa9z", "az"},
    {"Ctrl-J accepts", "abc\nignored", "abc"},
};

}  // namespace

TEST_F(LineditTest, EditKeys) {
  for (const edit_row &r : kEditRows) {
    // All rows share one fixture, so a cut made by an earlier row would still be there to paste.
    // The row "Alt-R does not cut" pastes and expects nothing, which holds only with an empty kill
    // buffer.
    lx_g.kill[0] = 0;
    EXPECT_EQ(line(r.keys), r.want) << r.what;
  }
}

TEST_F(LineditTest, TypingPastTheBufferChangesNothing) {
  // The size includes the terminating NUL, so 8 leaves room for seven characters and h, i and j
  // are dropped.
  EXPECT_EQ(line("abcdefghij", 8), "abcdefg");
  // A full buffer refuses an insertion at the front too, instead of pushing the last character
  // out.
  EXPECT_EQ(line("abcdefg" K_HOME "X", 8), "abcdefg");
  // A paste that does not fit is refused whole.
  EXPECT_EQ(line("abcd" + CTRL('u') + "xyz" + CTRL('y') + CTRL('y'), 8), "xyzabcd");
}

TEST_F(LineditTest, CtrlDOnEmptyTextAbandons) {
  EXPECT_EQ(edit(CTRL('d') + "more"), "<none>");
  // Ctrl-D and end of input both give a null result; this flag is how a caller tells them apart.
  EXPECT_FALSE(linedit_input_ended());
  EXPECT_NE(term.out.find(" \b\n"), std::string::npos);
  EXPECT_EQ(term.at, 1u);  // nothing after the key was read
}

TEST_F(LineditTest, CtrlGAbandonsWithEagain) {
  // Cleared first, so that an EAGAIN left by an earlier call can't satisfy the check below.
  errno = 0;
  EXPECT_EQ(edit("abc" + CTRL('g')), "<none>");
  EXPECT_EQ(errno, EAGAIN);
  // Ctrl-G also empties the buffer, whereas end of input leaves the typed text in it.
  EXPECT_EQ(text, "");
  EXPECT_FALSE(linedit_input_ended());
  EXPECT_EQ(term.out.substr(term.out.size() - 3), " \b\n");
}

TEST_F(LineditTest, EndOfInputEndsTheEdit) {
  EXPECT_EQ(edit("abc"), "<none>");
  EXPECT_TRUE(linedit_input_ended());
  EXPECT_EQ(text, "abc");
  // The count 1 asks for the first match. A stored line would give its slot plus one, so 0 means
  // the history is empty.
  EXPECT_EQ(linedit_history_dump(stdout, 0, nullptr, 1, 0), 0);  // nothing stored
}

TEST_F(LineditTest, EnterWritesBlankBackspaceNewline) {
  // Home puts the cursor away from the end of the text before Enter, and the output must still
  // close with the same three bytes.
  EXPECT_EQ(line("ab" K_HOME), "ab");
  EXPECT_EQ(term.out.substr(term.out.size() - 3), " \b\n");
}

TEST_F(LineditTest, KeepStartsFromTheBuffer) {
  EXPECT_EQ(edit("X\r", 256, "> ", true, "hello"), "helloX");
  // Without the keep flag the same initial text is ignored, so Enter alone delivers an empty line.
  EXPECT_EQ(edit("\r", 256, "> ", false, "hello"), "");
  // With the keep flag the initial text is also the saved line of browsing.
  linedit_history_clear();
  line("old");
  EXPECT_EQ(edit(K_UP K_DOWN "\r", 256, "> ", true, "mine"), "mine");
}

TEST_F(LineditTest, TooSmallBuffers) {
  char b[2] = "";
  EXPECT_EQ(linedit_edit(nullptr, 10, "> ", 0, 0), nullptr);
  // One byte holds only the NUL, so this size is refused; two bytes is the smallest size that
  // works, and it keeps "x" and drops "y" below.
  EXPECT_EQ(linedit_edit(b, 1, "> ", 0, 0), nullptr);
  EXPECT_EQ(linedit_readline("> ", b, 1), nullptr);
  term.in = "xy\r";
  term.at = 0;
  EXPECT_STREQ(linedit_edit(b, 2, "> ", 0, 0), "x");
}

TEST_F(LineditTest, DelimiterSetChangesWords) {
  linedit_delimiter_set(" ");
  // With the blank as the only delimiter the dot belongs to the word, so all of "baz.qux" is cut.
  EXPECT_EQ(line("foo.bar baz.qux" ALT("\x7f")), "foo.bar");
  // Null brings back the default set, in which the dot ends a word and only "qux" is cut.
  linedit_delimiter_set(nullptr);
  EXPECT_EQ(line("foo.bar baz.qux" ALT("\x7f")), "foo.bar baz.");
}

TEST_F(LineditTest, CtrlLClearsAndPrintsAgain) {
  line("abc" + CTRL('l'));
  EXPECT_EQ(term.clears, 1);
  size_t at = term.out.find("\033[H\033[J");
  ASSERT_NE(at, std::string::npos);
  // The search starts at the clear sequence because typing "abc" had already drawn the same text
  // earlier in the output.
  EXPECT_NE(term.out.find("> abc", at), std::string::npos);
}

TEST_F(LineditTest, KeyboardDebugMode) {
  // Between Ctrl-^ and Ctrl-C the bytes are reported and not edited in: "a" and 0x01 never reach
  // the line, and 0x01 shows as a blank in the brackets. The edit then goes on with "y".
  EXPECT_EQ(line("x" + CTRL('^') + "a\x01" + CTRL('c') + "y"), "xy");
  const std::string want =
      " \b\nEnter keyboard debug mode, <Ctrl-C> to exit debug\n"
      " 97 0x61 (a)\n"
      "  1 0x01 ( )\n";
  EXPECT_NE(term.out.find(want), std::string::npos) << testing::PrintToString(term.out);
}
