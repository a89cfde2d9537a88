// Key decoding: the escape-sequence table of the editor, byte for byte.
#include "common/linedit_fixture.h"

namespace {

// Feeds raw byte sequences to the key decoder and checks the key it names, the key after mapping
// and how far it read. linedit_getch supplies the first byte, linedit_getkey takes the rest of the
// sequence from the same fake terminal, and linedit_key_map turns variants of a key into one code.
// A table holds the sequences, and separate tests cover long runs of ESC and empty input. The
// end-of-input flag outlives a read, so the table loop clears it between steps.
struct key_row {
  const char *bytes;
  int key;        // linedit_getkey result
  int mapped;     // after linedit_key_map
  // Shows a decoder that reads too little or too much: ESC [ 1 5 ~ must leave the tilde unread,
  // while ESC [ 0 x must take the x.
  int next;       // the byte read after the key, -1 when none is left
};

// Where key and mapped differ, two codes share one action: ESC [ 1 ; 5 A decodes as Ctrl-Up and
// maps to Alt-Up, the same code that ESC [ 1 ; 3 A gives directly. ESC is written in octal because
// an octal escape ends after three digits; in hex, a following B would be read as part of the
// number.
const key_row kRows[] = {
    {"\x7f", 127, 8, -1},
    {"\x08", 8, 8, -1},
    {"\033x", LINEDIT_KEY_ALT + 'x', LINEDIT_KEY_ALT + 'x', -1},
    {"\033B", LINEDIT_KEY_ALT + 'B', LINEDIT_KEY_ALT + 'B', -1},
    {"\033\x7f", LINEDIT_KEY_ALT_BACKSPACE, LINEDIT_KEY_ALT_BACKSPACE, -1},
    {"\033OP", LINEDIT_KEY_F1, LINEDIT_KEY_F1, -1},
    {"\033OQ", LINEDIT_KEY_F2, LINEDIT_KEY_F2, -1},
    {"\033OR", LINEDIT_KEY_F3, LINEDIT_KEY_F3, -1},
    {"\033OS", LINEDIT_KEY_F4, LINEDIT_KEY_F4, -1},
    {"\033[[A", LINEDIT_KEY_F1, LINEDIT_KEY_F1, -1},
    {"\033[[B", LINEDIT_KEY_F2, LINEDIT_KEY_F2, -1},
    {"\033[[C", LINEDIT_KEY_F3, LINEDIT_KEY_F3, -1},
    {"\033[[D", LINEDIT_KEY_F4, LINEDIT_KEY_F4, -1},
    {"\033OA", LINEDIT_KEY_CTRL_UP, LINEDIT_KEY_ALT_UP, -1},
    {"\033OB", LINEDIT_KEY_CTRL_DOWN, LINEDIT_KEY_ALT_DOWN, -1},
    {"\033OC", LINEDIT_KEY_CTRL_RIGHT, LINEDIT_KEY_ALT_RIGHT, -1},
    {"\033OD", LINEDIT_KEY_CTRL_LEFT, LINEDIT_KEY_ALT_LEFT, -1},
    {"\033[A", LINEDIT_KEY_UP, LINEDIT_KEY_UP, -1},
    {"\033[B", LINEDIT_KEY_DOWN, LINEDIT_KEY_DOWN, -1},
    {"\033[C", LINEDIT_KEY_RIGHT, LINEDIT_KEY_RIGHT, -1},
    {"\033[D", LINEDIT_KEY_LEFT, LINEDIT_KEY_LEFT, -1},
    {"\033[H", LINEDIT_KEY_HOME, LINEDIT_KEY_HOME, -1},
    {"\033[1~", LINEDIT_KEY_HOME, LINEDIT_KEY_HOME, -1},
    {"\033[F", LINEDIT_KEY_END, LINEDIT_KEY_END, -1},
    {"\033[4~", LINEDIT_KEY_END, LINEDIT_KEY_END, -1},
    {"\033[2~", LINEDIT_KEY_INSERT, LINEDIT_KEY_INSERT, -1},
    {"\033[3~", LINEDIT_KEY_DELETE, LINEDIT_KEY_DELETE, -1},
    {"\033[5~", LINEDIT_KEY_PGUP, LINEDIT_KEY_PGUP, -1},
    {"\033[6~", LINEDIT_KEY_PGDN, LINEDIT_KEY_PGDN, -1},
    {"\033[1;3A", LINEDIT_KEY_ALT_UP, LINEDIT_KEY_ALT_UP, -1},
    {"\033[1;3B", LINEDIT_KEY_ALT_DOWN, LINEDIT_KEY_ALT_DOWN, -1},
    {"\033[1;3C", LINEDIT_KEY_ALT_RIGHT, LINEDIT_KEY_ALT_RIGHT, -1},
    {"\033[1;3D", LINEDIT_KEY_ALT_LEFT, LINEDIT_KEY_ALT_LEFT, -1},
    {"\033[1;3F", LINEDIT_KEY_ALT_END, LINEDIT_KEY_ALT_END, -1},
    {"\033[1;3H", LINEDIT_KEY_ALT_HOME, LINEDIT_KEY_ALT_HOME, -1},
    {"\033[1;5A", LINEDIT_KEY_CTRL_UP, LINEDIT_KEY_ALT_UP, -1},
    {"\033[1;5B", LINEDIT_KEY_CTRL_DOWN, LINEDIT_KEY_ALT_DOWN, -1},
    {"\033[1;5C", LINEDIT_KEY_CTRL_RIGHT, LINEDIT_KEY_ALT_RIGHT, -1},
    {"\033[1;5D", LINEDIT_KEY_CTRL_LEFT, LINEDIT_KEY_ALT_LEFT, -1},
    {"\033[1;5F", LINEDIT_KEY_CTRL_END, LINEDIT_KEY_ALT_END, -1},
    {"\033[1;5H", LINEDIT_KEY_CTRL_HOME, LINEDIT_KEY_ALT_HOME, -1},
    {"\033[3;3~", LINEDIT_KEY_ALT_DELETE, LINEDIT_KEY_ALT_DELETE, -1},
    {"\033[3;5~", LINEDIT_KEY_CTRL_DELETE, LINEDIT_KEY_ALT_DELETE, -1},
    // ESC ESC before Backspace, an arrow, Home, End or Delete: the Alt form.
    {"\033\033\x7f", LINEDIT_KEY_ALT_BACKSPACE, LINEDIT_KEY_ALT_BACKSPACE, -1},
    {"\033\033\x08", LINEDIT_KEY_ALT_BACKSPACE, LINEDIT_KEY_ALT_BACKSPACE, -1},
    {"\033\033[A", LINEDIT_KEY_ALT_UP, LINEDIT_KEY_ALT_UP, -1},
    {"\033\033[B", LINEDIT_KEY_ALT_DOWN, LINEDIT_KEY_ALT_DOWN, -1},
    {"\033\033[C", LINEDIT_KEY_ALT_RIGHT, LINEDIT_KEY_ALT_RIGHT, -1},
    {"\033\033[D", LINEDIT_KEY_ALT_LEFT, LINEDIT_KEY_ALT_LEFT, -1},
    {"\033\033OD", LINEDIT_KEY_ALT_LEFT, LINEDIT_KEY_ALT_LEFT, -1},
    {"\033\033[1;5C", LINEDIT_KEY_ALT_RIGHT, LINEDIT_KEY_ALT_RIGHT, -1},
    {"\033\033[H", LINEDIT_KEY_ALT_HOME, LINEDIT_KEY_ALT_HOME, -1},
    {"\033\033[1~", LINEDIT_KEY_ALT_HOME, LINEDIT_KEY_ALT_HOME, -1},
    {"\033\033[F", LINEDIT_KEY_ALT_END, LINEDIT_KEY_ALT_END, -1},
    {"\033\033[4~", LINEDIT_KEY_ALT_END, LINEDIT_KEY_ALT_END, -1},
    {"\033\033[3~", LINEDIT_KEY_ALT_DELETE, LINEDIT_KEY_ALT_DELETE, -1},
    // ESC [ d ; m with m other than 3 and 5 names no key; the rest is read on.
    {"\033[1;2A", LINEDIT_KEY_NONE, LINEDIT_KEY_NONE, 'A'},
    // ESC [ d y: the digit as a key of the sequence (F5 = ESC [ 1 5 ~).
    {"\033[15~", LINEDIT_KEY_ESC_DIGIT + 1, LINEDIT_KEY_ESC_DIGIT + 1, '~'},
    {"\033[0x", LINEDIT_KEY_ESC_DIGIT + 0, LINEDIT_KEY_ESC_DIGIT + 0, -1},
    {"\033[6Z", LINEDIT_KEY_ESC_DIGIT + 6, LINEDIT_KEY_ESC_DIGIT + 6, -1},
    {"\033[0~", LINEDIT_KEY_NONE, LINEDIT_KEY_NONE, -1},
    {"\033[Z", LINEDIT_KEY_NONE, LINEDIT_KEY_NONE, -1},
    {"\033[", LINEDIT_KEY_EOF, LINEDIT_KEY_EOF, -1},
    {"a", 'a', 'a', -1},
};

}  // namespace

