// System helpers: directory creation with parents and modes, the
// configuration tokenizer's rules, recursive walks, the terminal size, the
// environment and UUIDs.
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_sys.h"
#include "bb_fixture.h"
#include "libpal/os/posix/os_stat.h"
#include "tmpdir.h"

namespace {

// Drives the system helpers against real files, child processes and environment variables, then
// compares results, modes and exact messages. Calls that can print or quit run inside RunApplet,
// whose name leads the error messages, while an FdCapture made beforehand collects the output.
// ParseAll turns the tokenizer's read loop into a list of lines, and the walk callbacks append to
// the shared g_seen, which has to be cleared before each walk. ModeOf follows links and keeps the
// set-id and sticky bits along with the permissions; it gives -1 when the path cannot be examined.
int ModeOf(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

TEST(MakeDirectory, PlainParentsAndModes) {
  TmpDir d;
  FdCapture out(1);
  FdCapture err(2);
  std::string deep = d / "a/b/c";
  int r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0;
  RunApplet("mkdir", {}, [&](int, char **) {
    // The order of these calls matters: the first needs the parents to be missing, the second
    // creates them, and the next two need the directory to be there already. Results leave the run
    // through r1 to r5 and are checked after it.
    r1 = bb_make_directory(deep.c_str(), -1, 0);  // parents missing
    r2 = bb_make_directory(deep.c_str(), 0700, BB_MKDIR_PARENTS | BB_MKDIR_VERBOSE);
    r3 = bb_make_directory(deep.c_str(), -1, BB_MKDIR_PARENTS);  // exists: fine with parents
    r4 = bb_make_directory(deep.c_str(), -1, 0);                 // exists: an error without
    // The current directory counts as made even without the parents flag, unlike the existing
    // directory one line above.
    r5 = bb_make_directory(".", -1, 0);
    return 0;
  });
  EXPECT_EQ(r1, -1);
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(r3, 0);
  EXPECT_EQ(r4, -1);
  EXPECT_EQ(r5, 0);
  EXPECT_EQ(ModeOf(deep), 0700);
  // One line is printed for each directory created, the outermost first. The other calls create
  // nothing and add nothing here.
  EXPECT_EQ(out.Text(), "created directory: '" + (d / "a") + "'\ncreated directory: '" + (d / "a/b") +
                            "'\ncreated directory: '" + deep + "'\n");
  std::string e = err.Text();
  EXPECT_NE(e.find("mkdir: can't create directory '" + deep + "': No such file or directory\n"), std::string::npos);
  EXPECT_NE(e.find("mkdir: can't create directory '" + deep + "': File exists\n"), std::string::npos);
}

TEST(MakeDirectory, IntermediatesStayUsableUnderStrictUmask) {
  TmpDir d;
  // This mask strips every permission from new directories. Unless the helper gives the owner
  // write and search rights on x and x/y, an ordinary user could not create the next level inside
  // them.
  mode_t old = umask(0777);
  std::string deep = d / "x/y/z";
  int r = 0;
  RunApplet("mkdir", {}, [&](int, char **) {
    r = bb_make_directory(deep.c_str(), 0755, BB_MKDIR_PARENTS);
    return 0;
  });
  // The mask belongs to the whole process, so it is restored before any check and before TmpDir
  // cleans up.
  umask(old);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ModeOf(d / "x") & 0300, 0300);
  // The explicit mode reaches the last directory in full, untouched by the mask.
  EXPECT_EQ(ModeOf(deep), 0755);
  EXPECT_EQ(umask(old), old);  // put back
}

// For a continued line the number is that of its last physical line, as the parser's counter is
// read after the whole line is in.
struct ParsedLine {
  int line;
  std::vector<std::string> tokens;
};

// Reads a configuration to its end and returns each accepted line; the messages and the exit
// status are handed over only when asked for. The lines are collected outside the run, so those
// read before an early exit are still returned.
std::vector<ParsedLine> ParseAll(const std::string &path, uint32_t spec, const char *delims, std::string *errors = nullptr,
                                 int *status = nullptr) {
  std::vector<ParsedLine> out;
  FdCapture err(2);
  int st = RunApplet("crond", {}, [&](int, char **) {
    bb_parser_t *p = bb_config_open(path.c_str());
    EXPECT_NE(p, nullptr);
    // The low byte of spec is the largest number of tokens per line, and it must not exceed these
    // eight slots.
    char *tok[8];
    for (int n; (n = bb_config_read(p, tok, spec, delims)) > 0;) {
      ParsedLine l{p->lineno, {}};
      // Tokens are copied, so the result stays usable after the parser is closed.
      for (int i = 0; i < n; i++) l.tokens.emplace_back(tok[i]);
      // Slots beyond the tokens found have to be null, which lets a caller test an optional field
      // without knowing n.
      for (int i = n; i < (int)(spec & 0xff); i++) EXPECT_EQ(tok[i], nullptr);
      out.push_back(l);
    }
    bb_config_close(p);
    return 0;
  });
  if (errors) *errors = err.Text();
  if (status) *status = st;
  return out;
}

TEST(ConfigParser, NormalRules) {
  TmpDir d;
  std::string p = d.Write("tab",
                          "# comment line\n"
                          "\n"
                          "   leading   blanks  here\n"
                          "a b c d e f\n"
                          "cont\\\n"
                          "inued x\n"
                          "end x # trailing comment\n"
                          "single\n");
  std::string errors;
  // At least two and at most three tokens. The delimiter text starts with the comment character,
  // and the separators, blank and tab, follow it.
  auto lines = ParseAll(p, bb_parse_spec(2, 3, BB_PARSE_NORMAL), "# \t", &errors);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].tokens, (std::vector<std::string>{"leading", "blanks", "here"}));
  EXPECT_EQ(lines[0].line, 3);
  EXPECT_EQ(lines[1].tokens, (std::vector<std::string>{"a", "b", "c d e f"}));  // greedy last token
  EXPECT_EQ(lines[2].tokens, (std::vector<std::string>{"continued", "x"}));
  EXPECT_EQ(lines[2].line, 6);  // physical lines are counted
  EXPECT_EQ(lines[3].tokens, (std::vector<std::string>{"end", "x"}));  // the comment ended the line
  // A short line is reported and skipped without ending the run: "single" is missing from the four
  // results.
  EXPECT_EQ(errors, "crond: bad line 8: 1 tokens found, 2 needed\n");
}

