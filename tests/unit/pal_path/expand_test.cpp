// Tests of variable expansion: braced and bare names, unset, empty and
// nested references, syntax errors, glob templates and %name% references.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "common/capture.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_expand.h"

namespace {

// A getter over a fixed table, counting its calls.
struct Vars {
  std::map<std::string, std::string> values;
  int calls = 0;
};

char *table_get(const char *name, void *ctx) {
  auto *v = static_cast<Vars *>(ctx);
  v->calls++;
  auto it = v->values.find(name);
  return it == v->values.end() ? nullptr : os_strdup(it->second.c_str());
}

std::string take(char *s) {
  std::string r = s ? s : "(null)";
  os_free(s);
  return r;
}

TEST(ExpandVars, Table) {
  Vars vars;
  vars.values = {{"A", "1"}, {"B", "two"}, {"E", ""}, {"HOME.bak", "hb"}, {"A1", "x"}, {"N", "${A}"},
                 {"a b", "ab"}};
  struct {
    const char *in, *want;
  } rows[] = {
      {"${A}/x", "1/x"},
      {"$A/x", "1/x"},
      {"$A-$B", "1-two"},
      {"${A}${B}", "1two"},
      {"$A$B", "1two"},
      {"pre${E}post", "prepost"},     // empty value
      {"$E/", "/"},
      {"${}", ""},                    // empty braced name
      {"$/", "/"},                    // '$' followed directly by an ending character
      {"$$A", "1"},                   // a second '$' starts a new reference
      {"a$", "a"},                    // a trailing '$' writes nothing
      {"$HOME.bak", "hb"},            // a bare name runs over '.'
      {"$a b", "ab"},                 // and over blanks
      {"$A1", "x"},
      {"${N}", "${A}"},               // values are not expanded again
      {"no refs", "no refs"},
      {"", ""},
      {"$A{B}", "1{B}"},              // '{' after a name ends it
      {"${A}}", "1}"},
      {"x:$A:y", "x:1:y"},
      {"${A:B}", "${A:B}"},           // an unknown braced name (logged)
  };
  for (auto &r : rows) {
    FdCapture log;
    EXPECT_EQ(take(str_expand_vars_imp(r.in, table_get, &vars)), r.want) << r.in;
  }
}

TEST(ExpandVars, UnknownNameIsLoggedAndKept) {
  Vars vars;
  FdCapture log;
  EXPECT_EQ(take(str_expand_vars_imp("a${UNSET}b", table_get, &vars)), "a${UNSET}b");
  EXPECT_EQ(take(str_expand_vars_imp("$UNSET/b", table_get, &vars)), "${UNSET}/b");  // kept braced
  std::string text = log.Text();
  EXPECT_NE(text.find("[a${UNSET}b] var=[UNSET] get_failed"), std::string::npos) << text;
  EXPECT_NE(text.find("[$UNSET/b] var=[UNSET] get_failed"), std::string::npos) << text;
}

TEST(ExpandVars, UnclosedBrace) {
  Vars vars;
  vars.values = {{"A", "1"}};
  FdCapture log;
  EXPECT_EQ(take(str_expand_vars_imp("x${A", table_get, &vars)), "x${A");
  EXPECT_EQ(take(str_expand_vars_imp("$A${", table_get, &vars)), "1${");
  EXPECT_NE(log.Text().find("[x${A] syntax error"), std::string::npos);
  EXPECT_EQ(vars.calls, 1);  // the unclosed name is never looked up
}

TEST(ExpandVars, Environment) {
  setenv("QX_EXP_T", "/home/t", 1);
  setenv("QX_EXP_EMPTY", "", 1);
  unsetenv("QX_EXP_UNSET");
  EXPECT_EQ(take(str_expand_vars("${QX_EXP_T}/x")), "/home/t/x");
  EXPECT_EQ(take(str_expand_vars("$QX_EXP_T/x")), "/home/t/x");
  EXPECT_EQ(take(str_expand_vars("[${QX_EXP_EMPTY}]")), "[]");
  {
    FdCapture log;
    EXPECT_EQ(take(str_expand_vars("${QX_EXP_UNSET}")), "${QX_EXP_UNSET}");
    EXPECT_NE(log.Text().find("get_failed"), std::string::npos);
  }
  char out[16];
  EXPECT_STREQ(str_expand_vars_buf("$QX_EXP_T", out, sizeof out), "/home/t");
  char small[4];
  FdCapture log;
  EXPECT_EQ(str_expand_vars_buf("$QX_EXP_T", small, sizeof small), nullptr);  // does not fit
  EXPECT_STREQ(small, "");
}

TEST(ExpandVars, LongTextsAndNames) {
  Vars vars;
  std::string name(6000, 'n');
  vars.values = {{name, "v"}};
  std::string text(9000, 't');
  EXPECT_EQ(take(str_expand_vars_imp((text + "${" + name + "}" + text).c_str(), table_get, &vars)),
            text + "v" + text);
}

TEST(ExpandVars, GlobTemplates) {
  struct {
    const char *in, *want;
  } rows[] = {
      {"log_${date}.txt", "log_?*.txt"},
      {"$host-${pid}.log", "?*-?*.log"},
      {"plain.log", "plain.log"},
      {"${}", ""},
  };
  for (auto &r : rows) EXPECT_EQ(take(str_expand_vars_glob(r.in)), r.want) << r.in;
  char out[16];
  EXPECT_STREQ(str_expand_vars_glob_buf("a_${x}", out, sizeof out), "a_?*");
}

TEST(ExpandPctVars, Table) {
  Vars vars;
  vars.values = {{"HOME", "/h"}, {"E", ""}, {"", "never"}};
  vars.values.erase("");
  struct {
    const char *in, *want;
  } rows[] = {
      {"%HOME%/x", "/h/x"}, {"100%", "100%"},       {"%UNSET%", "%UNSET%"}, {"a%E%b", "ab"},
      {"%%", "%%"},         {"%HOME%%HOME%", "/h/h"}, {"50% off", "50% off"}, {"x%HOME", "x%HOME"},
      {"", ""},
  };
  for (auto &r : rows) EXPECT_EQ(take(str_expand_pct_vars_imp(r.in, table_get, &vars)), r.want) << r.in;
  setenv("QX_PCT_T", "v", 1);
  EXPECT_EQ(take(str_expand_pct_vars("[%QX_PCT_T%]")), "[v]");
  char out[8];
  EXPECT_STREQ(str_expand_pct_vars_buf("%QX_PCT_T%!", out, sizeof out), "v!");
}

}  // namespace
