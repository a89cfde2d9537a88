// Rule sets as a whole: loads from texts and files, the rule_mode and include
// directives with their errors, expansion of ${name}, the owner's checks,
// dumps, hash, copy, counts, walks, and reloads while records are filtered.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/log_hook.h"
#include "libpal/hash/crc.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_time.h"
#include "pal_qexpr/qexpr_rec.h"

namespace {

// Exercises loading, dumping, copying and reloading of whole rule sets. Most tests load rules from
// a string or from files in a temporary RulesDir, then compare the text dump, the error message
// and the verdict of drop(). Tests of failing loads take a dump beforehand and expect the same one
// afterwards, which shows that a load takes effect completely or not at all. Dumps come back as
// heap strings, so they pass through take(), which copies and frees them and turns null into a
// visible "(null)". Some tests set environment variables, which the whole process shares, and
// unset them at the end.
std::string take(char *s) {
  std::string r = s ? s : "(null)";
  os_free(s);
  return r;
}

std::string dump(qexpr_t *q) { return take(qexpr_dump_rules_str(q)); }

// A directory of rules files, removed with its files at scope end.
class RulesDir {
 public:
  RulesDir() {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a string literal. Its result points into the array, which is why dir_ keeps a copy.
    char tmpl[] = "/tmp/qexpr.XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~RulesDir() {
    // The files go first because remove() deletes a directory only when it is empty.
    for (const auto &f : files_) remove(f.c_str());
    remove(dir_.c_str());
  }
  std::string write(const std::string &name, const std::string &text) {
    std::string p = dir_ + "/" + name;
    FILE *f = fopen(p.c_str(), "w");
    fputs(text.c_str(), f);
    // Closing flushes the text, so a loader that opens the path after write() returns sees the
    // whole file.
    fclose(f);
    files_.push_back(p);
    return p;
  }
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_;
  // Full paths of the files written; a file created in the directory by other means would keep the
  // destructor from removing it.
  std::vector<std::string> files_;
};

TEST(QexprDump, LineFormsOfEveryKind) {
  // The dump normalises what was loaded: 'n t' returns in double quotes because of its blank,
  // while "x\ty" has none and returns bare, its tab written as backslash and t. The directive note
  // is not one the loader knows, but being disabled it is kept and not applied, its argument still
  // in the original quotes.
  Rules q("@ rule_mode and\n~level <= 6\n!tag == 'n t'\nmsg gfind err\n~ @ note 'a b'\nmsg == \"x\\ty\"");
  EXPECT_EQ(dump(q.get()),
            "# rule_mode=and\n"
            "#main----------------------\n"
            "@ rule_mode and\n"
            "~  level <= 6\n"
            "! tag == \"n t\"\n"
            " msg gfind err\n"
            "~ @ note 'a b'\n"
            " msg == x\\ty\n"
            "#include-------------------\n"
            "#end-----------------------\n");
  // The main dump leaves out the #include section, heading included, but keeps the #end line.
  EXPECT_EQ(take(qexpr_dump_main_rules(q.get())),
            "# rule_mode=and\n#main----------------------\n@ rule_mode and\n~  level <= 6\n! tag == \"n t\"\n"
            " msg gfind err\n~ @ note 'a b'\n msg == x\\ty\n#end-----------------------\n");
}

TEST(QexprDump, NullSetFailsTheAssertion) {
  LogHook hook;
  // The failed assertion logs and returns null instead of ending the process, so both calls can be
  // checked in one test.
  EXPECT_EQ(qexpr_dump_rules_str(nullptr), nullptr);
  EXPECT_EQ(qexpr_dump_main_rules(nullptr), nullptr);
  EXPECT_TRUE(hook.Has(LOG_LV_ERR, "pal", "expr[h!=NULL]: assert failed"));
}

TEST(QexprHash, ChecksumOfTheFullDump) {
  Rules a("level <= 6"), b("level <= 6"), c("level <= 7"), d("@ rule_mode and\nlevel <= 6");
  std::string text = dump(a.get());
  // The checksum starts from 0 and covers the bytes of the dump without the terminating null. Any
  // change to the dump format therefore changes the hash of every set.
  EXPECT_EQ(qexpr_hash(a.get()), crc64_update(text.data(), text.size(), 0));
  EXPECT_EQ(qexpr_hash(a.get()), qexpr_hash(b.get()));
  EXPECT_NE(qexpr_hash(a.get()), qexpr_hash(c.get()));
  EXPECT_NE(qexpr_hash(a.get()), qexpr_hash(d.get()));
  // Only the "# rule_mode=" line of the dump changes here, and that is enough to give a different
  // hash although the rules are the same.
  qexpr_set_mode(b.get(), 1);
  EXPECT_NE(qexpr_hash(a.get()), qexpr_hash(b.get()));
}

TEST(QexprLoad, IncludeFileGoesToTheIncludeList) {
  RulesDir d;
  d.write("inc.rules", "tag == net\n@ rule_mode and\n");
  setenv("QXT_RULES_DIR", d.dir().c_str(), 1);
  // Unquoted, the variable is expanded while the text is parsed, so the dump shows the real path.
  // In single quotes the reference stays in the stored rule, yet the file is still found, so the
  // directive expands its path again when it is applied.
  for (const char *text : {"@ include ${QXT_RULES_DIR}/inc.rules\nlevel <= 6",
                           "@ include '${QXT_RULES_DIR}/inc.rules'\nlevel <= 6"}) {
    Rules q(text);
    // The header says "and" although only the included file sets it: a rule_mode in an include
    // applies to the whole set.
    std::string want = "# rule_mode=and\n#main----------------------\n@ include " + d.dir() +
                       "/inc.rules\n level <= 6\n#include-------------------\n tag == net\n@ rule_mode and\n"
                       "#end-----------------------\n";
    // A quote in the text marks the second form, whose dump must show the reference in place of
    // the directory.
    if (strchr(text, '\'')) want.replace(want.find(d.dir()), d.dir().size(), "${QXT_RULES_DIR}");
    EXPECT_EQ(dump(q.get()), want);
    EXPECT_EQ(q.drop({U8("level", 3), S("tag", "net")}), 0);
    // Level 3 passes the main rule, so this drop comes from the included one; in the next line
    // level 7 fails the main rule.
    EXPECT_EQ(q.drop({U8("level", 3), S("tag", "disk")}), 1);
    EXPECT_EQ(q.drop({U8("level", 7), S("tag", "net")}), 1);
  }
  unsetenv("QXT_RULES_DIR");
}

struct LoadErrRow {
  // The err text must match in full. In IncludedFileErrors, text is not a rule but the name of a
  // file without its ending.
  const char *text, *err;
};

TEST(QexprLoad, DirectiveErrorsLeaveTheActiveRules) {
  // Two rows start with a valid "level == 1", so a load that kept the rules before the error would
  // show up in the dump. Positions are line:column, so 2:1 is the 9 that opens the second line. An
  // unset variable keeps its ${...} form in the path, and opening that path fails.
  const LoadErrRow rows[] = {
      {"@ rule_mode xor", "rule_mode = xor error, [or and]"},
      {"level == 1\n@ bogus 1", "unsupprot cmd [bogus] error"},
      {"@ include /nonexistent/x.rules", "include [/nonexistent/x.rules][/nonexistent/x.rules] error: No such file or directory"},
      {"@ include '${QXT_UNSET_VAR_X}/r'", "include [${QXT_UNSET_VAR_X}/r][${QXT_UNSET_VAR_X}/r] error: No such file or directory"},
      {"level == 1\n9 == 1", "2:1 [9-0x39] error: Var must start with letter or underscore"},
  };
  // Clears any value inherited from the caller's environment, which would change the expected
  // message.
  unsetenv("QXT_UNSET_VAR_X");
  Rules q("@ rule_mode and\nlevel <= 6");
  const std::string before = dump(q.get());
  for (const LoadErrRow &r : rows) {
    char err[QEXPR_ERR_SIZE] = "";
    EXPECT_EQ(qexpr_load_rules_str(q.get(), r.text, err), -1) << r.text;
    EXPECT_STREQ(err, r.err) << r.text;
    EXPECT_EQ(dump(q.get()), before) << r.text;
  }
  EXPECT_EQ(q.drop({U8("level", 3)}), 0);
}

TEST(QexprLoad, OnlyOneLevelOfInclude) {
  RulesDir d;
  std::string inner = d.write("inner.rules", "tag == x\n");
  std::string outer = d.write("outer.rules", "level == 1\n@ include " + inner + "\n");
  // The path is put together by hand because the file has to name itself, and write() returns the
  // path only after the text is given.
  std::string self = d.dir() + "/self.rules";
  d.write("self.rules", "level == 1\n@ include " + self + "\n");
  Rules q("level == 5");
  const std::string before = dump(q.get());
  for (const std::string &text : {"@ include " + outer, std::string("@ include ") + self}) {
    char err[QEXPR_ERR_SIZE] = "";
    EXPECT_EQ(qexpr_load_rules_str(q.get(), text.c_str(), err), -1) << text;
    EXPECT_STREQ(err, "Only one level of include is supported");
    EXPECT_EQ(dump(q.get()), before);
  }
  char err[QEXPR_ERR_SIZE] = "";
  // Loaded directly, self.rules is the main file and its include is the first level; the include
  // inside that copy is the second and fails. outer.rules loads below because inner.rules includes
  // nothing, although the same file failed above when a text included it.
  EXPECT_EQ(qexpr_load_rules_file(q.get(), self.c_str(), err), -1);
  EXPECT_STREQ(err, "Only one level of include is supported");
  EXPECT_EQ(qexpr_load_rules_file(q.get(), outer.c_str(), err), 0) << err;
  // Level 2 fails the main rule, so only the included "tag == x" can keep the record in mode "or".
  EXPECT_EQ(q.drop({U8("level", 2), S("tag", "x")}), 0);
}

TEST(QexprLoad, IncludedFileErrors) {
  RulesDir d;
  std::string bad = d.write("bad.rules", "level == 1\nlevel ?? 2\n");
  std::string mode = d.write("mode.rules", "@ rule_mode maybe\n");
  const LoadErrRow rows[] = {
      {"bad", "2:7 [?-0x3f] syntax error=3"},
      {"mode", "rule_mode = maybe error, [or and]"},
  };
  for (const LoadErrRow &r : rows) {
    Rules q("");
    char err[QEXPR_ERR_SIZE] = "";
    std::string text = "@ include " + d.dir() + "/" + r.text + ".rules";
    EXPECT_EQ(qexpr_load_rules_str(q.get(), text.c_str(), err), -1);
    EXPECT_STREQ(err, r.err);
    // Directives count as main rules, so 0 shows that not even the include line was kept.
    EXPECT_EQ(qexpr_main_count(q.get()), 0);
  }
}

TEST(QexprLoad, FileEntryReportsAnUnreadableFile) {
  RulesDir d;
  std::string good = d.write("good.rules", "@ rule_mode and\nlevel <= 6\n");
  // The second line ends after the field name, without operator or value, so the error is found
  // only at the end of the file.
  std::string bad = d.write("bad.rules", "level <= 6\nlevel");
  Rules q("level == 9");
  const std::string before = dump(q.get());
  char err[QEXPR_ERR_SIZE] = "";
  EXPECT_EQ(qexpr_load_rules_file(q.get(), "/nonexistent/rules", err), -1);
  // The main file gets this fixed text, without the path and system error that a failed include
  // reports.
  EXPECT_STREQ(err, "file open failed");
  EXPECT_EQ(qexpr_load_rules_file(q.get(), bad.c_str(), err), -1);
  EXPECT_STREQ(err, "2:0 mode=3 Incomplete expression error");
  EXPECT_EQ(dump(q.get()), before);
  EXPECT_EQ(qexpr_load_rules_file(q.get(), good.c_str(), err), 0) << err;
  EXPECT_EQ(q.drop({U8("level", 3)}), 0);
  EXPECT_EQ(q.drop({U8("level", 9)}), 1);
}

TEST(QexprLoad, ValuesExpandVariablesDayWordsAndTheEnvironment) {
  setenv("QXT_TAG", "disk", 1);
  char today[32], week[32];
  // The expected dates come from the library's own day-word function; ASSERT stops the test here
  // because the buffers would hold nothing usable after a failure.
  ASSERT_NE(os_get_date_rel("today", today, sizeof today), nullptr);
  ASSERT_NE(os_get_date_rel("last_week", week, sizeof week), nullptr);
  // References are expanded when bare or in double quotes, while single quotes keep them as plain
  // text.
  Rules q("tag == ${QXT_TAG}\nday == ${today}\nday >= \"${last_week}\"\nraw == '${QXT_TAG}'");
  EXPECT_EQ(take(qexpr_dump_main_rules(q.get())), std::string("# rule_mode=or\n#main----------------------\n") +
                                                      " tag == disk\n day == " + today + "\n day >= " + week +
                                                      "\n raw == ${QXT_TAG}\n#end-----------------------\n");
  unsetenv("QXT_TAG");
}

struct FakeOwner {
  static bool has_field(void *, const char *name) { return strcmp(name, "level") == 0 || strcmp(name, "tag") == 0; }
  static char *get_var(void *, const char *name) {
    // Each hit returns a new heap copy that nothing here frees, so releasing it is left to the
    // caller. Null means the owner does not know the name.
    return strcmp(name, "today") == 0 || strcmp(name, "V") == 0 ? os_strdup("owned") : nullptr;
  }
};

TEST(QexprLoad, OwnerNamesFieldsAndSuppliesVariables) {
  const qexpr_owner_t owner = {FakeOwner::has_field, FakeOwner::get_var, false, false, nullptr};
  qexpr_t *q = qexpr_init(&owner);
  char err[QEXPR_ERR_SIZE] = "";
  EXPECT_EQ(qexpr_load_rules_str(q, "level == 1\nnosuch == 2", err), -1);
  EXPECT_STREQ(err, "var [nosuch] does not exist");
  // has_field rejects rule_mode, yet this loads, so directive names are not checked as fields.
  // ${today} becomes "owned", which shows that the owner is asked before the built-in day words.
  EXPECT_EQ(qexpr_load_rules_str(q, "@ rule_mode and\ntag == ${V}\ntag != ${today}", err), 0) << err;
  EXPECT_EQ(take(qexpr_dump_main_rules(q)),
            "# rule_mode=and\n#main----------------------\n@ rule_mode and\n tag == owned\n tag != owned\n"
            "#end-----------------------\n");
  qexpr_exit(q);
}

struct Walked {
  int enabled, is_directive;
  // A std::string copy, so the entry does not depend on how long the walked set keeps its text.
  std::string name;
  int opcode;
  std::string value;
  int kind;
};

void walk(int enabled, int is_directive, const char *name, int opcode, const char *value, int kind, void *ctx,
          const void *rule) {
  EXPECT_NE(rule, nullptr);
  // ctx must be the vector that was given to qexpr_foreach_main; the cast cannot check it.
  static_cast<std::vector<Walked> *>(ctx)->push_back({enabled, is_directive, name, opcode, value, kind});
}

TEST(QexprSet, CountsWalkCopyAndAddedRules) {
  Rules q("@ rule_mode and\n~level <= 6\n!tag glob 'n*'");
  // The count includes the directive and the disabled rule, not just the one rule that can decide.
  EXPECT_EQ(qexpr_main_count(q.get()), 3);
  EXPECT_EQ(qexpr_has_rules(q.get()), 1);
  std::vector<Walked> w;
  qexpr_foreach_main(q.get(), walk, &w);
  // ASSERT, because the lines below index w[0] to w[2].
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].is_directive, 1);
  EXPECT_EQ(w[0].name, "rule_mode");
  // A directive has no operator and reports 0, which is also the code of findhex, so is_directive
  // has to be looked at before opcode.
  EXPECT_EQ(w[0].opcode, 0);
  EXPECT_EQ(w[0].kind, 0);
  EXPECT_EQ(w[1].enabled, 0);
  EXPECT_EQ(w[1].opcode, QOP_LE);
  EXPECT_EQ(w[2].kind, QEXPR_NEGATED);
  EXPECT_EQ(w[2].opcode, QOP_GLOB);
  EXPECT_EQ(w[2].value, "n*");

  Rules c("level == 1");
  EXPECT_EQ(qexpr_copy(c.get(), q.get()), 0);
  EXPECT_EQ(dump(c.get()), dump(q.get()));
  EXPECT_EQ(qexpr_hash(c.get()), qexpr_hash(q.get()));
  EXPECT_EQ(qexpr_copy(c.get(), nullptr), -1);

  Rules off("~ level == 1\n@ rule_mode and");
  // A disabled rule and a directive do not count as rules here, though qexpr_main_count below
  // still counts both.
  EXPECT_EQ(qexpr_has_rules(off.get()), 0);
  EXPECT_EQ(qexpr_main_count(off.get()), 2);

  // The count keeps its low 8 bits.
  std::string many;
  for (int i = 0; i < 300; i++) many += "level == " + std::to_string(i) + "\n";
  Rules m(many.c_str());
  // 300 & 0xff is 44, so the result is no measure of size for sets of 256 or more and would be 0
  // for exactly 256.
  EXPECT_EQ(qexpr_main_count(m.get()), 300 & 0xff);
  // The rule for 250 lies beyond the reported 44 and still decides, so filtering does not stop at
  // the shortened count.
  EXPECT_EQ(m.drop({U8("level", 250)}), 0);
}