TEST(ConfigParser, WithoutCollapseEmptyTokensCount) {
  TmpDir d;
  std::string p = d.Write("t", "a::b\n");
  // With no flags set, the two colons in "a::b" enclose an empty token instead of counting as one
  // separator.
  auto lines = ParseAll(p, bb_parse_spec(0, 4, 0), "#:");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tokens, (std::vector<std::string>{"a", "", "b"}));
}

TEST(ConfigParser, MinDieAndAltComment) {
  TmpDir d;
  std::string p = d.Write("t", "; alt comment\nx\n");
  int status = 0;
  std::string errors;
  auto lines = ParseAll(p, bb_parse_spec(2, 2, BB_PARSE_NORMAL | BB_PARSE_ALT_COMMENTS | BB_PARSE_MIN_DIE), ";# ",
                        &errors, &status);
  // The die flag turns the report of a short line into the end of the run with status 1. The line
  // starting with ';' is skipped as a comment but still counts, so the bad line is number 2.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errors, "crond: bad line 2: 1 tokens found, 2 needed\n");
}

TEST(ConfigParser, MissingFileIsReported) {
  FdCapture err(2);
  RunApplet("t", {}, [](int, char **) {
    EXPECT_EQ(bb_config_open("/nonexistent-dir/cfg"), nullptr);
    return 0;
  });
  EXPECT_EQ(err.Text(), "t: /nonexistent-dir/cfg: No such file or directory\n");
}

// Collects the paths each action saw, in order.
std::vector<std::string> g_seen;
// The f or d prefix tells which callback ran and the number after @ gives the depth, so one flat
// list shows kind, path and level together.
int SeeFile(bb_recursive_state_t *st, const char *path, const os_stat_t *) {
  g_seen.push_back(std::string("f:") + path + "@" + std::to_string(st->depth));
  return 1;
}
int SeeDir(bb_recursive_state_t *st, const char *path, const os_stat_t *) {
  g_seen.push_back(std::string("d:") + path + "@" + std::to_string(st->depth));
  return 1;
}
int SkipDir(bb_recursive_state_t *, const char *path, const os_stat_t *) {
  g_seen.push_back(std::string("d:") + path);
  return 2;
}

TEST(RecursiveAction, OrderAndFlags) {
  TmpDir d;
  mkdir((d / "sub").c_str(), 0755);
  d.Write("sub/f1", "1");
  d.Write("top", "2");
  symlink("nowhere", (d / "dangling").c_str());
  // Clears g_seen, walks the directory and returns the walk's own result; any messages are
  // swallowed by the capture.
  auto walk = [&](uint32_t flags, bb_action_fn dir) {
    g_seen.clear();
    int r = 0;
    FdCapture err(2);
    RunApplet("find", {}, [&](int, char **) {
      r = bb_recursive_action(d.path().c_str(), flags, SeeFile, dir, nullptr);
      return 0;
    });
    // Directory entries arrive in whatever order the file system has them, so they are sorted. The
    // first entry stays in front because it is the starting directory, visited before its
    // contents. At least one entry must exist for begin() + 1 to be valid.
    std::sort(g_seen.begin() + 1, g_seen.end());
    return r;
  };
  EXPECT_EQ(walk(BB_ACTION_RECURSE, SeeDir), 1);
  EXPECT_EQ(g_seen.front(), "d:" + d.path() + "@0");
  std::set<std::string> got(g_seen.begin(), g_seen.end());
  EXPECT_TRUE(got.count("f:" + (d / "sub/f1") + "@2"));
  EXPECT_TRUE(got.count("d:" + (d / "sub") + "@1"));
  EXPECT_TRUE(got.count("f:" + (d / "dangling") + "@1"));  // lstat: the link itself
  EXPECT_EQ(walk(0, SeeDir), 1);
  EXPECT_EQ(g_seen.size(), 1u);  // no recursion: the directory action alone
  EXPECT_EQ(walk(BB_ACTION_RECURSE, SkipDir), 1);
  EXPECT_EQ(g_seen.size(), 1u);  // 2 skips the contents
  // Following links: the dangling one cannot be examined...
  EXPECT_EQ(walk(BB_ACTION_RECURSE | BB_ACTION_FOLLOWLINKS | BB_ACTION_QUIET, SeeDir), 0);
  // ...unless a link to nothing counts as a file.
  EXPECT_EQ(walk(BB_ACTION_RECURSE | BB_ACTION_FOLLOWLINKS | BB_ACTION_DANGLING_OK, SeeDir), 1);
}

