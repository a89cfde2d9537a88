// Text helpers: path joining and last components, lookups in arrays and
// lists, skipping, bounded copies, number texts, hexadecimal and escapes.
#include <cerrno>
#include <cstring>
#include <string>

#include "applets/libbb/bb_str.h"
#include "bb_fixture.h"
#include "tmpdir.h"

namespace {

// Runs f inside an applet run, so arena texts have an arena.
void InRun(std::function<void()> f) {
  // The name given here leads the messages printed during the run, which is why the Links test
  // expects its warning to start with "t: ". The status of the run is dropped, so f has to report
  // failures through its own expectations.
  RunApplet("t", {}, [&](int, char **) {
    f();
    return 0;
  });
}

TEST(BbStr, ConcatPathFile) {
  InRun([] {
    // Slashes at the start of the name are dropped and one is added only when the path does not
    // already end in one: "a" and "//b" give "a/b", while "a//" keeps both of its slashes. An
    // empty or null path gives "/x", not "x".
    struct row {
      const char *path, *name, *want;
    } rows[] = {{"a", "b", "a/b"},   {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a", "//b", "a/b"},
                {"/", "etc", "/etc"}, {"", "x", "/x"},   {nullptr, "x", "/x"}, {"a//", "b", "a//b"}};
    for (auto &r : rows) EXPECT_STREQ(bb_concat_path_file(r.path, r.name), r.want) << r.want;
    // The two directory entries that point back at a directory or its parent give null instead of
    // a path. Only the exact names count: "..." is an ordinary name and is joined.
    EXPECT_EQ(bb_concat_subpath_file("a", "."), nullptr);
    EXPECT_EQ(bb_concat_subpath_file("a", ".."), nullptr);
    EXPECT_STREQ(bb_concat_subpath_file("a", "..."), "a/...");
  });
}

TEST(BbStr, LastComponents) {
  // The two functions differ when the path ends in a slash: for "/a/b/" the plain one returns the
  // empty text after the last slash, the stripping one returns "b". A lone "/" is its own last
  // component for both.
  struct row {
    const char *path, *last, *stripped;
  } rows[] = {{"/", "/", "/"},           {"a", "a", "a"},     {"a/b", "b", "b"},   {"/a/b/", "", "b"},
              {"//", "", "/"},           {"a/b//", "", "b"},  {"", "", ""},        {"/usr", "usr", "usr"}};
  for (auto &r : rows) {
    EXPECT_STREQ(bb_last_component(r.path), r.last) << r.path;
    // The stripping function takes a writable text, so each row works on a copy and r.path stays
    // whole for the failure message.
    std::string copy = r.path;
    EXPECT_STREQ(bb_last_component_strip(copy.data()), r.stripped) << r.path;
  }
  EXPECT_STREQ(bb_basename("/a/b"), "b");
  EXPECT_STREQ(bb_basename("b"), "b");
  EXPECT_STREQ(bb_skip_dev_prefix("/dev/tty1"), "tty1");
  // The prefix counts only with its closing slash, so "/devx" is left as it is.
  EXPECT_STREQ(bb_skip_dev_prefix("/devx/tty1"), "/devx/tty1");
  const char *s = "abc/";
  // The result is the address of the last character, not a flag, so a caller can cut the text
  // there.
  EXPECT_EQ(bb_last_char_is(s, '/'), s + 3);
  EXPECT_EQ(bb_last_char_is(s, 'c'), nullptr);
  // Asking for the character 0 finds nothing in an empty text: the terminator does not count as a
  // last character.
  EXPECT_EQ(bb_last_char_is("", 0), nullptr);
  EXPECT_EQ(bb_last_char_is(nullptr, 'a'), nullptr);
}

TEST(BbStr, Lookups) {
  // "beta" stands before "bet" on purpose. An exact lookup of "bet" must pass over it and return
  // 2, while a lookup of the abbreviation "be" stops at it and returns 1. The null entry ends the
  // array.
  const char *const arr[] = {"alpha", "beta", "bet", nullptr};
  EXPECT_EQ(bb_index_in_str_array(arr, "bet"), 2);
  EXPECT_EQ(bb_index_in_str_array(arr, "be"), -1);
  EXPECT_EQ(bb_index_in_substr_array(arr, "be"), 1);
  // The empty key matches no entry, although every text begins with it.
  EXPECT_EQ(bb_index_in_substr_array(arr, ""), -1);
  EXPECT_EQ(bb_index_in_substr_array(arr, "gamma"), -1);
  // Each name ends in its own NUL, and the terminator the compiler adds after the last one forms
  // the empty string that ends the list.
  const char list[] = "alpha\0beta\0bet\0gamma\0";
  EXPECT_EQ(bb_index_in_strings(list, "gamma"), 3);
  EXPECT_EQ(bb_index_in_strings(list, "gam"), -1);
  EXPECT_EQ(bb_index_in_substrings(list, "bet"), 2);   // the exact one wins
  EXPECT_EQ(bb_index_in_substrings(list, "be"), -1);   // two candidates
  EXPECT_EQ(bb_index_in_substrings(list, "gam"), 3);   // the only candidate
  EXPECT_EQ(bb_index_in_substrings(list, "x"), -1);
  EXPECT_STREQ(bb_nth_string(list, 0), "alpha");
  EXPECT_STREQ(bb_nth_string(list, 3), "gamma");
  EXPECT_STREQ(bb_nth_string(list, 9), "");  // stops at the end
  EXPECT_STREQ(bb_is_prefixed_with("--help", "--"), "help");
  EXPECT_EQ(bb_is_prefixed_with("-h", "--"), nullptr);
  // A prefix match returns what follows the prefix, but a suffix match returns the start of the
  // suffix itself. In the next line the text is shorter than the suffix, which must give null.
  EXPECT_STREQ(bb_is_suffixed_with("file.tar.gz", ".gz"), ".gz");
  EXPECT_EQ(bb_is_suffixed_with("gz", ".gz"), nullptr);
}

TEST(BbStr, Skipping) {
  EXPECT_STREQ(bb_skip_whitespace(" \t\n\v\f\rx y"), "x y");
  EXPECT_STREQ(bb_skip_non_whitespace("abc\tdef"), "\tdef");
  EXPECT_STREQ(bb_skip_non_whitespace("abc"), "");
  EXPECT_STREQ(bb_skip_identifier("_a1b=2"), "=2");
  // A digit may follow in an identifier but not start one, so the pointer does not move here.
  EXPECT_STREQ(bb_skip_identifier("1ab"), "1ab");
  EXPECT_STREQ(bb_skip_identifier("Zz9 x"), " x");
}

TEST(BbStr, Copies) {
  char buf[6];
  EXPECT_STREQ(bb_safe_strncpy(buf, "abcdefgh", sizeof buf), "abcde");
  EXPECT_STREQ(bb_safe_strncpy(buf, "ab", sizeof buf), "ab");
  char over[] = "abcdef";
  // Source and destination share bytes: "def" with its terminator moves from index 3 to index 1,
  // which turns "abcdef" into "adef". The copy has to read each byte before it overwrites it.
  EXPECT_STREQ(bb_strcpy_overlap(over + 1, over + 3), "def");
  EXPECT_STREQ(over, "adef");
  char m[8];
  EXPECT_EQ(bb_mempcpy(m, "xyz", 3), m + 3);
  // The name has 26 characters and fills all 16 bytes the helper writes, leaving no terminator
  // among them. Hence the zeroed seventeenth byte, and the comparison below by an explicit length
  // of 16.
  char ifn[17] = {};
  bb_strncpy_ifnamsiz(ifn, "a-very-long-interface-name");
  EXPECT_EQ(std::string(ifn, 16), "a-very-long-inte");
}

TEST(BbStr, DashDashAndSingleOperand) {
  std::string w[] = {"sleep", "--", "5"};
  char *argv[] = {w[0].data(), w[1].data(), w[2].data(), nullptr};
  EXPECT_STREQ(bb_skip_dashdash(argv)[0], "5");
  std::string got;
  // The operand is copied to a std::string inside the run, so the check afterwards does not depend
  // on the argument storage of the run.
  EXPECT_EQ(RunApplet("sleep", {"--", "7"}, [&](int, char **av) {
              got = bb_single_argv(av);
              return 0;
            }),
            0);
  EXPECT_EQ(got, "7");
  FdCapture err(2);
  // With two operands bb_single_argv prints the usage text and ends the run with status 1, so the
  // callback's return 0 is not reached.
  EXPECT_EQ(RunApplet("sleep", {"1", "2"}, [&](int, char **av) {
              bb_single_argv(av);
              return 0;
            }),
            1);
  EXPECT_NE(err.Text().find("Pause for"), std::string::npos);
}

TEST(BbStr, NumberTexts) {
  char buf[16];
  bb_utoa_to_buf(0, buf, sizeof buf);
  EXPECT_STREQ(buf, "0");
  bb_utoa_to_buf(4294967295u, buf, sizeof buf);
  EXPECT_STREQ(buf, "4294967295");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int before the
  // minus is applied.
  bb_itoa_to_buf(-2147483647 - 1, buf, sizeof buf);
  EXPECT_STREQ(buf, "-2147483648");
  char small[4];
  bb_utoa_to_buf(123456, small, sizeof small);
  EXPECT_STREQ(small, "123");  // cut to the buffer, still terminated
  EXPECT_STREQ(bb_utoa(77), "77");
  EXPECT_STREQ(bb_itoa(-2147483647 - 1), "-2147483648");
  char five[6] = {};
  bb_smart_ulltoa5(1234, five, " kmgtpezy");
  EXPECT_STREQ(five, " 1234");
  bb_smart_ulltoa5(99999, five, " kmgtpezy");
  EXPECT_STREQ(five, "99999");
  // Six digits no longer fit the five columns, so the value is scaled: 100000 / 1024 is 97.656,
  // shown as "97.6k" because further digits are cut, not rounded. The unit comes from the text
  // passed in, where index 0 means unscaled, 1 is k and 2 is m.
  bb_smart_ulltoa5(100000, five, " kmgtpezy");
  EXPECT_STREQ(five, "97.6k");
  char four[5] = {};
  bb_smart_ulltoa4(5120, four, " kmgtpezy");
  EXPECT_STREQ(four, "5120");
  bb_smart_ulltoa4(10240, four, " kmgtpezy");
  EXPECT_STREQ(four, " 10k");
  // 9437184 is exactly 9 * 1048576, two steps of 1024, hence the m. A scaled value under ten shows
  // a tenth, while 10240 above has room only for " 10k".
  bb_smart_ulltoa4(9437184, four, " kmgtpezy");
  EXPECT_STREQ(four, "9.0m");
}

TEST(BbStr, Hex) {
  char out[16];
  const char bytes[] = {0x00, 0x1f, (char)0xab, (char)0xff};
  *bb_bin2hex(out, bytes, 4) = 0;
  EXPECT_STREQ(out, "001fabff");
  char bin[8];
  // Colons between pairs and digits of either case are accepted. The last argument is the room in
  // bytes of output, not the length of the text.
  char *end = bb_hex2bin(bin, "00:1F:ab", 8);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end - bin, 3);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ((unsigned char)bin[1], 0x1f);
  EXPECT_EQ(bb_hex2bin(bin, "0g", 8), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(bb_hex2bin(bin, "abc", 8), nullptr);  // half a pair
  // Running out of room differs from bad input: two of the three pairs are stored and the end is
  // returned with ERANGE, whereas a bad digit gives null with EINVAL.
  end = bb_hex2bin(bin, "010203", 2);
  EXPECT_EQ(end - bin, 2);
  EXPECT_EQ(errno, ERANGE);
}

TEST(BbStr, Regex) {
  FdCapture err(2);
  EXPECT_EQ(RunApplet("grep", {}, [](int, char **) {
              regex_t re;
              bb_xregcomp(&re, "a(", REG_EXTENDED);
              return 0;
            }),
            1);
  // Searching backwards from position 0 can match only at the start. The system's own explanation
  // follows that prefix and is left unchecked, as its wording varies.
  EXPECT_EQ(err.Text().rfind("grep: bad regex 'a(': ", 0), 0u);
  InRun([] {
    regex_t re;
    EXPECT_EQ(bb_regcomp_or_errmsg(&re, "^a+$", REG_EXTENDED), nullptr);
    EXPECT_EQ(regexec(&re, "aaa", 0, nullptr, 0), 0);
    regfree(&re);
  });
}

TEST(BbStr, EscapeSequences) {
  // The consumed count leaves out the backslash. An unknown escape yields a backslash and consumes
  // nothing, so the caller then copies the next character as usual. Octal takes up to three digits
  // but stops before passing 255: "400" would be 256, so only "40" is used.
  struct row {
    const char *after_backslash;
    int byte;
    int consumed;
  } rows[] = {
      {"n", '\n', 1},     {"t", '\t', 1},   {"a", '\a', 1},    {"b", '\b', 1},    {"e", 0x1b, 1},
      {"f", '\f', 1},     {"r", '\r', 1},   {"v", '\v', 1},    {"\\", '\\', 1},   {"x41z", 'A', 3},
      {"x4", 4, 2},       {"xg", '\\', 0},  {"x", '\\', 0},    {"101", 'A', 3},   {"0", 0, 1},
      {"7777", 077, 2}, {"400", 040, 2}, {"377", 0xff, 3}, {"q", '\\', 0}, {"", '\\', 0},
      {"18", 1, 1},
  };
  for (auto &r : rows) {
    const char *p = r.after_backslash;
    // Going through unsigned char makes "377" compare as 255 where plain char is signed.
    int c = (unsigned char)bb_process_escape_sequence(&p);
    EXPECT_EQ(c, r.byte) << r.after_backslash;
    EXPECT_EQ(p - r.after_backslash, r.consumed) << r.after_backslash;
  }
  char out[64];
  EXPECT_STREQ(bb_unescape_in_place(out, "a\\tb\\x41\\101\\q\\\\"), "a\tbAA\\q\\");
  // Source and destination may be the same buffer, since an escape never produces more bytes than
  // it occupies.
  char same[] = "x\\ny";
  EXPECT_STREQ(bb_unescape_in_place(same, same), "x\ny");
}

TEST(BbStr, Links) {
  TmpDir d;
  std::string f = d.Write("file", "x");
  std::string l1 = d / "l1", l2 = d / "l2", loop = d / "loop", dangling = d / "dangling";
  // The targets are relative, so following a link means resolving its text against the directory
  // that holds the link.
  ASSERT_EQ(symlink("file", l1.c_str()), 0);
  ASSERT_EQ(symlink("l1", l2.c_str()), 0);
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  ASSERT_EQ(symlink("missing", dangling.c_str()), 0);
  std::string long_target(300, 'z');
  std::string lt = d / "long";
  ASSERT_EQ(symlink(long_target.c_str(), lt.c_str()), 0);
  InRun([&] {
    EXPECT_STREQ(bb_xmalloc_readlink(l2.c_str()), "l1");
    EXPECT_STREQ(bb_xmalloc_readlink(lt.c_str()), long_target.c_str());
    EXPECT_EQ(bb_xmalloc_readlink(f.c_str()), nullptr);
    EXPECT_EQ(bb_xmalloc_readlink_follow(l2.c_str()), f);
    EXPECT_EQ(bb_xmalloc_readlink_follow(loop.c_str()), nullptr);
    // A missing final target is still named by the following variant; the loop above gives null.
    EXPECT_EQ(bb_xmalloc_readlink_follow(dangling.c_str()), d / "missing");
    EXPECT_EQ(bb_is_directory(d.path().c_str(), 0), 1);
    EXPECT_EQ(bb_is_directory(f.c_str(), 1), 0);
    char real[4096];
    // The expected paths start from the resolved name because the temporary directory may itself
    // lie behind a link.
    ASSERT_NE(realpath(f.c_str(), real), nullptr);
    EXPECT_STREQ(bb_xmalloc_realpath(l2.c_str()), real);
    EXPECT_EQ(bb_xmalloc_realpath((d / "nothing").c_str()), nullptr);
    std::string parent = std::string(real).substr(0, std::string(real).rfind('/'));
    EXPECT_EQ(bb_xmalloc_realpath_coreutils((d / "nothing").c_str()), parent + "/nothing");
    EXPECT_EQ(bb_xmalloc_realpath_coreutils(dangling.c_str()), parent + "/missing");
  });
  FdCapture err(2);
  InRun([&] { EXPECT_EQ(bb_xmalloc_readlink_or_warn(f.c_str()), nullptr); });
  EXPECT_EQ(err.Text(), "t: " + f + ": cannot read link: not a symlink\n");
}

TEST(BbStr, ShellName) {
  const char *old = getenv("SHELL");
  // The value is copied before setenv, which may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  setenv("SHELL", "/bin/zsh", 1);
  EXPECT_STREQ(bb_get_shell_name(), "/bin/zsh");
  setenv("SHELL", "", 1);
  // With SHELL empty the answer depends on the machine, so only a non-empty name is required.
  InRun([] { EXPECT_NE(bb_get_shell_name()[0], '\0'); });
  if (old) setenv("SHELL", saved.c_str(), 1);
  else unsetenv("SHELL");
}

}  // namespace
