// Compiling find's expression: each word looked up in the keyword list,
// actions gathered into groups joined by -o, "( ... )" compiled on its own.
#include <cstring>
#include <fnmatch.h>
#include <sys/stat.h>

#include "applets/findutils/find_int.h"
#include "applets/libbb/bb_num.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/bb_sys.h"
#include "applets/libbb/libbb.h"

namespace {

// The keyword list in its order; every word from -name on takes an argument.
enum word : int {
  // The values are indexes into kWords, so a new word must go to the same place in both lists. The
  // parser also tests ranges: from W_NAME on a word takes an argument, and the time words up to
  // W_CTIME count days.
  W_FOLLOW, W_DEPTH, W_AND, W_OR, W_NOT, W_PRINT, W_PRINT0, W_PRUNE, W_QUIT, W_DELETE, W_EMPTY, W_EXECUTABLE,
  W_OPEN, W_NAME, W_INAME, W_PATH, W_IPATH, W_REGEX, W_TYPE, W_MTIME, W_ATIME, W_CTIME, W_MMIN, W_AMIN, W_CMIN,
  W_NEWER, W_INUM, W_SAMEFILE, W_SIZE, W_LINKS, W_MINDEPTH, W_MAXDEPTH,
};
constexpr const char *kWords[] = {
    "-follow", "-depth", "-a", "-o", "!", "-print", "-print0", "-prune", "-quit", "-delete", "-empty", "-executable",
    "(", "-name", "-iname", "-path", "-ipath", "-regex", "-type", "-mtime", "-atime", "-ctime", "-mmin", "-amin",
    "-cmin", "-newer", "-inum", "-samefile", "-size", "-links", "-mindepth", "-maxdepth", nullptr,
};
// The 2 stands for the step from last index to count and for the closing nullptr. This catches a
// missing word, not two swapped ones.
static_assert(sizeof kWords / sizeof kWords[0] == W_MAXDEPTH + 2);

// -size units: bytes, two-byte words, 512-byte blocks (also with no
// suffix) and kilobytes; N times the unit must fit 64 bits.
constexpr bb_suffix_t kSizeUnits[] = {{"c", 1}, {"w", 2}, {"b", 512}, {"k", 1024}, {"", 512}, {"", 0}};

// A leading "+" or "-" becomes the sign character; else the first digit is.
const char *take_sign(const char *arg, char *sign) {
  *sign = arg[0];
  // "+5" gives '+' and "5"; "5" gives '5' as the sign, which the tests take as "exactly" because
  // they look only for '+' and '-'.
  return (arg[0] == '+' || arg[0] == '-') ? arg + 1 : arg;
}

mode_t type_of_letter(const char *arg) {
  static constexpr struct {
    char letter;
    mode_t type;
  } kTypes[] = {{'b', S_IFBLK}, {'c', S_IFCHR}, {'d', S_IFDIR}, {'f', S_IFREG},
                {'l', S_IFLNK}, {'p', S_IFIFO}, {'s', S_IFSOCK}};
  // Just one letter is accepted: an empty argument or "fd" goes to the error below.
  if (arg[0] != '\0' && arg[1] == '\0')
    for (auto &t : kTypes)
      if (t.letter == arg[0]) return t.type;
  bb_error_msg_and_die("unknown argument to -type: %s", arg);
}

void stat_reference(const char *path, bool follow, struct stat *st) {
  if ((follow ? stat(path, st) : lstat(path, st)) != 0) bb_perror_msg_and_die("can't stat '%s'", path);
}

// The word after an opening "(" that closes it, counting nesting.
char **matching_close(char **w, char **end) {
  // Starts at 1 for the "(" that w points to, which the loop skips. "( ( -print ) -quit )" counts
  // 2, 1, 0 and returns the last word.
  int depth = 1;
  for (w++; w != end && *w; w++) {
    if (strcmp(*w, "(") == 0) depth++;
    if (strcmp(*w, ")") == 0 && --depth == 0) return w;
  }
  bb_simple_error_msg_and_die("unpaired '('");
}

}  // namespace