TEST(RecursiveAction, DepthFirstVisitsDirectoryLast) {
  TmpDir d;
  mkdir((d / "s").c_str(), 0755);
  d.Write("s/f", "x");
  g_seen.clear();
  RunApplet("find", {}, [&](int, char **) {
    bb_recursive_action((d / "s").c_str(), BB_ACTION_RECURSE | BB_ACTION_DEPTHFIRST, SeeFile, SeeDir, nullptr);
    return 0;
  });
  // The contents come first at depth 1 and the directory last at depth 0. A single file leaves
  // only one possible order, so nothing is sorted here.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"f:" + (d / "s/f") + "@1", "d:" + (d / "s") + "@0"}));
}

TEST(RecursiveAction, MissingPathReported) {
  FdCapture err(2);
  // Starts at 1, so the 0 checked below must come from the walk.
  int r = 1;
  RunApplet("find", {}, [&](int, char **) {
    r = bb_recursive_action("/nonexistent-path", 0, nullptr, nullptr, nullptr);
    return 0;
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(err.Text(), "find: /nonexistent-path: No such file or directory\n");
}

TEST(Terminal, SizeFromEnvironmentAndLimits) {
  struct row {
    const char *cols, *lines;
    unsigned w, h;
  } rows[] = {{"120", "40", 120, 40}, {"1", "30000", 80, 24}, {"29999", "2", 29999, 2}};
  for (auto &r : rows) {
    setenv("COLUMNS", r.cols, 1);
    setenv("LINES", r.lines, 1);
    unsigned w = 0, h = 0;
    // No terminal can be asked through descriptor -1, so the size has to come from the variables
    // or the defaults.
    bb_terminal_size(-1, &w, &h);
    EXPECT_EQ(w, r.w) << r.cols;
    EXPECT_EQ(h, r.h) << r.lines;
  }
  unsetenv("COLUMNS");
  unsetenv("LINES");
  setenv("TERM", "dumb", 1);
  EXPECT_TRUE(bb_is_TERM_dumb());
  setenv("TERM", "dumber", 1);
  EXPECT_FALSE(bb_is_TERM_dumb());
}

TEST(Environment, SetAndUnset) {
  RunApplet("crond", {}, [](int, char **) {
    bb_xsetenv("QX_BB_T", "1");
    EXPECT_STREQ(getenv("QX_BB_T"), "1");
    // Only the part before '=' names the variable, so a whole NAME=value text can be passed.
    bb_unsetenv("QX_BB_T=whatever");
    EXPECT_EQ(getenv("QX_BB_T"), nullptr);
    return 0;
  });
}

TEST(Uuid, VersionAndVariantBits) {
  uint8_t a[16], b[16];
  bb_generate_uuid(a);
  bb_generate_uuid(b);
  // The high half of byte 6 holds version 4, and the top two bits of byte 8 hold the variant,
  // binary 10. The remaining bits are random, so two results practically never match.
  EXPECT_EQ(a[6] & 0xf0, 0x40);
  EXPECT_EQ(a[8] & 0xc0, 0x80);
  EXPECT_NE(memcmp(a, b, 16), 0);
}

TEST(Processes, SpawnAndWait) {
  std::string w[] = {"sh", "-c", "exit 3"};
  char *argv[] = {w[0].data(), w[1].data(), w[2].data(), nullptr};
  EXPECT_EQ(bb_wait4pid(bb_spawn(argv)), 3);
  std::string k[] = {"sh", "-c", "kill -9 $$"};
  char *kargv[] = {k[0].data(), k[1].data(), k[2].data(), nullptr};
  // A death by signal is reported as 0x180 plus the signal number, here 393, which cannot be
  // mistaken for an exit code of at most 255.
  EXPECT_EQ(bb_wait4pid(bb_spawn(kargv)), 9 + 0x180);
  std::string m[] = {"/nonexistent/program"};
  char *margv[] = {m[0].data(), nullptr};
  // A program that cannot be started looks like a child that exited with 127, the shell's
  // convention.
  EXPECT_EQ(bb_wait4pid(bb_spawn(margv)), 127);
}

}  // namespace
