// The keys of the line editor: the key table, the key summary shown by F1 in
// the same order, and the pattern help shown by F1 inside the history search.
#include "liblinedit/linedit_impl.h"

namespace {

// Short names for the last column of the key table, private to this file. perform() in
// linedit_edit.cpp reads that column: a row marked line is dropped when st->search is set, while a
// row marked any runs in both kinds of edit. Ctrl-R and F4 are marked line, so pressing them on
// the pattern line of a history search does not start another search inside it.
constexpr lx_mode any = lx_mode::any, line = lx_mode::line;

}  // namespace

// Keys as linedit_key_map gives them: Backspace is Ctrl-H, the Ctrl forms of
// the motion and cut keys are their Alt forms. Printable keys insert
// themselves; a key found nowhere is ignored.
constexpr lx_key_t lx_keys[] = {
    // Misc
    {ctrl('L'), lx_act_clear_screen, any},
    {LINEDIT_KEY_F1, lx_call<lx_help>, any},
    {ctrl('^'), lx_call<lx_debug_mode>, any},
    {ctrl('Z'), lx_act_stop, any},
    // Move
    {ctrl('A'), lx_act_home, any},
    {LINEDIT_KEY_HOME, lx_act_home, any},
    {ctrl('E'), lx_act_end, any},
    {LINEDIT_KEY_END, lx_act_end, any},
    {ctrl('B'), lx_act_left, any},
    {LINEDIT_KEY_LEFT, lx_act_left, any},
    {ctrl('F'), lx_act_right, any},
    {LINEDIT_KEY_RIGHT, lx_act_right, any},
    {alt('B'), lx_act_word_back, any},
    {alt('b'), lx_act_word_back, any},
    {LINEDIT_KEY_ALT_LEFT, lx_act_word_back, any},
    {alt('F'), lx_act_word_forward, any},
    {alt('f'), lx_act_word_forward, any},
    {LINEDIT_KEY_ALT_RIGHT, lx_act_word_forward, any},
    {LINEDIT_KEY_UP, lx_act_up, any},
    {LINEDIT_KEY_DOWN, lx_act_down, any},
    {LINEDIT_KEY_ALT_UP, lx_act_line_up, any},
    {LINEDIT_KEY_ALT_DOWN, lx_act_line_down, any},
    // Edit
    {ctrl('H'), lx_act_backspace, any},
    {ctrl('D'), lx_act_delete_or_abandon, any},
    {LINEDIT_KEY_DELETE, lx_act_delete, any},
    {alt('U'), lx_act_case_word, any},
    {alt('u'), lx_act_case_word, any},
    {alt('L'), lx_act_case_word, any},
    {alt('l'), lx_act_case_word, any},
    {alt('C'), lx_act_case_word, any},
    {alt('c'), lx_act_case_word, any},
    {alt('\\'), lx_act_delete_blanks, any},
    {ctrl('T'), lx_act_transpose, any},
    {alt('R'), lx_act_empty, any},
    {alt('r'), lx_act_empty, any},
    // Cut&Paste
    {ctrl('K'), lx_act_cut_to_end, any},
    {LINEDIT_KEY_ALT_END, lx_act_cut_to_end, any},
    {ctrl('U'), lx_act_cut_to_start, any},
    {LINEDIT_KEY_ALT_HOME, lx_act_cut_to_start, any},
    {ctrl('X'), lx_act_cut_line, any},
    {LINEDIT_KEY_ALT_BACKSPACE, lx_act_cut_word_left, any},
    {ctrl('_'), lx_act_cut_word_left, any},
    {ctrl('W'), lx_act_cut_to_blank, any},
    {alt('D'), lx_act_cut_word_right, any},
    {alt('d'), lx_act_cut_word_right, any},
    {LINEDIT_KEY_ALT_DELETE, lx_act_cut_word_right, any},
    {ctrl('Y'), lx_act_paste, any},
    {ctrl('V'), lx_act_paste, any},
    {LINEDIT_KEY_INSERT, lx_act_paste, any},
    // Complete
    {ctrl('I'), lx_act_complete, line},
    {alt('='), lx_act_list, line},
    {alt('?'), lx_act_list, line},
    // History (Up and Down are among the move keys)
    {ctrl('P'), lx_call<lx_history_prev>, line},
    {ctrl('N'), lx_call<lx_history_next>, line},
    {alt('<'), lx_call<lx_history_first>, line},
    {LINEDIT_KEY_PGUP, lx_call<lx_history_first>, line},
    {alt('>'), lx_call<lx_history_last>, line},
    {LINEDIT_KEY_PGDN, lx_call<lx_history_last>, line},
    {ctrl('R'), lx_act_search, line},
    {ctrl('S'), lx_act_search, line},
    {LINEDIT_KEY_F4, lx_act_search_line, line},
    {LINEDIT_KEY_F2, lx_call<lx_history_show_key>, line},
    {LINEDIT_KEY_F3, lx_call<lx_history_clear_key>, line},
    // Control (Ctrl-D on an empty line: see Edit)
    {ctrl('J'), lx_act_accept, any},
    {ctrl('M'), lx_act_accept, any},
    {ctrl('G'), lx_act_abandon, any},
    {ctrl('C'), lx_act_exit, any},
};
// The header declares lx_keys without a bound, so other files cannot apply sizeof to it and need
// this count; perform() uses it as the end of its linear search. It has to stand after the table,
// where the array type is complete, and before keys_unique(), which reads it as a compile-time
// constant. The extern declarations in the header give both names external linkage; a const
// defined without them would be visible in this file only.
const int lx_keys_count = sizeof lx_keys / sizeof lx_keys[0];