// Compiles the words from w up to, not including, end. Tests become actions of the returned
// expression, while options such as -depth change the shared find_run, even from inside
// parentheses.
std::unique_ptr<find_expr> find_parse(char **w, char **end) {
  find_run &g = find_g();
  auto expr = std::make_unique<find_expr>();
  expr->groups.emplace_back();
  bool invert = false;
  for (; w != end && *w; w++) {
    const char *word = *w;
    int k = bb_index_in_str_array(kWords, word);
    const char *arg = nullptr;
    if (k >= W_NAME) {
      // In a nested call end is the closing parenthesis, so "( -name )" fails here instead of
      // taking ")" as the pattern.
      if (w + 1 == end || w[1] == nullptr) bb_error_msg_and_die("%s requires an argument", word);
      arg = *++w;
    }
    find_action a;
    struct stat st;
    switch (k) {
      case W_FOLLOW:
        g.walk_flags |= BB_ACTION_FOLLOWLINKS | BB_ACTION_DANGLING_OK;
        continue;
      case W_DEPTH:
        g.walk_flags |= BB_ACTION_DEPTHFIRST;
        continue;
      case W_AND:
        continue;
      case W_OR:
        // "A -o B C" gives the groups {A} and {B, C}; eval tries the second only when the first is
        // false.
        expr->groups.emplace_back();
        continue;
      case W_NOT:
        invert = !invert;
        // The continue keeps the flag for the next word that makes an action; a second "!" cancels
        // the first.
        continue;
      case W_MINDEPTH:
        g.min_depth = bb_xnum_nonneg_int(arg);
        continue;
      case W_MAXDEPTH:
        g.max_depth = bb_xnum_nonneg_int(arg);
        continue;
      case W_PRINT:
        g.need_print = 0;
        a.test = find_test_print;
        break;
      case W_PRINT0:
        g.need_print = 0;
        a.test = find_test_print0;
        break;
      case W_PRUNE:
        a.test = find_test_prune;
        break;
      case W_QUIT:
        a.test = find_test_quit;
        break;
      case W_DELETE:
        // Entries must go before their directory, since a directory can be removed only when
        // empty.
        g.walk_flags |= BB_ACTION_DEPTHFIRST;
        g.need_print = 0;
        a.test = find_test_delete;
        break;
      case W_EMPTY:
        // Without this the walk may fill in only the file type, and the size would read as 0.
        g.need_stat = true;
        a.test = find_test_empty;
        break;
      case W_EXECUTABLE:
        a.test = find_test_executable;
        break;
      case W_OPEN: {
        char **close = matching_close(w, end);
        a.sub = find_parse(w + 1, close);
        a.test = find_test_paren;
        // The loop's own step then moves past the closing parenthesis.
        w = close;
        break;
      }
      case W_NAME:
      case W_INAME:
      case W_PATH:
      case W_IPATH:
        a.text = arg;
        a.n = (k == W_INAME || k == W_IPATH) ? FNM_CASEFOLD : 0;
        a.test = (k == W_NAME || k == W_INAME) ? find_test_name : find_test_path;
        break;
      case W_REGEX:
        a.re = std::make_unique<find_regex>();
        // No REG_NOSUB here: the test needs the match offsets to see that the whole path matched.
        bb_xregcomp(&a.re->re, arg, 0);
        a.re->ok = true;
        a.test = find_test_regex;
        break;
      case W_TYPE:
        a.n = type_of_letter(arg);
        a.test = find_test_type;
        break;
      case W_MTIME:
      case W_ATIME:
      case W_CTIME:
      case W_MMIN:
      case W_AMIN:
      case W_CMIN:
        g.need_stat = true;
        a.letter = word[1];
        // With unit 86400, "-mtime 1" selects ages from 86400 to 172799 seconds and "+1" those
        // from 172800 on.
        a.unit = k <= W_CTIME ? 86400 : 60;
        a.n = bb_xatou(take_sign(arg, &a.sign));
        a.test = find_test_time;
        break;
      case W_NEWER:
        g.need_stat = true;
        stat_reference(arg, true, &st);
        a.when = st.st_mtim.tv_sec;
        a.test = find_test_newer;
        break;
      case W_INUM:
        g.need_stat = true;
        a.n = bb_xatoull(take_sign(arg, &a.sign));
        a.test = find_test_inum;
        break;
      case W_SAMEFILE:
        g.need_stat = true;
        // The file is examined at once, so only a -follow placed before this word counts.
        stat_reference(arg, g.walk_flags & (BB_ACTION_FOLLOWLINKS | BB_ACTION_FOLLOWLINKS_L0), &st);
        a.dev = st.st_dev;
        a.ino = st.st_ino;
        a.test = find_test_samefile;
        break;
      case W_SIZE:
        g.need_stat = true;
        // The count becomes bytes here: "+2k" is stored as '+' and 2048 and selects files of 2049
        // bytes or more.
        a.n = bb_xatoull_range_sfx(take_sign(arg, &a.sign), 0, ~0ull, kSizeUnits);
        a.test = find_test_size;
        break;
      case W_LINKS:
        g.need_stat = true;
        a.n = bb_xatou(take_sign(arg, &a.sign));
        a.test = find_test_links;
        break;
      default:
        // A ")" without its "(" also ends up here, as it is not in kWords.
        bb_error_msg("unrecognized: %s", word);
        bb_show_usage();
    }
    // A parenthesised part is one action, so "!" before it negates its whole result.
    a.invert = invert;
    invert = false;
    expr->groups.back().push_back(std::move(a));
  }
  return expr;
}
