// Verdicts of rule sets on records: every operator over texts and numbers,
// ignored case, both modes with their short-circuits, negated, disabled and
// directive statements, and fields the record cannot supply.
#include <gtest/gtest.h>

#include "common/log_hook.h"
#include "pal_qexpr/qexpr_rec.h"

namespace {

// Checks what rule sets decide about records, mostly by running tables of inputs against expected
// results. The text operators are called directly through expr_operate_str, while the filter tests
// build a Rules object from a text and hand a record to drop(), which reads the fields through
// rec_field. drop() gives 0 to keep a record and 1 to drop it, and the tables differ in which
// sense they store: NumRow holds whether the condition is true, VerdictRow holds the drop result
// itself. Each table row gets its own rule set, so no mode or rule carries over to the next row.
struct OpRow {
  const char *text, *value;
  int opcode;
  bool icase;
  int expect;
};

TEST(ExprOperateStr, EveryOperatorOverTexts) {
  const OpRow rows[] = {
      {"net", "net", QOP_EQ, false, 1},          {"Net", "net", QOP_EQ, false, 0},
      {"Net", "net", QOP_EQ, true, 1},           {"net", "disk", QOP_NE, false, 1},
      {"Net", "net", QOP_NE, true, 0},           {"abc", "abd", QOP_LT, false, 1},
      {"abd", "abc", QOP_LT, false, 0},          {"B", "a", QOP_LT, false, 1},
      {"B", "a", QOP_LT, true, 0},               {"abd", "abc", QOP_GT, false, 1},
      {"abc", "abc", QOP_GT, false, 0},          {"abc", "abc", QOP_LE, false, 1},
      {"abd", "abc", QOP_LE, false, 0},          {"abc", "abc", QOP_GE, false, 1},
      {"abb", "abc", QOP_GE, false, 0},          {"ABC", "abc", QOP_GE, true, 1},
      {"network", "net", QOP_FIND, false, 1},    {"disk", "net", QOP_FIND, false, 0},
      {"NETwork", "net", QOP_FIND, false, 0},    {"NETwork", "net", QOP_FIND, true, 1},
      {"disk", "net", QOP_NFIND, false, 1},      {"network", "net", QOP_NFIND, false, 0},
      {"an err here", "err", QOP_GFIND, false, 1}, {"error", "err", QOP_GFIND, false, 0},
      {"x-err.", "err", QOP_GFIND, false, 1},    {"err1", "err", QOP_GFIND, false, 0},
      {"an ERR here", "err", QOP_GFIND, true, 1}, {"error", "err", QOP_NGFIND, false, 1},
      {"AB", "4142", QOP_FINDHEX, false, 1},     {"AXB", "4142", QOP_FINDHEX, false, 0},
      {"AXB", "41 ?? 42", QOP_FINDHEX, false, 1}, {"ab", "4142", QOP_FINDHEX, true, 0},
      {"AXB", "4142", QOP_NFINDHEX, false, 1},   {"network", "net", QOP_STARTS, false, 1},
      {"Network", "net", QOP_STARTS, false, 0},  {"Network", "net", QOP_STARTS, true, 1},
      {"network", "net", QOP_NSTARTS, false, 0}, {"network", "work", QOP_ENDS, false, 1},
      {"netWORK", "work", QOP_ENDS, true, 1},    {"network", "net", QOP_NENDS, false, 1},
      {"file.txt", "*.log|*.txt", QOP_GLOB, false, 1}, {"file.c", "*.log|*.txt", QOP_GLOB, false, 0},
      {"FILE.TXT", "*.txt", QOP_GLOB, false, 0}, {"FILE.TXT", "*.txt", QOP_GLOB, true, 1},
      {"file.c", "*.log|*.txt", QOP_NGLOB, false, 1}, {"abc123", "^[a-z]+[0-9]+$", QOP_MATCH, false, 1},
      {"abc123x", "^[a-z]+[0-9]+$", QOP_MATCH, false, 0}, {"ABC", "^abc$", QOP_MATCH, true, 1},
      {"ABC", "^abc$", QOP_NMATCH, false, 1},    {"abc", "abc", 40, false, 0},
  };
  for (const OpRow &r : rows)
    EXPECT_EQ(expr_operate_str(r.text, r.value, r.opcode, r.icase, false), r.expect)
        << "[" << r.text << "] " << expr_opcode_name(r.opcode) << " [" << r.value << "] icase=" << r.icase;
}

TEST(ExprOperateStr, TraceLogsTheOperatorAndBothTexts) {
  LogHook hook;
  // The last argument turns the trace on; the result must stay the same as without it. The hook
  // has to exist before this call to catch the message.
  EXPECT_EQ(expr_operate_str("network", "net", QOP_FIND, false, true), 1);
  EXPECT_TRUE(hook.Has(LOG_LV_DBG, "pal", "find [network] [net]\n"));
}

TEST(ExprOpcode, NamesAndCodes) {
  // The codes are written as numbers, so renumbering an operator fails here even if its constant
  // follows along. From find onwards a negated operator is its plain form plus one, as in 14 and
  // 15; the pairs 6, 7 and 10, 11 are opposite directions, not negations.
  const struct {
    int code;
    const char *name;
  } rows[] = {{2, "=="}, {3, "!="}, {6, "<"}, {7, ">"}, {10, "<="}, {11, ">="}, {14, "find"}, {15, "!find"},
              {18, "gfind"}, {19, "!gfind"}, {0, "findhex"}, {1, "!findhex"}, {22, "startswith"},
              {23, "!startswith"}, {26, "endswith"}, {27, "!endswith"}, {30, "glob"}, {31, "!glob"},
              {34, "match"}, {35, "!match"}};
  for (const auto &r : rows) {
    EXPECT_EQ(expr_opcode_by_name(r.name), r.code) << r.name;
    EXPECT_STREQ(expr_opcode_name(r.code), r.name);
  }
  EXPECT_EQ(expr_opcode_by_name("FIND"), -1);  // exact names only
  EXPECT_EQ(expr_opcode_by_name("=<"), -1);
  // A null name is answered like an unknown one, with -1. 0 could not serve as the failure value
  // because it is the code of findhex.
  EXPECT_EQ(expr_opcode_by_name(nullptr), -1);
  EXPECT_STREQ(expr_opcode_name(4), "unkown(4)");  // ignore-case forms have no names
}

// One plain rule in mode "or": the record is kept exactly when the condition holds.
struct NumRow {
  const char *rule;
  TField field;
  // 1 when the condition holds, the reverse of drop(): "level == 6" on 6 has 1 here and must give
  // 0 from drop().
  int cond;
};

TEST(FilterDrop, NumberFieldsAtTheirWidthComparedIn64Bits) {
  // The field is cut to its width but the rule's number is not: U8 262 is read as 262 - 256 = 6
  // and equals 6, while the rule number 262 never equals a U8. Text operators see the decimal
  // digits, so 1234 contains "23". findhex sees the stored bytes, low byte first: 0x0A0B0C0D lies
  // in memory as 0d 0c 0b 0a and so contains 0c0b.
  const NumRow rows[] = {
      {"level == 6", U8("level", 6), 1},
      {"level == 262", U8("level", 6), 0},  // never truncated to the field's width
      {"level == 6", U8("level", 262), 1},  // the field is read at its width
      {"level != 6", U16("level", 7), 1},
      {"level < 7", U16("level", 6), 1},
      {"level < 6", U16("level", 6), 0},
      {"level > 65535", U16("level", 65535), 0},
      {"level > 65534", U16("level", 65535), 1},
      {"level <= 6", U32("level", 6), 1},
      {"level <= 6", U32("level", 7), 0},
      {"level >= 4294967296", U32("level", 4294967295u), 0},
      {"size >= 18446744073709551615", U64("size", ~0ull), 1},
      {"size == 0x10", U64("size", 16), 1},
      {"size find 23", U32("size", 1234), 1},
      {"size !find 5", U32("size", 1234), 1},
      {"size gfind 1234", U32("size", 1234), 1},
      {"size gfind 123", U32("size", 1234), 0},
      {"size startswith 12", U32("size", 1234), 1},
      {"size endswith 34", U32("size", 1234), 1},
      {"size glob 1*4", U32("size", 1234), 1},
      {"size match ^[0-9]{4}$", U64("size", 1234), 1},
      {"size !match ^[0-9]{4}$", U64("size", 12345), 1},
      {"size findhex 3412", U16("size", 0x1234), 1},  // bytes in memory order
      {"size findhex 1234", U16("size", 0x1234), 0},
      {"size findhex 0c0b", U32("size", 0x0A0B0C0D), 1},
      {"size findhex 00", U8("size", 0x100), 1},  // one byte wide
      {"size !findhex 0c0b", U32("size", 0x0A0B0C0D), 0},
      {"size < 4294967296", U64("size", 4294967296ull), 0},
  };
  for (const NumRow &r : rows) {
    Rules q(r.rule);
    // The message prints num as the row gives it, before any cut to the field's width, so a
    // failing U8 row with 262 shows 262.
    EXPECT_EQ(q.drop({r.field}), r.cond ? 0 : 1) << r.rule << " on " << r.field.num;
  }
}

struct VerdictRow {
  const char *rules;
  TRec rec;
  // The value drop() must return: 0 keeps the record, 1 drops it.
  int drop;
};

// Runs each row on a new rule set with the given owner; a null owner gives the default behaviour,
// in which case is ignored.
void check(const VerdictRow *rows, size_t n, const qexpr_owner_t *owner) {
  for (size_t i = 0; i < n; i++) {
    Rules q(rows[i].rules, owner);
    std::string rec;
    // str is null for number fields, and building a std::string from a null pointer is undefined,
    // so those fields print num instead.
    for (const TField &f : rows[i].rec) rec += std::string(f.name) + "=" + (f.str ? f.str : std::to_string(f.num)) + " ";
    EXPECT_EQ(q.drop(rows[i].rec), rows[i].drop) << "rules: " << rows[i].rules << "\nrecord: " << rec;
  }
}

TEST(FilterDrop, ModesNegationAndShortCircuits) {
  // A plain rule votes keep when its condition holds and drop when it fails; a negated rule votes
  // the other way round. Mode "or" stops at the first condition that holds, mode "and" at the
  // first that fails, and the vote of the rule where it stopped is the result. With "and", "level
  // <= 6" and "!tag == net", level 7 stops at the first rule with drop, although the tag disk
  // would have voted keep.
  const VerdictRow rows[] = {
      // Mode "or": the first rule that holds decides; else the last rule's verdict.
      {"level <= 6\ntag find net", {U8("level", 7), S("tag", "network")}, 0},
      {"level <= 6\ntag find net", {U8("level", 7), S("tag", "disk")}, 1},
      {"level <= 6\ntag find net", {U8("level", 3), S("tag", "disk")}, 0},
      {"level <= 6; tag find net", {U8("level", 7), S("tag", "disk")}, 1},
      // Mode "and" with a negated rule; case is ignored without an owner.
      {"@ rule_mode and\nlevel <= 6\n!tag == net", {U8("level", 6), S("tag", "disk")}, 0},
      {"@ rule_mode and\nlevel <= 6\n!tag == net", {U8("level", 6), S("tag", "net")}, 1},
      {"@ rule_mode and\nlevel <= 6\n!tag == net", {U8("level", 6), S("tag", "NET")}, 1},
      {"@ rule_mode and\nlevel <= 6\n!tag == net", {U8("level", 7), S("tag", "disk")}, 1},
      {"@ rule_mode and\nlevel <= 6\n!tag == net", {U8("level", 2), S("tag", "Net")}, 1},
      // A negated rule whose condition fails ends mode "and" with keep before later rules are seen.
      {"@ rule_mode and\n!tag == net\nlevel <= 6", {U8("level", 7), S("tag", "disk")}, 0},
      // In mode "or" a negated rule that holds ends it with drop.
      {"!tag == net\nlevel <= 6", {U8("level", 2), S("tag", "net")}, 1},
      {"!tag == net\nlevel <= 6", {U8("level", 2), S("tag", "disk")}, 0},
      // Mode "and", every rule holding: the last verdict (keep).
      {"@ rule_mode and\nlevel >= 1\nlevel <= 6", {U8("level", 3)}, 0},
      // Empty sets: drop in "or", keep in "and".
      {"", {U8("level", 3)}, 1},
      {"# only a comment\n", {U8("level", 3)}, 1},
      {"@ rule_mode and", {U8("level", 3)}, 0},
      // Disabled rules are ignored, alone and among others.
      {"~ level == 9", {U8("level", 3)}, 1},
      {"@ rule_mode and\n~level == 9", {U8("level", 3)}, 0},
      {"~ level == 3\nlevel == 9", {U8("level", 3)}, 1},
      {"~!tag == disk\ntag == disk", {S("tag", "disk")}, 0},
      // A disabled directive is not applied: the mode stays "or".
      {"~ @ rule_mode and\nlevel == 9", {U8("level", 3)}, 1},
      // A field the record cannot supply skips its rule.
      {"missing == 1\nlevel == 3", {U8("level", 3)}, 0},
      {"missing == 1", {U8("level", 3)}, 1},
      {"@ rule_mode and\nmissing == 1", {U8("level", 3)}, 0},
      // Values: quoted with blanks, escapes, directly after a symbolic operator.
      {"msg == 'a b'", {S("msg", "a b")}, 0},
      {"msg == \" a b\"", {S("msg", " a b")}, 0},
      {"msg == ' a b'", {S("msg", "a b")}, 0},
      {"msg == a\\040b", {S("msg", "a b")}, 0},
      {"msg == \"tab\\there\"", {S("msg", "tab\there")}, 0},
      {"level<=6", {U8("level", 6)}, 0},
      {"level<=6", {U8("level", 7)}, 1},
      {"level != 6", {U8("level", 6)}, 1},
      {"msg gfind err", {S("msg", "an err here")}, 0},
      {"msg gfind err", {S("msg", "error")}, 1},
      // A '$' that is no ${...} reference stays in the value.
      {"msg match \"err$\"", {S("msg", "an err")}, 0},
      {"msg match \"err$\"", {S("msg", "an error")}, 1},
  };
  // The null owner matters to these rows: "!tag == net" on "NET" expects a drop, which needs case
  // to be ignored.
  check(rows, sizeof rows / sizeof rows[0], nullptr);
}

TEST(FilterDrop, OwnerKeepsCaseForTextsOnly) {
  // The same kind of comparison that succeeds without an owner fails here when only the case
  // differs, and a lone failing rule in mode "or" drops the record. The level row shows that
  // number comparison is not affected.
  const VerdictRow rows[] = {
      {"tag == net", {S("tag", "NET")}, 1},
      {"tag == net", {S("tag", "net")}, 0},
      {"tag find net", {S("tag", "NETWORK")}, 1},
      {"tag glob N*", {S("tag", "net")}, 1},
      {"level == 6", {U8("level", 6)}, 0},
  };
  check(rows, sizeof rows / sizeof rows[0], &kExactCase);
}

TEST(FilterDrop, AddedRulesReplaceTheActiveOnesAtCommit) {
  Rules q("level == 9");
  char err[QEXPR_ERR_SIZE] = "";
  // The new rule goes to a pending list that filtering does not look at until qexpr_commit.
  ASSERT_EQ(qexpr_add_rules(q.get(), 1, "level", "==", "1", QEXPR_RULE), 0);
  EXPECT_EQ(q.drop({U8("level", 9)}), 0);  // nothing changes before the commit
  ASSERT_EQ(qexpr_commit(q.get(), err), 0) << err;
  EXPECT_EQ(q.drop({U8("level", 1)}), 0);
  // Level 9 is dropped now because the commit replaced the old rule. Had it appended, mode "or"
  // would still keep level 9.
  EXPECT_EQ(q.drop({U8("level", 9)}), 1);
}

TEST(FilterDrop, UnreadableFieldIsLoggedAndTraceShowsEachRule) {
  // This differs from kExactCase only in the third member, which turns on the trace of each
  // evaluated rule.
  qexpr_owner_t owner = {nullptr, nullptr, true, false, nullptr};
  Rules q("missing == 1\nlevel <= 6", &owner);
  LogHook hook;
  // The unreadable field is logged and its rule skipped; the verdict then comes from level <= 6,
  // which holds and keeps the record.
  EXPECT_EQ(q.drop({U8("level", 3)}), 0);
  EXPECT_TRUE(hook.Has(LOG_LV_ERR, "pal", "var_proc get_arg1 [missing] failed\n"));
  EXPECT_TRUE(hook.Has(LOG_LV_DBG, "pal", "level <=[3] [6] = 1\n"));
}

TEST(FilterDrop, MatchPatternsAreReusedAndBadOnesLoggedEachTime) {
  Rules q("msg match '^(err|warn)[0-9]+$'"), ic("msg match ^ERR"), exact("msg match ^ERR", &kExactCase);
  // Repeated passes over matching and failing texts show that a pattern gives the same answer on
  // later uses as on its first.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(q.drop({S("msg", "err42")}), 0);
    EXPECT_EQ(q.drop({S("msg", "err42x")}), 1);
    EXPECT_EQ(ic.drop({S("msg", "error")}), 0);
    EXPECT_EQ(exact.drop({S("msg", "error")}), 1);
  }
  Rules c("");
  // The copy must be able to match by itself, so the pattern has to work in the new set too.
  ASSERT_EQ(qexpr_copy(c.get(), q.get()), 0);
  EXPECT_EQ(c.drop({S("msg", "warn7")}), 0);
  // A pattern that does not compile still loads, since Rules expects the load to succeed; the
  // error appears only when a record is filtered.
  Rules bad("msg match '('"), nbad("msg !match '('");
  LogHook hook;
  EXPECT_EQ(bad.drop({S("msg", "(")}), 1);
  EXPECT_EQ(bad.drop({S("msg", "(")}), 1);
  // With an unusable pattern match does not hold and !match does, so the same error drops the
  // record in one set and keeps it in the other.
  EXPECT_EQ(nbad.drop({S("msg", "(")}), 0);
  int logged = 0;
  // rfind with position 0 can only match at the start, which makes this a prefix test; the bool
  // adds 1 for each matching message.
  for (const LogCall &l : hook.calls()) logged += l.text.rfind("regcomp", 0) == 0;
  // Three evaluations give three messages: the second use of the same bad rule logs again.
  EXPECT_EQ(logged, 3);
}

TEST(FilterDrop, SetModeAndNullArguments) {
  Rules q("level == 9");
  EXPECT_EQ(q.drop({U8("level", 3)}), 1);
  // 1 selects mode "and". The change acts at once, without a reload or commit.
  qexpr_set_mode(q.get(), 1);
  EXPECT_EQ(q.drop({U8("level", 3)}), 1);  // the failing rule ends "and" with drop
  // Without a rule set or without a field callback the record is kept, unlike an empty set in mode
  // "or", which drops it.
  EXPECT_EQ(qexpr_filter_drop(nullptr, rec_field, nullptr), 0);
  EXPECT_EQ(qexpr_filter_drop(q.get(), nullptr, nullptr), 0);
}

}  // namespace
