// The settable-variable, command-item and show-item managers: registration
// and its refusals, lookup, set and get, and the help, dump and JSON texts.
#include <gtest/gtest.h>

#include <string>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/value/dvar.h"
#include "libpal/value/dvar_log.h"
#include "libpal/value/fvar.h"
#include "libpal/value/rvar.h"

using std::string;

namespace {

// Registers records by name with three managers, for settable variables, command items and show
// items, then checks lookups, calls and generated texts. Texts and name arrays returned by a
// manager belong to the caller, so two helpers turn them into strings and free them, writing a
// null as "<null>". The variable tests work on global strings behind setter and getter callbacks,
// which the fixture resets before each test.
string take(char *s) {
  string r = s ? s : "<null>";
  os_free(s);
  return r;
}

// Separates the items with commas and frees the array. A null array gives "<null>", which keeps it
// apart from an empty array, whose result is an empty string.
string joined(str_array_t *a) {
  string r;
  for (uint32_t i = 0; a && i < a->count; i++) r += (i ? "," : "") + string(a->items[i]);
  if (!a) r = "<null>";
  str_array_free(a);
  return r;
}

string g_mode = "fast";
// On refusal it writes the reason to err, leaves g_mode alone and returns -3. That code differs
// from the manager's own -1 and -12, so a test can see that the callback's result is passed
// through.
int mode_set(const char *value, char *err) {
  if (strcmp(value, "fast") && strcmp(value, "slow")) {
    snprintf(err, DVAR_ERR_SIZE, "bad mode %s", value);
    return -3;
  }
  g_mode = value;
  return 0;
}
int mode_get(char *buf, size_t size) {
  snprintf(buf, size, "%s", g_mode.c_str());
  return 0;
}

string g_note = "two words";
// Accepts any text, which lets the dump and JSON tests store blanks, quotes and backslashes.
int note_set(const char *value, char *) {
  g_note = value;
  return 0;
}
int note_get(char *buf, size_t size) {
  snprintf(buf, size, "%s", g_note.c_str());
  return 0;
}

struct Dvars : ::testing::Test {
  // The framework builds a new fixture object for each test, so each one starts with an empty
  // manager. The records below are members too and still exist when TearDown destroys the manager.
  dvar_mgr_t *mgr = dvar_mgr_init();
  dvar_t mode{"mode", DVAR_KIND_ENUM, "fast|slow", "Speed", mode_set, mode_get, {}};
  // Has no callbacks, so it can be registered only because SetUp gives it an integer value first.
  dvar_t count{"count", 0, "", "A number", nullptr, nullptr, {}};
  dvar_t note{"note", 0, "", "Free \"text\"", note_set, note_get, {}};
  void SetUp() override {
    ASSERT_NE(mgr, nullptr);
    count.value.type = VALUE_TYPE_INT;
    count.value.v.i = 3;
    g_mode = "fast";
    g_note = "two words";
  }
  void TearDown() override { dvar_mgr_exit(mgr); }
};

}  // namespace

TEST_F(Dvars, AddRefusesDuplicatesAndIncompleteRecords) {
  EXPECT_EQ(dvar_mgr_add(mgr, &mode), 0);
  // Complete in itself, with a setter of its own, so the name is the sole ground for refusing it.
  dvar_t again{"mode", 0, "", "", mode_set, nullptr, {}};
  EXPECT_EQ(dvar_mgr_add(mgr, &again), -1);
  dvar_t empty{"empty", 0, "", "", nullptr, nullptr, {}};
  EXPECT_EQ(dvar_mgr_add(mgr, &empty), -1);
  empty.value.type = VALUE_TYPE_DOUBLE;  // no integer value either
  EXPECT_EQ(dvar_mgr_add(mgr, &empty), -1);
  EXPECT_TRUE(dvar_mgr_exist(mgr, "mode"));
  EXPECT_FALSE(dvar_mgr_exist(mgr, "Mode"));  // case-sensitive
  EXPECT_FALSE(dvar_mgr_exist(mgr, "empty"));
}

