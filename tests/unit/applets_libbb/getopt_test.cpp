// The option parser: tables of option strings (with their rule parts) and
// argument vectors, giving either a mask with stored arguments and the first
// operand, or a usage error.
#include <string>

#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_llist.h"
#include "bb_fixture.h"

namespace {

using namespace std::string_literals;

// All 32 bits set. The longest option string here uses bits 0 to 19, so a successful parse cannot
// give this value. The parser itself returns it under a leading "!".
constexpr uint32_t kUsage = 0xFFFFFFFFu;

// Parses args with opt (no argument pointers) inside a run; kUsage when the
// run ended through the usage.
struct parsed {
  // Stays at kUsage when the parser ends the run, because the assignment in the body is then
  // skipped.
  uint32_t mask = kUsage;
  int first_operand = -1;
  int status = 0;
};

// The option string is a std::string so that the rule bytes behind its NUL are kept. The run is
// named "cut" whichever applet the options belong to, so the usage text says nothing here.
parsed Parse(const std::string &opt, std::vector<std::string> args) {
  parsed p;
  FdCapture err(2);
  p.status = RunApplet("cut", args, [&](int, char **argv) {
    void *n = nullptr;  // no argument is kept
    // Each option with an argument uses up one pointer, in the order of the option string. The
    // largest demand is kCut with six (b, c, f, d, O, F), so eight nulls are enough.
    p.mask = bb_getopt_flags(argv, opt.c_str(), n, n, n, n, n, n, n, n);
    p.first_operand = optind;
    return 0;
  });
  return p;
}

// Option strings of the applets, with "\0" before their rules.
const std::string kCp = "^pdRfinlsLHarPvuTt:\0-1:l--s:s--l:Pd:rRd:Rd:apdR:i-n:n-i"s;
// A single dash lets the later option clear the earlier: for -f -i, the rule i-fn drops bit 0 and
// leaves bit 1. A double dash makes the pair a usage error, listed in both directions so that the
// order given does not matter.
const std::string kMv = "^finTt:v\0-1:f-in:i-fn:n-fi:t--T:T--t"s;
const std::string kRm = "^fiRrv\0f-i:i-f"s;
const std::string kLink = "^\0=2"s;
const std::string kSplit = "^l:b:a:+\0?2"s;
// The leading plus ends option parsing at the first operand, so in {"a", "-d"} the -d stays an
// operand and the mask is 0. The rules then admit one or two operands.
const std::string kTr = "^+Ccds\0-1:?2"s;
const std::string kCut = "^b:c:f:d:O:sDF:n\0b--bcfF:c--bcfF:f--bcfF:F--bcfF"s;
const std::string kDu = "^aHkLsxd:+lcbhm\0h-km:k-hm:m-hk:H-L:L-H:s-d:d-s"s;
const std::string kSort = "^nghMVucszbrdfimS:T:o:k:*t:\0o--o:t--t"s;
const std::string kLn = "^sfnbS:vT\0-1"s;

// Builds a mask from bit numbers: B({0, 1, 2, 10}) is 1 + 2 + 4 + 1024 = 1031, and an empty list
// gives 0. Bit numbers must stay below 32, since a wider shift is undefined.
uint32_t B(std::initializer_list<int> bits) {
  uint32_t m = 0;
  for (int b : bits) m |= 1u << b;
  return m;
}

TEST(Getopt, Table) {
  struct row {
    const char *what;
    const std::string &opt;
    std::vector<std::string> args;
    uint32_t mask;
    // Counts from argv[0], the applet name: without options it is 1, and -f 1 -d : fill indices 1
    // to 4, which gives 5. Not compared in rows that expect kUsage.
    int first_operand;
  } rows[] = {
      // cp bits: p0 d1 R2 f3 i4 n5 l6 s7 L8 H9 a10 r11 P12 v13 u14 T15 t16
      {"cp -l -s", kCp, {"-l", "-s", "a", "b"}, kUsage, 0},
      {"cp -s -l", kCp, {"-s", "-l", "a", "b"}, kUsage, 0},
      {"cp -a sets pdR", kCp, {"-a", "x", "y"}, B({0, 1, 2, 10}), 2},
      {"cp -r sets R d", kCp, {"-r", "x", "y"}, B({1, 2, 11}), 2},
      {"cp -P sets d", kCp, {"-P", "x", "y"}, B({1, 12}), 2},
      {"cp -i -n keeps n", kCp, {"-i", "-n", "x", "y"}, B({5}), 3},
      {"cp -n -i keeps i", kCp, {"-n", "-i", "x", "y"}, B({4}), 3},
      {"cp grouped", kCp, {"-fv", "x", "y"}, B({3, 13}), 2},
      {"cp no operand", kCp, {"-f"}, kUsage, 0},
      {"cp one operand", kCp, {"x"}, 0, 1},
      {"cp unknown", kCp, {"-Z", "x"}, kUsage, 0},
      // mv bits: f0 i1 n2 T3 t4 v5
      {"mv -f -i keeps i", kMv, {"-f", "-i", "a", "b"}, B({1}), 3},
      {"mv -i -f keeps f", kMv, {"-i", "-f", "a", "b"}, B({0}), 3},
      {"mv -t with -T", kMv, {"-t", "d", "-T", "a"}, kUsage, 0},
      {"mv -T then -t", kMv, {"-T", "-t", "d", "a"}, kUsage, 0},
      {"rm -f -i", kRm, {"-f", "-i", "x"}, B({1}), 3},
      {"rm -i -f", kRm, {"-i", "-f", "x"}, B({0}), 3},
      {"rm none", kRm, {}, 0, 1},
      {"link two", kLink, {"a", "b"}, 0, 1},
      {"link one", kLink, {"a"}, kUsage, 0},
      {"link three", kLink, {"a", "b", "c"}, kUsage, 0},
      {"split two", kSplit, {"in", "pre"}, 0, 1},
      {"split three", kSplit, {"in", "pre", "x"}, kUsage, 0},
      {"tr stops at operand", kTr, {"a", "-d"}, 0, 1},
      {"tr -d one", kTr, {"-d", "a"}, B({2}), 2},
      {"tr none", kTr, {}, kUsage, 0},
      {"tr three", kTr, {"a", "b", "c"}, kUsage, 0},
      {"cut -b -c", kCut, {"-b", "1", "-c", "2"}, kUsage, 0},
      {"cut -f twice", kCut, {"-f", "1", "-f", "2"}, kUsage, 0},
      {"cut -f -d", kCut, {"-f", "1", "-d", ":"}, B({2, 3}), 5},
      // du bits: a0 H1 k2 L3 s4 x5 d6 l7 c8 b9 h10 m11 ("-h" first is a help request)
      {"du -s -h -k", kDu, {"-s", "-h", "-k"}, B({2, 4}), 4},
      {"du -k -h", kDu, {"-k", "-h"}, B({10}), 3},
      {"du -m -k -m", kDu, {"-m", "-k", "-m"}, B({11}), 4},
      {"du -s -d", kDu, {"-s", "-d", "1"}, B({6}), 4},
      {"du -H -L", kDu, {"-H", "-L"}, B({3}), 3},
      {"sort -o twice", kSort, {"-o", "a", "-o", "b"}, kUsage, 0},
      {"sort -t twice", kSort, {"-t", ":", "-t", ","}, kUsage, 0},
      // sort bits: n0 g1 h2 M3 V4 u5 c6 s7 z8 b9 r10 d11 f12 i13 m14 S15 T16 o17 k18 t19
      {"sort -o once", kSort, {"-o", "a", "f"}, B({17}), 3},
      {"ln none", kLn, {"-s"}, kUsage, 0},
      {"dashdash ends options", kRm, {"-f", "--", "-i"}, B({0}), 3},
      {"lone dash is an operand", kRm, {"-", "-v"}, B({4}), 2},
      {"missing argument", kCut, {"-f"}, kUsage, 0},
  };
  for (auto &r : rows) {
    parsed p = Parse(r.opt, r.args);
    EXPECT_EQ(p.mask, r.mask) << r.what;
    if (r.mask == kUsage) {
      EXPECT_EQ(p.status, 1) << r.what;
    } else {
      EXPECT_EQ(p.first_operand, r.first_operand) << r.what;
      EXPECT_EQ(bb_option_mask, r.mask) << r.what;
    }
  }
}

// Without a leading plus, an option behind an operand still counts. The -v sets bit 4 and the
// operand moves behind it, to index 2.
TEST(Getopt, PermutesWithoutPlus) {
  parsed p = Parse(kRm, {"x", "-v"});
  EXPECT_EQ(p.mask, B({4}));
  EXPECT_EQ(p.first_operand, 2);
}

TEST(Getopt, ArgumentsThroughPointers) {
  FdCapture err(2);
  std::string t;  // the argument vector lives only as long as the run
  int status = RunApplet("mv", {"-t", "DIR", "a"}, [&](int, char **argv) {
    const char *tp = nullptr;
    bb_getopt_flags(argv, kMv.c_str(), &tp);
    t = tp ? tp : "(none)";
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t, "DIR");
}

TEST(Getopt, ListsKeepOrder) {
  std::vector<std::string> keys;
  const char *o = nullptr, *T = nullptr, *S = nullptr, *tt = nullptr;
  RunApplet("sort", {"-k", "2,3", "-n", "-k1", "-k", "4"}, [&](int, char **argv) {
    bb_llist_t *k = nullptr;
    // The pointers follow the letters of kSort that take arguments: S, T, o, k, t. The star after
    // "k:" makes its pointer a list head instead of a string.
    bb_getopt_flags(argv, kSort.c_str(), &S, &T, &o, &k, &tt);
    for (; k; k = k->next) keys.emplace_back(k->data);
    return 0;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"2,3", "1", "4"}));
}

TEST(Getopt, ListFromRules) {
  std::vector<std::string> got;
  RunApplet("x", {"-e", "a", "-e", "b"}, [&](int, char **argv) {
    bb_llist_t *e = nullptr;
    bb_getopt_flags(argv, "^e:\0e::", &e);
    for (; e; e = e->next) got.emplace_back(e->data);
    return 0;
  });
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
}

TEST(Getopt, IntegerArguments) {
  int d = -5;
  EXPECT_EQ(RunApplet("du", {"-d", "3"}, [&](int, char **argv) {
              bb_getopt_flags(argv, kDu.c_str(), &d);
              return 0;
            }),
            0);
  EXPECT_EQ(d, 3);
  int w = 0;
  RunApplet("ls", {"-w", "120"}, [&](int, char **argv) {
    bb_getopt_flags(argv, "^w:\0w+", &w);
    return 0;
  });
  EXPECT_EQ(w, 120);
  int f = 0, s = 0, wd = 0;
  RunApplet("uniq", {"-f", "2", "-c", "-s", "0"}, [&](int, char **argv) {
    // With no leading caret the whole string is options. The bits are c0, d1, u2, f3, s4, w5, so
    // -f, -c and -s give 0, 3 and 4.
    EXPECT_EQ(bb_getopt_flags(argv, "cduf:+s:+w:+iz", &f, &s, &wd), B({0, 3, 4}));
    return 0;
  });
  EXPECT_EQ(f, 2);
  EXPECT_EQ(s, 0);
  // Rejected are a negative number, a word, a value above the int limit of 2147483647 and leading
  // white space. The message has to quote the argument.
  for (const char *bad : {"-1", "x", "3000000000", " 4"}) {
    FdCapture err(2);
    int v = 0;
    EXPECT_EQ(RunApplet("du", {"-d", bad}, [&](int, char **argv) {
                bb_getopt_flags(argv, kDu.c_str(), &v);
                return 0;
              }),
              1)
        << bad;
    EXPECT_NE(err.Text().find(bad), std::string::npos) << bad;
  }
}

TEST(Getopt, CountedOptions) {
  int v = 0, q = 0;
  RunApplet("x", {"-vv", "-q", "-v"}, [&](int, char **argv) {
    // A doubled letter in the rules takes a counter pointer, in the order of the rules. -vv and -v
    // add up to 3, while the mask holds just one bit for v.
    EXPECT_EQ(bb_getopt_flags(argv, "^vq\0vv:qq", &v, &q), B({0, 1}));
    return 0;
  });
  EXPECT_EQ(v, 3);
  EXPECT_EQ(q, 1);
}

TEST(Getopt, RequiredSetAndRequirements) {
  const std::string need_ab = "^abc\0a:b"s;  // at least one of a and b
  EXPECT_EQ(Parse(need_ab, {}).mask, kUsage);
  EXPECT_EQ(Parse(need_ab, {"-c"}).mask, kUsage);
  EXPECT_EQ(Parse(need_ab, {"-b"}).mask, B({1}));
  const std::string a_needs_b = "^abc\0a?b"s;
  EXPECT_EQ(Parse(a_needs_b, {"-a"}).mask, kUsage);
  EXPECT_EQ(Parse(a_needs_b, {"-a", "-b"}).mask, B({0, 1}));
  EXPECT_EQ(Parse(a_needs_b, {"-c"}).mask, B({2}));
}

TEST(Getopt, SelfExcludedOptionAlwaysSet) {
  // With nothing after the dash, the bit of b is set although -b was not given, and giving -b is a
  // usage error.
  const std::string s = "^ab\0b-"s;
  EXPECT_EQ(Parse(s, {}).mask, B({1}));
  EXPECT_EQ(Parse(s, {"-a"}).mask, B({0, 1}));
  EXPECT_EQ(Parse(s, {"-b"}).mask, kUsage);
}

TEST(Getopt, ThirdDashSelectsClearingAgain) {
  // a: clears b, excludes c, clears d again.
  const std::string s = "^abcd\0a-b-c-d"s;
  EXPECT_EQ(Parse(s, {"-b", "-d", "-a"}).mask, B({0}));
  EXPECT_EQ(Parse(s, {"-c", "-a"}).mask, kUsage);
}

TEST(Getopt, BangReturnsInsteadOfUsage) {
  FdCapture err(2);
  uint32_t m = 0;
  EXPECT_EQ(RunApplet("x", {"-z"}, [&](int, char **argv) {
              // A leading "!" hands the error back as a value, so the body goes on and its own 0
              // becomes the status.
              m = bb_getopt_flags(argv, "!ab");
              return 0;
            }),
            0);
  EXPECT_EQ(m, kUsage);
  EXPECT_EQ(err.Text().find("\"Print"), std::string::npos);  // no usage text
}

TEST(Getopt, UnknownRuleLetterDies) {
  FdCapture err(2);
  EXPECT_EQ(Parse("^ab\0z-a"s, {}).status, 1);
  EXPECT_EQ(err.Text(), "");  // the parse's own capture took it
  FdCapture err2(2);
  RunApplet("cut", {}, [](int, char **argv) {
    bb_getopt_flags(argv, "^ab\0zb");
    return 0;
  });
  EXPECT_EQ(err2.Text(), "cut: NO OPT z!\n");
}

TEST(Getopt, UsageTextOnError) {
  FdCapture err(2);
  RunApplet("link", {"a"}, [](int, char **argv) {
    bb_getopt_flags(argv, kLink.c_str());
    return 0;
  });
  EXPECT_NE(err.Text().find("\"Create hard LINK to FILE\"\n"), std::string::npos);
}

// An entry is a name, a NUL, a byte that is 1 when an argument is needed, and the value: the
// option letter, or 0xff and 0xfe for options without one. An empty name ends the table.
const char kLong[] =
    "archive\0\0a"
    "force\0\0f"
    "target-directory\0\1t"
    "remove-destination\0\0\xff"
    "suffix\0\1\xfe"
    "\0";

TEST(Getopt, LongOptions) {
  // The explicit size keeps the inner NULs; built from the pointer alone, the string would stop
  // after "archive".
  std::string lopts(kLong, sizeof kLong);
  struct row {
    std::vector<std::string> args;
    // a, f and t take bits 0 to 2 from the option string. Long options without a letter follow in
    // table order, so remove-destination is bit 3 and suffix bit 4.
    uint32_t mask;
  } rows[] = {
      {{"--archive", "x"}, B({0})},
      {{"--force", "-a", "x"}, B({0, 1})},
      {{"--remove-destination", "x"}, B({3})},
      {{"--target-directory=D", "x"}, B({2})},
      {{"--suffix", "~", "x"}, B({4})},
      {{"--fo", "x"}, B({1})},  // an unambiguous prefix
      {{"--bogus", "x"}, kUsage},
  };
  for (auto &r : rows) {
    FdCapture err(2);
    std::string t, suffix;
    uint32_t m = kUsage;
    RunApplet("cp", r.args, [&](int, char **argv) {
      const char *tp = nullptr, *sp = nullptr;
      m = bb_getopt_flags_long(argv, "aft:", lopts.c_str(), &tp, &sp);
      t = tp ? tp : "";
      suffix = sp ? sp : "";
      return 0;
    });
    EXPECT_EQ(m, r.mask) << r.args[0];
    if (r.args[0] == "--suffix") {
      EXPECT_EQ(suffix, "~");
    }
    if (r.args[0] == "--target-directory=D") {
      EXPECT_EQ(t, "D");
    }
  }
}

TEST(Getopt, LongOnlyOptionInRules) {
  // ls: the long-only full-time (value 255) implies l.
  const char lopts[] = "full-time\0\0\xff" "\0";
  // The rule names full-time by its value byte and sets l with it: l is bit 0, t bit 1, full-time
  // bit 2. The l after \xff is no hex digit; a letter from a to f would be absorbed into the
  // escape.
  const std::string opt = "^lt\0\xffl"s;
  uint32_t m = 0;
  RunApplet("ls", {"--full-time"}, [&](int, char **argv) {
    m = bb_getopt_flags_long(argv, opt.c_str(), lopts);
    return 0;
  });
  EXPECT_EQ(m, B({0, 2}));
}

}  // namespace