// Each key has one action.
static constexpr bool keys_unique() {
  // Compares each pair of rows once: j starts behind i, so a row is never compared with itself.
  // What counts is the key code, not its spelling or its mode. ctrl('H') and ctrl('h') both give 8
  // (0x48 & 0x1f and 0x68 & 0x1f), so listing both would be a duplicate, whereas alt('B') and
  // alt('b') are 32 apart and need a row each. Two rows for one key with different modes are a
  // duplicate too. The cost is quadratic in the table size, but the assertion below pays it while
  // compiling.
  for (int i = 0; i < lx_keys_count; i++)
    for (int j = i + 1; j < lx_keys_count; j++)
      if (lx_keys[i].key == lx_keys[j].key) return false;
  // Uniqueness matters because perform() stops at the first row whose key matches, even when that
  // row's mode keeps it from acting. A second row for the same key could therefore never run.
  return true;
}
// A repeated key stops the build here instead of leaving a dead row. This works only while lx_keys
// is constexpr, since its elements must be readable at compile time. The check does not look at
// ranges: a row for a code from 32 to 126 would compile but never be reached, because perform()
// inserts those characters before it searches the table.
static_assert(keys_unique(), "a key appears twice in the key table");

const char *const lx_main_help[] = {
    " Misc Commands",
    "+--------------------------+--------------------------------------------------+",
    "| Ctrl-L                   | Clear the screen and show the line again         |",
    "| F1                       | Show this help                                   |",
    "| Ctrl-^                   | Keyboard debug mode, Ctrl-C leaves it            |",
    "| Ctrl-Z                   | Stop the program, show the line when it goes on  |",
    "| Other keys               | Ignored                                          |",
    "+--------------------------+--------------------------------------------------+",
    " Move Commands",
    "+--------------------------+--------------------------------------------------+",
    "| Ctrl-A, Home             | Move to the start of the line                    |",
    "| Ctrl-E, End              | Move to the end of the line                      |",
    "| Ctrl-B, Left             | Move back one character                          |",
    "| Ctrl-F, Right            | Move forward one character                       |",
    "| Alt-B, Alt-Left          | Move back one word                               |",
    "| Ctrl-Left                | Move back one word                               |",
    "| Alt-F, Alt-Right         | Move forward one word                            |",
    "| Ctrl-Right               | Move forward one word                            |",
    "| Up                       | Move up one screen line of a long line           |",
    "| Down                     | Move down one screen line of a long line         |",
    "| Alt-Up, Ctrl-Up          | Move up one screen line only                     |",
    "| Alt-Down, Ctrl-Down      | Move down one screen line only                   |",
    "+--------------------------+--------------------------------------------------+",
    " Edit Commands",
    "+--------------------------+--------------------------------------------------+",
    "| Ctrl-H, Backspace        | Delete the character before the cursor           |",
    "| Ctrl-D, Delete           | Delete the character under the cursor            |",
    "| Alt-U                    | Uppercase the current or following word          |",
    "| Alt-L                    | Lowercase the current or following word          |",
    "| Alt-C                    | Capitalize the current or following word         |",
    "| Alt-\\                    | Delete the blanks around the cursor              |",
    "| Ctrl-T                   | Transpose characters                             |",
    "| Alt-R                    | Empty the line (nothing is cut)                  |",
    "+--------------------------+--------------------------------------------------+",
    " Cut&Paste Commands",
    "+--------------------------+--------------------------------------------------+",
    "| Ctrl-K                   | Cut from the cursor to the end of the line       |",
    "| Alt-End, Ctrl-End        | Cut from the cursor to the end of the line       |",
    "| Ctrl-U                   | Cut from the start of the line to the cursor     |",
    "| Alt-Home, Ctrl-Home      | Cut from the start of the line to the cursor     |",
    "| Ctrl-X                   | Cut the whole line                               |",
    "| Alt-Backspace, Ctrl-_    | Cut the word left of the cursor                  |",
    "| Ctrl-W                   | Cut left of the cursor to the previous blank     |",
    "| Alt-D, Alt-Del, Ctrl-Del | Cut the word following the cursor                |",
    "| Ctrl-Y, Ctrl-V, Insert   | Paste the last cut text                          |",
    "+--------------------------+--------------------------------------------------+",
    " Complete Commands",
    "+--------------------------+--------------------------------------------------+",
    "| Tab                      | Complete the command or argument                 |",
    "| Alt-=, Alt-?             | List the possible completions                    |",
    "+--------------------------+--------------------------------------------------+",
    " History Commands",
    "+--------------------------+--------------------------------------------------+",
    "| Ctrl-P                   | Previous history line                            |",
    "| Ctrl-N                   | Next history line                                |",
    "| Up                       | Previous history line on the first screen line   |",
    "| Down                     | Next history line on the last screen line        |",
    "| Alt-<, PgUp              | First history line                               |",
    "| Alt->, PgDn              | Back to the line being edited                    |",
    "| Ctrl-R, Ctrl-S           | Search the history with patterns                 |",
    "| F4                       | Search the history with the line as patterns     |",
    "| F2                       | Show the history                                 |",
    "| F3                       | Clear the history after confirmation             |",
    "+--------------------------+--------------------------------------------------+",
    " Control Commands",
    "+--------------------------+--------------------------------------------------+",
    "| Enter, Ctrl-J, Ctrl-M    | Accept the line                                  |",
    "| Ctrl-D (empty line)      | Abandon the line                                 |",
    "| Ctrl-G                   | Abandon the line                                 |",
    "| Ctrl-C                   | Exit the program at once (status 1)              |",
    "+--------------------------+--------------------------------------------------+",
    "Note: an Alt key can also be typed as ESC followed by the key (ESC f = Alt-F);",
    "      ESC ESC followed by Backspace, an arrow, Home, End or Delete is its Alt",
    "      form, and the Alt and Ctrl forms of a key do the same.",
    "Multi-line editing: a line wider than the screen wraps onto more screen lines;",
    "      Up and Down move between them and reach the history from the first and",
    "      the last; Alt-Up and Alt-Down (Ctrl-Up, Ctrl-Down) only move.",
};
// Counts pointers, so it is the number of strings and follows the array when lines are added. A
// forgotten comma between two strings still compiles: the literals are joined into one long line
// and the count drops by one.
const int lx_main_help_lines = sizeof lx_main_help / sizeof lx_main_help[0];

