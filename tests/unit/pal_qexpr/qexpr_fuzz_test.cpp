// Random mutations of rule texts through the parser, the formatter, loads,
// dumps and evaluation: bounded, seeded, and expected never to crash or hang.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "common/log_hook.h"
#include "libpal/memory/os_malloc.h"
#include "pal_qexpr/qexpr_rec.h"

namespace {

const char *const kSeeds[] = {
    "level <= 6\ntag find net",
    "@ rule_mode and\nlevel <= 6\n!tag == net",
    "~ !msg gfind 'an err' # note\n'quoted comment' size findhex \"41 ?? 42\"",
    "a.b-c == \"x y\"; _d !match ^[a-z]+$; e glob *.c|*.h",
    "msg == a\\x20b\r\nlevel>=3;level<2",
    "tag startswith ${today}\ntag !endswith \"${HOME}\"",
};

// Bytes that matter to the grammar, and a few that do not.
constexpr char kAlphabet[] = "~!@#;'\"\n\r\t =<>abcz019$\\{}_.-|*?^x\x01\xff";

std::string mutate(std::string s, std::mt19937 &rng) {
  int steps = 1 + (int)(rng() % 4);
  for (int i = 0; i < steps; i++) {
    size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    char c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
    switch (rng() % 4) {
      case 0: s.insert(at, 1, c); break;
      case 1: if (at < s.size()) s.erase(at, 1 + rng() % 3); break;
      case 2: if (at < s.size()) s[at] = c; break;
      default: {
        size_t from = s.empty() ? 0 : rng() % s.size();
        s.insert(at, s.substr(from, rng() % 12));
      }
    }
  }
  return s;
}

TEST(QexprFuzz, MutatedTextsNeverBreakTheParserOrTheSet) {
  std::mt19937 rng(12345);
  qexpr_t *q = qexpr_init(nullptr);
  const TRec rec = {U8("level", 5), U64("size", 0x4142434445464748ull), S("tag", "network"), S("msg", "an err x"),
                    S("a.b-c", "x y")};
  int loaded = 0;
  LogHook quiet;  // mutated values log unknown escapes and variables
  for (int i = 0; i < 20000; i++) {
    g_log_calls.clear();
    std::string text = mutate(kSeeds[rng() % (sizeof kSeeds / sizeof kSeeds[0])], rng);
    char err[QEXPR_ERR_SIZE];
    memset(err, 'z', sizeof err);
    int checked = qparser_check_str(text.c_str(), err);
    ASSERT_LT(strlen(err), sizeof err);
    if (checked < 0) {
      ASSERT_NE(err[0], 0) << text;
    }
    char *formatted = qparser_format_str(text.c_str(), err);
    ASSERT_EQ(formatted != nullptr, checked == 0) << text;
    os_free(formatted);
    if (qexpr_load_rules_str(q, text.c_str(), err) == 0) loaded++;
    int drop = qexpr_filter_drop(q, rec_field, const_cast<TRec *>(&rec));
    ASSERT_TRUE(drop == 0 || drop == 1);
    os_free(qexpr_dump_rules_str(q));
    qexpr_hash(q);
  }
  EXPECT_GT(loaded, 1000);  // the loop reaches the loader, not only the parse errors
  qexpr_exit(q);
}

}  // namespace