namespace {

// The compile-time bit of a letter agrees with the bit the parser sets for it,
// through argument marks, list and integer marks, leading flags and repeats.
TEST(OptBit, MatchesTheParser) {
  static_assert(bb_opt_bit("ab:c", 'c') == 1u << 2);
  // The marks in front and those behind k and n take no bit, so x, k, n and y are bits 0 to 3.
  static_assert(bb_opt_bit("^!+xk:*n:+y\0x-y", 'y') == 1u << 3);
  static_assert(bb_opt_bit("aba", 'b') == 1u << 1);
  struct row {
    // The conversion to std::string for Parse stops at the first NUL, so these rows can carry
    // options but no rules.
    const char *opts;
    char letter;
    std::vector<std::string> args;
  };
  const row rows[] = {
      {"ab:c", 'c', {"-c"}},
      {"ab:c", 'b', {"-b", "v"}},
      {"+xk:*n:+y", 'y', {"-y"}},
      {"+xk:*n:+y", 'n', {"-n", "3"}},
      {"-pq", 'q', {"-q"}},
      {"abab", 'b', {"-b"}},
  };
  for (const row &r : rows) {
    EXPECT_EQ(Parse(r.opts, r.args).mask, bb_opt_bit(r.opts, r.letter)) << r.opts << " -" << r.letter;
  }
}

}  // namespace