TEST(QexprSet, AddRulesChecksTheOperator) {
  Rules q("");
  LogHook hook;
  // An unknown operator is refused when the rule is added, and the dump below shows that nothing
  // of it reached the pending list.
  EXPECT_EQ(qexpr_add_rules(q.get(), 1, "level", "bogus", "1", QEXPR_RULE), -1);
  EXPECT_TRUE(hook.Has(LOG_LV_ERR, "pal", "opcode=[bogus] Unsupported"));
  EXPECT_EQ(qexpr_add_rules(q.get(), 1, "rule_mode", nullptr, "and", QEXPR_DIRECTIVE), 0);
  EXPECT_EQ(qexpr_add_rules(q.get(), 1, "tag", "!find", "net", QEXPR_RULE), 0);
  char err[QEXPR_ERR_SIZE] = "";
  ASSERT_EQ(qexpr_commit(q.get(), err), 0) << err;
  EXPECT_EQ(take(qexpr_dump_main_rules(q.get())),
            "# rule_mode=and\n#main----------------------\n@ rule_mode and\n tag !find net\n"
            "#end-----------------------\n");
  EXPECT_EQ(qexpr_add_rules(q.get(), 1, "x", nullptr, "1", QEXPR_DIRECTIVE), 0);
  // An unknown directive name passes qexpr_add_rules and is refused only at the commit, which
  // leaves the two active rules in place.
  EXPECT_EQ(qexpr_commit(q.get(), err), -1);
  EXPECT_STREQ(err, "unsupprot cmd [x] error");
  EXPECT_EQ(qexpr_main_count(q.get()), 2);
}

TEST(QexprSet, ReloadWhileFiltering) {
  Rules q("level <= 6");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread filter([&] {
    const TRec low = {U8("level", 3)};
    while (!stop) {
      // Both rule sets keep level 3.
      if (q.drop(low) != 0) bad++;
    }
  });
  char err[QEXPR_ERR_SIZE];
  for (int i = 0; i < 2000; i++)
    ASSERT_EQ(qexpr_load_rules_str(q.get(), i % 2 ? "level <= 6" : "@ rule_mode and\nlevel < 4\ntag !find x", err), 0);
  // The thread loops until it sees this flag, so it must be set before join, which would otherwise
  // wait forever.
  stop = true;
  filter.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