TEST_F(Dvars, SetAndGet) {
  dvar_mgr_add(mgr, &mode);
  dvar_mgr_add(mgr, &count);
  char err[DVAR_ERR_SIZE];
  char buf[DVAR_VALUE_SIZE];
  EXPECT_EQ(dvar_mgr_set(mgr, "nosuch", "value", err), -12);
  EXPECT_STREQ(err, "The set variable 'nosuch' does not exist");
  EXPECT_EQ(dvar_mgr_set(mgr, "mode", "slow", err), 0);
  EXPECT_EQ(g_mode, "slow");
  EXPECT_EQ(dvar_mgr_set(mgr, "mode", "warp", err), -3);
  EXPECT_STREQ(err, "bad mode warp");
  EXPECT_EQ(dvar_mgr_set(mgr, "count", "17", err), 0);
  EXPECT_EQ(count.value.v.i, 17);
  // The refused text leaves the earlier value in place, as the read that follows still gives 17.
  EXPECT_EQ(dvar_mgr_set(mgr, "count", "many", err), -1);
  EXPECT_EQ(dvar_mgr_get(&count, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "17");
  EXPECT_EQ(dvar_mgr_get(&mode, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "slow");
  // With neither a getter nor an integer value it can be set but not read, and the buffer then
  // receives an error text instead of a value. The getter call takes the record itself, so no
  // registration is needed.
  dvar_t setonly{"so", 0, "", "", mode_set, nullptr, {}};
  EXPECT_EQ(dvar_mgr_get(&setonly, buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "error: not support");
}

TEST_F(Dvars, HelpDumpNamesRange) {
  dvar_mgr_add(mgr, &mode);
  dvar_mgr_add(mgr, &count);
  dvar_mgr_add(mgr, &note);
  EXPECT_EQ(take(dvar_mgr_help(mgr)),
            "set mode [fast|slow] -- Speed\nset count [] -- A number\nset note [] -- Free \"text\"\n");
  // A value that contains a blank is put in single quotes; the others are written bare.
  EXPECT_EQ(take(dvar_mgr_dump(mgr)), "mode=fast\ncount=3\nnote='two words'\n");
  EXPECT_EQ(joined(dvar_mgr_names(mgr)), "mode,count,note");
  EXPECT_EQ(joined(dvar_mgr_range(mgr, "mode")), "fast,slow");
  EXPECT_EQ(joined(dvar_mgr_range(mgr, "nosuch")), "<null>");
}

TEST_F(Dvars, JsonEmptyAndEscaped) {
  EXPECT_EQ(take(dvar_mgr_json(mgr)), "[]");
  dvar_mgr_add(mgr, &mode);
  // The "|" between the range's choices becomes "/" in JSON. A record with an empty range, such as
  // note below, gets no range key at all.
  EXPECT_EQ(take(dvar_mgr_json(mgr)),
            "[{\"desc\":\"Speed\",\"name\":\"mode\",\"value\":\"fast\",\"type\":\"enum\",\"range\":\"fast/slow\"} ]");
  dvar_mgr_add(mgr, &note);
  // Each quote and backslash of the value must gain one backslash in the JSON. The expected
  // literal shows more of them because C++ escapes it once again.
  g_note = "say \"hi\"\\";
  EXPECT_EQ(take(dvar_mgr_json(mgr)),
            "[{\"desc\":\"Speed\",\"name\":\"mode\",\"value\":\"fast\",\"type\":\"enum\",\"range\":\"fast/slow\"},"
            "{\"desc\":\"Free \\\"text\\\"\",\"name\":\"note\",\"value\":\"say \\\"hi\\\"\\\\\",\"type\":\"string\"} ]");
}

TEST(LogLevelVar, RegisteredPerManagerAndSetsTheLogger) {
  // The logger's level outlives the managers, so it is saved here and put back at the end for the
  // tests that follow.
  int before = log2_get_level(nullptr);
  // The second round uses a new manager after the first is destroyed, so a registration remembered
  // for the whole process would fail here.
  for (int round = 0; round < 2; round++) {
    dvar_mgr_t *mgr = dvar_mgr_init();
    ASSERT_EQ(log2_reg_dvar(mgr), 0);
    EXPECT_EQ(log2_reg_dvar(mgr), -1);  // once per manager
    char err[DVAR_ERR_SIZE], buf[DVAR_VALUE_SIZE];
    EXPECT_EQ(dvar_mgr_set(mgr, "log.level", "dbg", err), 0);
    EXPECT_EQ(log2_get_level(nullptr), LOG_LV_DBG);
    EXPECT_EQ(dvar_mgr_get(dvar_mgr_find(mgr, "log.level"), buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "dbg");
    testing::internal::CaptureStderr();
    EXPECT_EQ(dvar_mgr_set(mgr, "log.level", "loud", err), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(err, "invalid param [loud]\n");
    EXPECT_EQ(log2_get_level(nullptr), LOG_LV_DBG);
    EXPECT_EQ(take(dvar_mgr_help(mgr)), "set log.level [verb|dbg|info|noti|warn|err|crit] -- Set log output level\n");
    dvar_mgr_exit(mgr);
  }
  log2_set_level(nullptr, before);
}

namespace {
int g_calls = 0;
// Returns the length of its first argument, so the result shows that argv arrived, while the
// counter shows how often it ran.
int item_proc(libsh_ctx *, int argc, char **argv) {
  g_calls++;
  return argc > 0 ? (int)strlen(argv[0]) : 0;
}
// The text must come from the os_ allocator because take releases it with os_free.
char *show_text() { return os_strdup("hello\n"); }
char *show_none() { return nullptr; }
}  // namespace

TEST(Fvars, AddCallHelp) {
  fvar_mgr_t *mgr = fvar_mgr_init();
  fvar_t a{"alpha", "First item", item_proc};
  fvar_t b{"beta", "Second item", item_proc};
  fvar_t dup{"alpha", "", item_proc};
  fvar_t none{"none", "", nullptr};
  EXPECT_EQ(fvar_mgr_add(mgr, &a), 0);
  EXPECT_EQ(fvar_mgr_add(mgr, &b), 0);
  EXPECT_EQ(fvar_mgr_add(mgr, &dup), -1);
  EXPECT_EQ(fvar_mgr_add(mgr, &none), -1);
  EXPECT_TRUE(fvar_mgr_exist(mgr, "beta"));
  EXPECT_FALSE(fvar_mgr_exist(mgr, "none"));
  char w[] = "four";
  char *argv[] = {w, nullptr};
  g_calls = 0;
  EXPECT_EQ(fvar_mgr_call(mgr, "beta", nullptr, 1, argv), 4);
  EXPECT_EQ(fvar_mgr_call(mgr, "gamma", nullptr, 1, argv), -12);
  // The unknown name gave -12 without running any item, so just the call to beta was counted.
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(take(fvar_mgr_help(mgr, "call")), "call alpha -- First item\ncall beta -- Second item\n");
  EXPECT_EQ(joined(fvar_mgr_names(mgr)), "alpha,beta");
  fvar_mgr_exit(mgr);
}

TEST(Rvars, AddShowHelp) {
  rvar_mgr_t *mgr = rvar_mgr_init();
  rvar_t a{"greet", "Says hello", show_text};
  rvar_t n{"quiet", "Says nothing", show_none};
  rvar_t bad{"bad", "", nullptr};
  EXPECT_EQ(rvar_mgr_add(mgr, &a), 0);
  EXPECT_EQ(rvar_mgr_add(mgr, &n), 0);
  EXPECT_EQ(rvar_mgr_add(mgr, &a), -1);
  EXPECT_EQ(rvar_mgr_add(mgr, &bad), -1);
  EXPECT_EQ(take(rvar_mgr_show(mgr, "greet")), "hello\n");
  // This item exists but its function yields no text. The unknown name below gives the same null,
  // so the result alone cannot tell the two cases apart.
  EXPECT_EQ(rvar_mgr_show(mgr, "quiet"), nullptr);
  EXPECT_EQ(rvar_mgr_show(mgr, "nosuch"), nullptr);
  EXPECT_EQ(take(rvar_mgr_help(mgr)), "show greet -- Says hello\nshow quiet -- Says nothing\n");
  EXPECT_EQ(joined(rvar_mgr_names(mgr)), "greet,quiet");
  rvar_mgr_exit(mgr);
}

// Registration order is kept past the array's first growth (room for 16).
TEST(Rvars, ManyItemsKeepTheirOrder) {
  rvar_mgr_t *mgr = rvar_mgr_init();
  // Each record points to its name, so every item needs a buffer of its own; with a shared one,
  // all the names would read alike.
  static char names[40][8];
  static rvar_t items[40];
  string want;
  for (int i = 0; i < 40; i++) {
    snprintf(names[i], sizeof names[i], "i%02d", i);
    items[i] = {names[i], "d", show_none};
    ASSERT_EQ(rvar_mgr_add(mgr, &items[i]), 0);
    want += (i ? "," : "") + string(names[i]);
  }
  EXPECT_EQ(joined(rvar_mgr_names(mgr)), want);
  rvar_mgr_exit(mgr);
}