TEST_F(LineditTest, KeyTable) {
  for (const key_row &r : kRows) {
    term.in = r.bytes;
    term.at = 0;
    // The row before has usually read past its last byte, so the flag is cleared to start this one
    // as fresh input.
    lx_g.eof = false;
    int k = linedit_getkey(linedit_getch());
    EXPECT_EQ(k, r.key) << "bytes " << testing::PrintToString(std::string(r.bytes));
    // End of input is not a key and is not passed to the map, so the mapped value of the
    // unfinished "\033[" row goes unchecked.
    if (k != LINEDIT_KEY_EOF) {
      EXPECT_EQ(linedit_key_map(k), r.mapped) << testing::PrintToString(std::string(r.bytes));
    }
    // Decoding can reach the end of the bytes itself, as the unfinished row does, so the flag is
    // cleared again before the extra read.
    lx_g.eof = false;
    // Reads on from where the decoder stopped: this gives the first byte it left, or -1 if it used
    // the whole sequence.
    int next = linedit_getch();
    EXPECT_EQ(next, r.next) << "byte after " << testing::PrintToString(std::string(r.bytes));
  }
}

TEST_F(LineditTest, RunOfEscapesIsOneKey) {
  // Extra ESC bytes before a key give its Alt form; a long run of them (a
  // paste) is read without growing the stack.
  term.in = std::string(200000, '\033') + "[A";
  term.at = 0;
  // However long the run, it acts as a single Alt prefix, so the "[A" after it gives Alt-Up and
  // not Up.
  EXPECT_EQ(linedit_getkey(linedit_getch()), LINEDIT_KEY_ALT_UP);
  term.in = std::string(3, '\033');
  term.at = 0;
  // With nothing after the ESC bytes there is no key to give an Alt form, so the result is end of
  // input and not an Alt key.
  EXPECT_EQ(linedit_getkey(linedit_getch()), LINEDIT_KEY_EOF);
  // The same holds inside an edit: the first run and "x" are one key, "ab" is typed, and the
  // second run with 127 is Alt-Backspace, which cuts the word and leaves an empty line.
  EXPECT_EQ(line(std::string(1000, '\033') + "x" + "ab" + std::string(50, '\033') + "\x7f"), "");
}

TEST_F(LineditTest, GetchReportsEndOfInput) {
  term.in = "";
  // An empty input must give both signs of the end, the -1 and the flag; the -1 is also what the
  // table uses for "no byte left".
  EXPECT_EQ(linedit_getch(), -1);
  EXPECT_TRUE(linedit_input_ended());
}