// Describes the syntax that split_patterns() and linedit_match_patterns() implement, so it must
// change along with them. A line has to satisfy every pattern, and both sides are lower-cased
// first. The patterns "select from" where -"order by" -limit are split into four: select from,
// where, -order by and -limit. "SELECT FROM t WHERE a=1" passes, since it contains the first two
// and neither excluded text; with " LIMIT 5" appended it is rejected by the last one. Patterns
// match anywhere in the line, also inside a word, and those after the sixteenth are ignored.
const char *const lx_search_help[] = {
    "Patterns are separated by ' ', patter match is case insensitive:",
    "  (Hint: use Ctrl-Y/Ctrl-V/Insert to paste last paterns)",
    "    select:   choose line including 'select'",
    "    -select:  choose line excluding 'select'",
    "    \"select from\":  choose line including \"select from\"",
    "    -\"select from\": choose line excluding \"select from\"",
    "Example:",
    "    \"select from\" where -\"order by\" -limit:  ",
    "         choose line including \"select from\" and 'where'",
    "         and excluding \"order by\" or 'limit'",
};
// Kept next to the array for the same reason as the other counts: the header shows the array
// without its size, so code elsewhere depends on this number to know where the text ends. There is
// no null entry at the end to stop at.
const int lx_search_help_lines = sizeof lx_search_help / sizeof lx_search_help[0];
