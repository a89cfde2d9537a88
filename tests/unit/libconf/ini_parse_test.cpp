// The INI parser and writer: a table of documents read and written back
// (also with CR LF line ends and a byte-order mark), lookups, line limits,
// continuation lines, syntax errors and the typed getters.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "conf_test_util.h"
#include "libconf/ini/iniparser.h"

namespace {

using conftest::Capture;
using conftest::Data;
using conftest::DataPath;
using conftest::Written;

struct Dict {
  dictionary *d;
  explicit Dict(dictionary *p) : d(p) {}
  ~Dict() { ini_free(d); }
};

std::string Crlf(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Each fixture X.ini is written back as X.out, which is stable.
const char *kDocuments[] = {"basic", "top_keys", "no_section", "quotes", "continuation", "duplicates", "syntax", "tail"};

class RoundTrip : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override { qxfile_init(); }
};

TEST_P(RoundTrip, FileIsWrittenBackWithItsLayout) {
  std::string name = GetParam();
  Dict file(ini_load_file(DataPath(name + ".ini").c_str()));
  ASSERT_NE(file.d, nullptr);
  std::string expected = Data(name + ".out");
  EXPECT_EQ(Written(file.d), expected);
  Dict again(ini_load_str(expected.c_str()));
  ASSERT_NE(again.d, nullptr);
  EXPECT_EQ(Written(again.d), expected);
}

TEST_P(RoundTrip, CrLfAndByteOrderMarkReadTheSame) {
  std::string name = GetParam();
  std::string text = Data(name + ".ini"), expected = Data(name + ".out");
  for (const std::string &variant : {Crlf(text), "\xEF\xBB\xBF" + text, "\xEF\xBB\xBF" + Crlf(text)}) {
    Dict d(ini_load_str(variant.c_str()));
    ASSERT_NE(d.d, nullptr);
    EXPECT_EQ(Written(d.d), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, RoundTrip, ::testing::ValuesIn(kDocuments));

// Entries as the loader stores them: "section<TAB>key", keys before any
// section with an empty section name; null for an absent key.
struct Lookup {
  const char *doc, *key, *value;
};
const Lookup kLookups[] = {
    {"basic", "log\tlevel", "info"},
    {"basic", "log\tflags", "time|tid|func"},
    {"basic", "net\tport", "8080"},
    {"basic", "Net\tport", "9090"},  // names keep their case
    {"basic", "net\tempty", ""},
    {"basic", "NET\tport", nullptr},
    {"basic", "net\tPort", nullptr},
    {"top_keys", "\tname", "top"},
    {"top_keys", "\tmode", "1"},
    {"top_keys", "a\tx", "1"},
    {"top_keys", "a\tname", nullptr},
    {"no_section", "\tbeta", "two"},
    {"quotes", "q\tdq", "a;b # c"},
    {"quotes", "q\tsq", "it is \"x\""},
    {"quotes", "q\tplain", "a"},
    {"quotes", "q\thash", "v"},
    {"quotes", "q\ttwodq", ""},
    {"quotes", "q\ttwosq", ""},
    {"quotes", "q\tblank", ""},
    {"quotes", "q\tsemi", ""},
    {"quotes", "q\tspaced", "  padded  "},
    {"quotes", "q\teq", "a=b"},
    {"continuation", "c\ta", "12"},
    {"continuation", "c\tlong", "one two three"},
    {"continuation", "c\tend", "x"},
    {"duplicates", "a\tk", "2"},
    {"duplicates", "a\tj", "3"},
    {"syntax", "s\tgood", "1"},
    {"syntax", "s\tafter", "2"},
};

TEST(IniLoad, LookupTable) {
  qxfile_init();
  for (auto &row : kLookups) {
    Dict d(ini_load_file(DataPath(std::string(row.doc) + ".ini").c_str()));
    ASSERT_NE(d.d, nullptr) << row.doc;
    const char *got = ini_get_str(d.d, row.key, nullptr);
    if (row.value == nullptr)
      EXPECT_EQ(got, nullptr) << row.doc << " " << row.key;
    else
      EXPECT_STREQ(got, row.value) << row.doc << " " << row.key;
  }
}

TEST(IniLoad, CommentsAttachToTheFollowingEntry) {
  qxfile_init();
  Dict d(ini_load_file(DataPath("basic.ini").c_str()));
  ASSERT_NE(d.d, nullptr);
  EXPECT_STREQ(dictionary_get_comment(d.d, "log"), "# qxsh settings\n; second comment\n\n");
  EXPECT_STREQ(dictionary_get_comment(d.d, "net"), "\n# the network\n");
  EXPECT_EQ(dictionary_get_comment(d.d, "log\tlevel"), nullptr);
  EXPECT_STREQ(d.d->tail, "");
  Dict t(ini_load_file(DataPath("tail.ini").c_str()));
  EXPECT_STREQ(dictionary_get_comment(t.d, "x\ta"), "  # indented comment\n");
  EXPECT_STREQ(t.d->tail, "\n# closing comment\n; another\n");
}

// A bad line may be a mistyped password line: the log shows the key with
// "***" in place of the rest, or only the line's length when it has no "=".
TEST(IniLoad, SyntaxErrorsSkipTheLineAndAreLoggedMasked) {
  qxfile_init();
  LogHook log;
  Dict d(ini_load_file(DataPath("syntax.ini").c_str()));
  ASSERT_NE(d.d, nullptr);
  EXPECT_TRUE(log.Has(7, "conf", "syntax error in (3):\n-> (a line of 28 bytes)\n"));
  EXPECT_TRUE(log.Has(7, "conf", "syntax error in (4):\n-> =***\n"));
  EXPECT_TRUE(log.Has(7, "conf", "syntax error in (5):\n-> (a line of 9 bytes)\n"));
  EXPECT_FALSE(log.Has(7, "conf", "syntax error in (4):\n-> =novalue\n"));
  EXPECT_EQ(ini_sec_count(d.d), 1);
}

TEST(IniLoad, ContinuationLines) {
  struct {
    const char *text, *key, *value;
  } rows[] = {
      {"a=1\\\n2\n", "\ta", "12"},
      {"a=1  \\  \n2\n", "\ta", "1  2"},  // blanks before the backslash stay, those after go
      {"a=1\\\n", "\ta", "1"},            // a continued last line ends at the end of input
      {"a=1\\", "\ta", "1"},
      {"[s]\\\n\nk=v\n", "s\tk", "v"},    // "[s]" continued by an empty line
  };
  LogHook log;
  for (auto &r : rows) {
    Dict d(ini_load_str(r.text));
    ASSERT_NE(d.d, nullptr) << r.text;
    EXPECT_STREQ(ini_get_str(d.d, r.key, nullptr), r.value) << r.text;
  }
  EXPECT_TRUE(log.Has(7, "conf", "null_line_3\n"));
}

TEST(IniLoad, LineLengthBound) {
  auto doc = [](size_t n, bool newline) { return "k=" + std::string(n - 2, 'v') + (newline ? "\n" : "") + "x=1\n"; };
  struct {
    size_t chars;  // characters of the first line before its newline
    bool newline, ok;
  } rows[] = {
      {1022, true, true},   // 1023 bytes with the newline
      {1023, true, false},  // 1024 bytes
      {1100, true, false},
      {1023, false, true},  // the last line, without newline
  };
  for (auto &r : rows) {
    LogHook log;
    std::string text = r.newline ? doc(r.chars, true) : "k=" + std::string(r.chars - 2, 'v');
    Dict d(ini_load_str(text.c_str()));
    EXPECT_EQ(d.d != nullptr, r.ok) << r.chars;
    if (r.ok) {
      EXPECT_EQ(strlen(ini_get_str(d.d, "\tk", "")), r.chars - 2);
    } else {
      EXPECT_TRUE(log.Has(3, "conf", "input line too long in (1): \n"));
    }
  }
  // The bound counts the bytes of a line as read, so it holds for later lines too.
  LogHook log;
  std::string text = "[a]\nb=1\n" + std::string(1100, 'x') + "\n";
  EXPECT_EQ(ini_load_str(text.c_str()), nullptr);
  EXPECT_TRUE(log.Has(3, "conf", "input line too long in (3): \n"));
}

TEST(IniLoad, OneCharacterLines) {
  // A lone "#" at the very end is still a comment (kept in the tail).
  Dict d(ini_load_str("[a]\nk=1\n#"));
  ASSERT_NE(d.d, nullptr);
  EXPECT_STREQ(d.d->tail, "#\n");
  Dict e(ini_load_str("[a]\n\n\nk=1\n"));
  EXPECT_STREQ(dictionary_get_comment(e.d, "a\tk"), "\n\n");
}

TEST(IniLoad, EmptyText) {
  Dict d(ini_load_str(""));
  ASSERT_NE(d.d, nullptr);
  EXPECT_EQ(d.d->n, 0);
  EXPECT_EQ(Written(d.d), "");
  EXPECT_EQ(ini_load_str(nullptr), nullptr);
}

TEST(IniAccess, SectionsAndKeysInSlotOrder) {
  Dict d(ini_load_str("t=0\n[b]\nx=1\ny=2\n[a]\nz=3\n[empty]\n"));
  ASSERT_NE(d.d, nullptr);
  EXPECT_EQ(ini_sec_count(d.d), 3);
  EXPECT_STREQ(ini_sec_name(d.d, 0), "b");
  EXPECT_STREQ(ini_sec_name(d.d, 2), "empty");
  EXPECT_EQ(ini_sec_name(d.d, 3), nullptr);
  EXPECT_EQ(ini_sec_count(nullptr), -1);
  EXPECT_EQ(ini_sec_key_count(d.d, "b"), 2);
  EXPECT_EQ(ini_sec_key_count(d.d, "empty"), 0);
  EXPECT_EQ(ini_sec_key_count(d.d, "none"), 0);
  const char *keys[4] = {};
  ASSERT_NE(ini_sec_keys(d.d, "b", keys), nullptr);
  EXPECT_STREQ(keys[0], "x");
  EXPECT_STREQ(keys[1], "y");
  EXPECT_NE(ini_sec_keys(d.d, "empty", keys), nullptr);
  EXPECT_EQ(ini_sec_keys(d.d, "none", keys), nullptr);
  EXPECT_EQ(ini_sec_keys(d.d, "b", nullptr), nullptr);
  EXPECT_EQ(ini_has_entry(d.d, "a\tz"), 1);
  EXPECT_EQ(ini_has_entry(d.d, "a"), 1);
  EXPECT_EQ(ini_has_entry(d.d, "a\tx"), 0);
}

TEST(IniAccess, TypedGetters) {
  Dict d(ini_load_str("[n]\ndec=42\nhex=0x10\noct=010\nneg=-7\nbig=99999999999\nreal=2.5\n"
                      "y=yes\nT=True\none=1\nno=No\nf=false\nzero=0\nodd=maybe\nempty=\n"));
  ASSERT_NE(d.d, nullptr);
  EXPECT_EQ(ini_get_long(d.d, "n\tdec", -1), 42);
  EXPECT_EQ(ini_get_long(d.d, "n\thex", -1), 16);
  EXPECT_EQ(ini_get_long(d.d, "n\toct", -1), 8);
  EXPECT_EQ(ini_get_int(d.d, "n\tneg", -1), -7);
  EXPECT_EQ(ini_get_int(d.d, "n\tbig", -1), INT_MAX);
  EXPECT_EQ(ini_get_int(d.d, "n\tnone", -1), -1);
  EXPECT_DOUBLE_EQ(ini_get_real(d.d, "n\treal", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini_get_real(d.d, "n\tnone", 1.5), 1.5);
  struct {
    const char *key;
    int expect;
  } bools[] = {{"n\ty", 1}, {"n\tT", 1}, {"n\tone", 1}, {"n\tno", 0}, {"n\tf", 0},
               {"n\tzero", 0}, {"n\todd", -1}, {"n\tempty", -1}, {"n\tnone", -1}};
  for (auto &b : bools) EXPECT_EQ(ini_get_bool(d.d, b.key, -1), b.expect) << b.key;
  EXPECT_STREQ(ini_get_str(nullptr, "k", "def"), "def");
  EXPECT_STREQ(ini_get_str(d.d, nullptr, "def"), "def");
}

TEST(IniAccess, ChangesAndPrint) {
  Dict d(ini_load_str("[a]\nk=1\n"));
  ASSERT_EQ(ini_set_entry(d.d, "a\tj", nullptr), 0);
  EXPECT_EQ(Capture([&](qxfile_t *f) { ini_print_all(d.d, f); }), "[a]=UNDEF\n[a\tk]=[1]\n[a\tj]=UNDEF\n");
  EXPECT_EQ(Written(d.d), "[a]\nk=1\nj=\n");
  EXPECT_EQ(ini_del_entry(d.d, "a\tk"), 0);
  EXPECT_EQ(ini_del_entry(d.d, "a\tk"), -1);
  EXPECT_EQ(ini_secrename(d.d, "a", "b"), 0);
  EXPECT_EQ(Written(d.d), "[b]\nj=\n");
  EXPECT_EQ(ini_unset_sec(d.d, "b"), 0);
  EXPECT_EQ(ini_unset_sec(d.d, "b"), -2);
}

TEST(IniWrite, ValuesAreQuotedOnlyWhereNeeded) {
  struct {
    const char *value, *line;  // the line written for key k
  } rows[] = {
      {"plain", "k=plain"},
      {"a;b", "k=\"a;b\""},
      {"a#b", "k=\"a#b\""},
      {" lead", "k=\" lead\""},
      {"trail ", "k=\"trail \""},
      {"\"", "k=\""},  // a lone quote opens no quoted value
      {"say \"hi\"; ok", "k='say \"hi\"; ok'"},
      {"C:\\dir\\", "k=\"C:\\dir\\\""},  // a final backslash would continue the line
      {"\"\"", "k='\"\"'"},
      {"", "k="},
  };
  for (auto &r : rows) {
    Dict d(ini_load_str("[s]\n"));
    ASSERT_EQ(ini_set_entry(d.d, "s\tk", r.value), 0);
    std::string text = Written(d.d);
    EXPECT_EQ(text, std::string("[s]\n") + r.line + "\n") << r.value;
    Dict back(ini_load_str(text.c_str()));
    EXPECT_STREQ(ini_get_str(back.d, "s\tk", nullptr), r.value) << r.value;
  }
}

TEST(IniWrite, EntryFormCheck) {
  EXPECT_EQ(ini_entry_quote("k", "v", "="), 0);
  EXPECT_EQ(ini_entry_quote("k", "a;b", "="), '"');
  EXPECT_EQ(ini_entry_quote("k", "it's \"x\";", "="), -1);  // both quotes and a ';'
  EXPECT_EQ(ini_entry_quote("k", "a\nb", "="), -1);
  EXPECT_EQ(ini_entry_quote("k", "a\rb", "="), -1);
  EXPECT_EQ(ini_entry_quote("", "v", "="), -1);
  EXPECT_EQ(ini_entry_quote(" k", "v", "="), -1);
  EXPECT_EQ(ini_entry_quote("#k", "v", "="), -1);
  EXPECT_EQ(ini_entry_quote("a=b", "v", "="), -1);
  EXPECT_EQ(ini_entry_quote("[k", "v]", "="), '"');  // plain would read as a section
  std::string v1020(1020, 'v'), v1021(1021, 'v');
  EXPECT_EQ(ini_entry_quote("k", v1020.c_str(), "="), 0);  // 1022 characters and a newline
  EXPECT_EQ(ini_entry_quote("k", v1021.c_str(), "="), -1);
  EXPECT_EQ(ini_section_name_ok("net"), 1);
  EXPECT_EQ(ini_section_name_ok("a]b"), 0);
  EXPECT_EQ(ini_section_name_ok(" net"), 0);
  EXPECT_EQ(ini_section_name_ok("a\tb"), 0);
  EXPECT_EQ(ini_section_name_ok("a\nb"), 0);
}

TEST(IniWrite, KeysBeforeSectionsAndSectionlessDocuments) {
  // Keys of the empty section come first and stay outside every section.
  Dict d(ini_load_str("[a]\nx=1\n"));
  ASSERT_EQ(ini_set_entry(d.d, "\ttop", "t"), 0);
  std::string text = Written(d.d);
  EXPECT_EQ(text, "top=t\n[a]\nx=1\n");
  Dict back(ini_load_str(text.c_str()));
  EXPECT_STREQ(ini_get_str(back.d, "\ttop", nullptr), "t");
  EXPECT_EQ(ini_get_str(back.d, "a\ttop", nullptr), nullptr);
  // A "[]" header names the same empty section.
  Dict e(ini_load_str("a=1\n[]\nb=2\n[s]\nc=3\n"));
  EXPECT_EQ(Written(e.d), "a=1\nb=2\n[s]\nc=3\n");
  // A line at the length bound keeps the tight form, so the file loads again.
  std::string at_bound = "k=" + std::string(1020, 'v') + "\n";
  Dict b(ini_load_str(at_bound.c_str()));
  ASSERT_NE(b.d, nullptr);
  EXPECT_EQ(Written(b.d), at_bound);
  // A dictionary that was never parsed has no tail: the writer ends with a blank line.
  dictionary *n = dictionary_create(0);
  dictionary_set_value(n, "\tk", "v");
  EXPECT_EQ(Written(n), "k = v\n\n");
  dictionary_free(n);
}

TEST(IniLoad, DecodeHookForDatFiles) {
  qxfile_init();
  char path[] = "/tmp/qxconfdatXXXXXX.dat";
  int fd = mkstemps(path, 4);
  ASSERT_GE(fd, 0);
  std::string coded = "[d]\nk=v\n";
  for (char &c : coded) c = (char)(c ^ 0x20);
  ASSERT_EQ(write(fd, coded.data(), coded.size()), (ssize_t)coded.size());
  close(fd);
  EXPECT_EQ(ini_load_file(path), nullptr);  // no hook installed
  ini_set_decode_hook([](char *data, size_t size) {
    for (size_t i = 0; i < size; i++) data[i] = (char)(data[i] ^ 0x20);
    return 0;
  });
  Dict d(ini_load_file(path));
  ini_set_decode_hook(nullptr);
  unlink(path);
  ASSERT_NE(d.d, nullptr);
  EXPECT_STREQ(ini_get_str(d.d, "d\tk", nullptr), "v");
}

std::string g_err;
int ErrPrinter(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_err += buf;
  return n;
}

TEST(IniLoad, OpenFailuresReportThroughTheErrorPrinter) {
  g_err.clear();
  ini_set_err_printer(ErrPrinter);
  EXPECT_EQ(ini_load_file("/nonexistent/dir/x.ini"), nullptr);
  ini_set_err_printer(nullptr);
  EXPECT_EQ(g_err, "ini: cannot open /nonexistent/dir/x.ini\n");
}

// A named pipe or a device could stream bytes for ever (a pipe without a
// writer would not even open): only regular files are read, and not beyond
// the size bound.
class IniFileKinds : public conftest::TempDirTest {};

TEST_F(IniFileKinds, OnlyARegularFileOfBoundedSizeIsRead) {
  std::string fifo = Path("pipe.ini"), big = Path("big.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FILE *f = fopen(big.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("[a]\nb=1\n", f);
  fclose(f);
  ASSERT_EQ(truncate(big.c_str(), INI_FILE_MAX_SIZE + 1), 0);  // sparse: no disk used
  struct {
    std::string path, err;
  } rows[] = {
      {fifo, "ini: " + fifo + " is not a regular file\n"},
      {"/dev/zero", "ini: /dev/zero is not a regular file\n"},
      {big, "ini: " + big + " is larger than 16777216 bytes\n"},
  };
  for (auto &r : rows) {
    g_err.clear();
    ini_set_err_printer(ErrPrinter);
    EXPECT_EQ(ini_load_file(r.path.c_str()), nullptr) << r.path;
    ini_set_err_printer(nullptr);
    EXPECT_EQ(g_err, r.err);
  }
}

// A NUL byte is named as what it is, with the line and the byte where it stands.
TEST_F(IniFileKinds, NulByteRejectsTheFileSayingWhere) {
  std::string path = Path("nul.ini");
  static const char kText[] = "[log]\nlevel = v\0erb\nafter = 1\n";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(kText, 1, sizeof kText - 1, f);
  fclose(f);
  LogHook log;
  EXPECT_EQ(ini_load_file(path.c_str()), nullptr);
  EXPECT_TRUE(log.Has(3, "conf", "NUL byte in (2) at byte 10 of the line: \n"));
  EXPECT_FALSE(log.Has(3, "conf", "input line too long in (2): \n"));
}

}  // namespace
