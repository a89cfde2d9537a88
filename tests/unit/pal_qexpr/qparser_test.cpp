// The rule-text parser: malformed texts with their exact errors and
// positions, well-formed texts in the formatter's line form, the callback's
// arguments and results, and the file entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libpal/memory/os_malloc.h"
#include "libpal/qexpr/qexpr.h"

namespace {

// Drives the parser by its three ways in: check gives a status and an error text, format gives an
// allocated string, and parse hands statements one by one to a callback. Table loops feed strings
// to the first two, while collect copies what the callback receives into a Sink for comparison
// after the parse. TempFile puts the same kind of text on disk for the file forms. A failure shows
// as -1 or a null pointer, and the tables compare the error text to the letter.
struct ErrRow {
  const char *text, *err;
};

TEST(QparserParse, MalformedTextsAndTheirPositions) {
  const ErrRow rows[] = {
      {"1abc == 3", "1:1 [1-0x31] error: Var must start with letter or underscore"},
      {"level == 1\n  9x == 2", "2:3 [9-0x39] error: Var must start with letter or underscore"},
      {"! 1x == 3", "1:3 [1-0x31] error: Var must start with letter or underscore"},
      {"@ 9x y", "1:3 [9-0x39] error: Var must start with letter or underscore"},
      {"~!-a == 1", "1:3 [--0x2d] error: Var must start with letter or underscore"},
      {"~1abc == 3", "1:2 [1-0x31] error:  ban_cmd character cannot appear"},
      {"~ =", "1:3 [=-0x3d] error:  ban_cmd character cannot appear"},
      {"level$ == 3", "1:6 [$-0x24] syntax error=2"},
      {"level\"x\"", "1:6 [\"-0x22] syntax error=2"},
      {"@ rule_mode\nand", "1:12 [\n-0x a] syntax error=2"},
      {"@ rule_mode=and", "1:12 [=-0x3d] syntax error=2"},
      {"level ~ 3", "1:7 [~-0x7e] syntax error=3"},
      {"level 6", "1:7 [6-0x36] syntax error=3"},
      {"level =$ 3", "1:8 [$-0x24] syntax error=4"},
      {"level find$ 3", "1:11 [$-0x24] syntax error=4"},
      {"level ==\"3\"", "1:9 [\"-0x22] syntax error=4"},
      {"level !=\n6", "1:9 [\n-0x a] syntax error=5"},
      {"level find\r\n", "1:11 [\r-0x d] syntax error=5"},
      {"level ==\n", "1:9 [\n-0x a] syntax error=5"},
      {"level == ;", "1:10 [;-0x3b] syntax error=5"},
      {"level ==\t#x", "1:10 [#-0x23] syntax error=5"},
      {"level == 3 x", "1:12 [x-0x78] syntax error=6"},
      {"level == \"3\"x", "1:13 [x-0x78] syntax error=6"},
      {"a == 'x'\nlevel == '3' 4", "2:14 [4-0x34] syntax error=6"},
      {"~", "1:0 mode=1 Incomplete expression error"},
      {"!", "1:0 mode=2 Incomplete expression error"},
      {"a == 1\nlevel", "2:0 mode=3 Incomplete expression error"},
      {"level ", "1:0 mode=4 Incomplete expression error"},
      {"level ==", "1:0 mode=5 Incomplete expression error"},
      {"level!=6", "1:0 mode=5 Incomplete expression error"},
      {"level == ", "1:0 mode=6 Incomplete expression error"},
      {"level == \"abc", "1:0 mode=8 Incomplete expression error"},
      {"level == \"a\nb", "2:0 mode=8 Incomplete expression error"},
      {"level == 'abc", "1:0 mode=9 Incomplete expression error"},
      {"' open comment\n", "2:0 mode=12 Incomplete expression error"},
      {"level!=6 1", "1:0 opcode=[!=6] Unsupported"},
      {"level == 1\nlevel bogus 2", "2:0 opcode=[bogus] Unsupported"},
      {"level =< 2", "1:0 opcode=[=<] Unsupported"},
      {"level FIND 2", "1:0 opcode=[FIND] Unsupported"},
  };
  for (const ErrRow &r : rows) {
    // Filled beforehand so that a failure that writes no message cannot pass, and declared per row
    // so that the previous row's message cannot either.
    char err[QEXPR_ERR_SIZE] = "stale";
    EXPECT_EQ(qparser_check_str(r.text, err), -1) << r.text;
    EXPECT_STREQ(err, r.err) << r.text;
  }
}

struct FormatRow {
  // Expected output, one line per statement: "~ " if disabled, then '!' or '@' if present, then a
  // blank, the name and the rest. That is why "~tag find net" comes out with two blanks after the
  // '~'.
  const char *text, *lines;
};

TEST(QparserFormat, WellFormedTextsInLineForm) {
  // The quote character matters: single quotes drop leading blanks, double quotes keep them. On
  // output the values with a blank inside get double quotes, a newline becomes \n, and an empty
  // value leaves just the blank after the opcode. Quoted text where a statement could start is
  // skipped as a comment.
  const FormatRow rows[] = {
      {"", ""},
      {"level <= 6", " level <= 6\n"},
      {"level<=6", " level <= 6\n"},
      {"tag==net", " tag == net\n"},
      {"level != 6", " level != 6\n"},
      {"~ !tag == net", "~ ! tag == net\n"},
      {"~tag find net", "~  tag find net\n"},
      {"! \ttag  !startswith  x", "! tag !startswith x\n"},
      {"@ rule_mode and", "@ rule_mode and\n"},
      {"@rule_mode 'and'", "@ rule_mode and\n"},
      {"~@ include /tmp/x", "~ @ include /tmp/x\n"},
      {"@ include \"/tmp/a b\"", "@ include \"/tmp/a b\"\n"},
      {"msg == 'a b'", " msg == \"a b\"\n"},
      {"msg == '  a b'", " msg == \"a b\"\n"},
      {"msg == \"  a b\"", " msg == \"  a b\"\n"},
      {"msg == \"\"", " msg == \n"},
      {"msg == \"a;b#c\"", " msg == a;b#c\n"},
      {"msg == \"two\nlines\"", " msg == two\\nlines\n"},
      {"msg == \"tab\\there\"", " msg == tab\\there\n"},
      {"msg == a\\\\b", " msg == a\\\\b\n"},
      {"a.b-c@d_e9 == 1", " a.b-c@d_e9 == 1\n"},
      {"_x glob *.c|*.h", " _x glob *.c|*.h\n"},
      {"level<=6;tag find net # the tag\n'a quoted\ncomment' msg gfind err",
       " level <= 6\n tag find net\n msg gfind err\n"},
      {"level == 1#c\nlevel == 2", " level == 1\n level == 2\n"},
      {"# c1 ; level == 1", " level == 1\n"},
      {"level == 1\r\nmsg find x\r\n", " level == 1\n msg find x\n"},
      {";;\n\n  \t; level == 1 ;; ", " level == 1\n"},
      {"level == \"1\" ; level == '2'", " level == 1\n level == 2\n"},
  };
  for (const FormatRow &r : rows) {
    char err[QEXPR_ERR_SIZE] = "";
    char *out = qparser_format_str(r.text, err);
    ASSERT_NE(out, nullptr) << r.text << ": " << err;
    EXPECT_STREQ(out, r.lines) << r.text;
    // The checker must accept the same texts as the formatter, so a change that reaches only one
    // of them shows here.
    EXPECT_EQ(qparser_check_str(r.text, err), 0) << r.text;
    os_free(out);
  }
}

// One callback call, kept by value: the strings are copied, so the later comparison does not
// depend on how long the parser's pointers stay valid.
struct Stmt {
  int enabled;
  std::string name;
  // 0 for a directive, which has no operator.
  int opcode;
  std::string value;
  // False for the single-quoted value, true for the bare and double-quoted ones; the value itself
  // arrives with its ${...} still in place.
  bool expand;
  int kind;
  bool operator==(const Stmt &o) const {
    return enabled == o.enabled && name == o.name && opcode == o.opcode && value == o.value && expand == o.expand &&
           kind == o.kind;
  }
};

struct Sink {
  std::vector<Stmt> got;
  // What the callback returns for each statement: 0 lets the parse go on, a negative value makes
  // it fail.
  int result = 0;
};

// ctx must be the Sink given to qparser_parse, and name and value must not be null, since a
// std::string is built from each.
int collect(void *ctx, int enabled, const char *name, int opcode, const char *value, bool expand, int kind) {
  auto *s = static_cast<Sink *>(ctx);
  s->got.push_back({enabled, name, opcode, value, expand, kind});
  return s->result;
}

TEST(QparserParse, CallbackGetsEachStatement) {
  Sink s;
  char err[QEXPR_ERR_SIZE];
  ASSERT_EQ(qparser_parse("~level <= 6\n!tag == 'n t'\n@ include \"${HOME}/r\"\nmsg find ${X}", collect, &s, err), 0)
      << err;
  const std::vector<Stmt> want = {{0, "level", QOP_LE, "6", true, QEXPR_RULE},
                                  {1, "tag", QOP_EQ, "n t", false, QEXPR_NEGATED},
                                  {1, "include", 0, "${HOME}/r", true, QEXPR_DIRECTIVE},
                                  {1, "msg", QOP_FIND, "${X}", true, QEXPR_RULE}};
  // Stops the test on a wrong count, because the loop below indexes got by the size of want.
  ASSERT_EQ(s.got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_TRUE(s.got[i] == want[i]) << i;
}

// The callback's result picks the message: -2 is reported as an unknown variable, by name, and -1
// as a failed allocation. The parse returns -1 for both, so only the text tells them apart.
TEST(QparserParse, CallbackFailuresAndTheirTexts) {
  char err[QEXPR_ERR_SIZE];
  Sink s;
  s.result = -2;
  EXPECT_EQ(qparser_parse("level == 1", collect, &s, err), -1);
  EXPECT_STREQ(err, "var [level] does not exist");
  s.result = -1;
  EXPECT_EQ(qparser_parse("level == 1", collect, &s, err), -1);
  EXPECT_STREQ(err, "expr malloc failed");
  EXPECT_EQ(qparser_parse(nullptr, collect, &s, err), -1);
}

class TempFile {
 public:
  explicit TempFile(const std::string &text) {
    char tmpl[] = "/tmp/qparser.XXXXXX";
    // mkstemp writes the real name over the X's, so tmpl must be a writable array and path_ can be
    // set only after this call.
    FILE *f = fdopen(mkstemp(tmpl), "w");
    path_ = tmpl;
    fputs(text.c_str(), f);
    // Closing flushes the text, which the parser then reads by opening the path itself.
    fclose(f);
  }
  ~TempFile() { remove(path_.c_str()); }
  const char *path() const { return path_.c_str(); }

 private:
  std::string path_;
};

TEST(QparserFile, CheckAndFormatReadTheFile) {
  char err[QEXPR_ERR_SIZE];
  TempFile good("level <= 6\n@ rule_mode and\n"), bad("level == 1\n9 == 2\n");
  EXPECT_EQ(qparser_check_file(good.path(), err), 0);
  char *out = qparser_format_file(good.path(), err);
  ASSERT_NE(out, nullptr) << err;
  EXPECT_STREQ(out, " level <= 6\n@ rule_mode and\n");
  os_free(out);
  EXPECT_EQ(qparser_check_file(bad.path(), err), -1);
  EXPECT_STREQ(err, "2:1 [9-0x39] error: Var must start with letter or underscore");
  EXPECT_EQ(qparser_format_file(bad.path(), err), nullptr);
  EXPECT_STREQ(err, "2:1 [9-0x39] error: Var must start with letter or underscore");
  // A directory has to give the same error as a path that does not exist.
  for (const char *missing : {"/nonexistent/rules", "/tmp"}) {
    EXPECT_EQ(qparser_check_file(missing, err), -1);
    EXPECT_STREQ(err, "file open failed");
    EXPECT_EQ(qparser_format_file(missing, err), nullptr);
    EXPECT_STREQ(err, "file open failed");
  }
}

}  // namespace
