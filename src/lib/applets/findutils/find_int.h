// Private pieces of the find applet: the compiled expression (groups of
// action records), one path of the walk, the run variables and the output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <regex.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// One path as the walk hands it to the expression. The path is the text
// printed and matched; name is the same file relative to dir_fd (the
// parent's open directory, or the working directory for a start path), so
// every look at the file itself goes through the parent's descriptor.
struct find_entry {
  const char *path;
  size_t path_len;
  const char *name;
  const char *base;  // last component as -name sees it
  int dir_fd;
  int depth;
  bool follow;     // links at this path are followed
  bool have_stat;  // st is whole; otherwise only its type bits are known
  struct stat st;
};

struct find_action;
struct find_expr;
using find_test_fn = bool (*)(const find_action &a, find_entry &e);

// A compiled regular expression, freed with its record.
struct find_regex {
  regex_t re;
  bool ok = false;
  ~find_regex() {
    if (ok) regfree(&re);
  }
};

// An action record: the test, the invert flag, then the test's own data.
struct find_action {
  find_test_fn test = nullptr;
  bool invert = false;
  std::string text;  // the pattern of -name, -path and their folding forms
  std::unique_ptr<find_regex> re;
  char letter = 0;   // m, a or c of a time test; the type letter of -type
  char sign = 0;     // '+', '-' or a digit
  uint64_t n = 0;    // the number: bytes, units, links, inode; fnmatch flags
  uint32_t unit = 0; // seconds per unit of a time test
  int64_t when = 0;  // -newer: the reference's modification time
  dev_t dev = 0;     // -samefile
  ino_t ino = 0;
  std::unique_ptr<find_expr> sub;  // ( ... )
};

// Groups joined by "or", each a list of actions joined by "and".
struct find_expr {
  std::vector<std::vector<find_action>> groups;
};

// The output: whole lines into one buffer, passed to the standard output in
// large writes (after every line when that is a line-buffered terminal).
class find_out {
 public:
  find_out();
  void put(const char *s, size_t n, char end);
  void flush();

 private:
  static constexpr size_t kSize = 64 * 1024;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  bool lines_ = false;
};

// The run variables, kept in the applets' per-run scratch area.
struct find_run {
  int min_depth;
  int max_depth;
  find_expr *expr;
  int need_print;
  uint32_t walk_flags;
  int status;
  bool need_stat;  // some test reads more of a file than its type
  bool quit;       // -quit was reached: the walk stops
  bool prune;      // -prune was reached for the current path
  time_t now;      // the time tests' "now", taken once at start
  find_out *out;
};
find_run &find_g();

// Compiles words[0..end) (null-terminated when end is null).
std::unique_ptr<find_expr> find_parse(char **words, char **end);
// Bit 0: the expression is true; bit 1: do not descend (-prune).
enum : int { FIND_TRUE = 1, FIND_PRUNE = 2 };
int find_exec(const find_expr &expr, find_entry &e);

// The tests and actions of the keyword list.
bool find_test_print(const find_action &a, find_entry &e);
bool find_test_print0(const find_action &a, find_entry &e);
bool find_test_prune(const find_action &a, find_entry &e);
bool find_test_quit(const find_action &a, find_entry &e);
bool find_test_delete(const find_action &a, find_entry &e);
bool find_test_empty(const find_action &a, find_entry &e);
bool find_test_executable(const find_action &a, find_entry &e);
bool find_test_paren(const find_action &a, find_entry &e);
bool find_test_name(const find_action &a, find_entry &e);
bool find_test_path(const find_action &a, find_entry &e);
bool find_test_regex(const find_action &a, find_entry &e);
bool find_test_type(const find_action &a, find_entry &e);
bool find_test_time(const find_action &a, find_entry &e);
bool find_test_newer(const find_action &a, find_entry &e);
bool find_test_inum(const find_action &a, find_entry &e);
bool find_test_samefile(const find_action &a, find_entry &e);
bool find_test_size(const find_action &a, find_entry &e);
bool find_test_links(const find_action &a, find_entry &e);

// Walks one start path, giving every path to find_visit; 1 when every path
// could be examined and read, else 0 (reported).
int find_walk(const char *start);
// The walk's action: 1 go on, 2 do not descend into this directory.
int find_visit(find_entry &e);
// Reports a path that could not be examined (errno's text) and marks the
// run failed.
void find_report(const char *path);
