// Filtering records through a rule set of 20 rules (fields read through the
// callback) against the same selection written as a plain C++ loop.
// Usage: qexpr_bench [scale, default 1 = 10M records]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "libpal/qexpr/qexpr.h"
#include "libpal/regex/regex_ex.h"
#include "libpal/regex/str_glob.h"
#include "libpal/string/str_tools.h"

namespace {

// The text members point at string literals from make_pool, so a record owns nothing and can be
// copied freely.
struct Rec {
  uint8_t level;
  uint16_t port;
  uint32_t size;
  uint64_t id;
  const char *tag, *msg, *host, *user;
};

// Mode "and": a record is kept when every rule holds; most records pass most rules.
const char kRules[] =
    "@ rule_mode and\n"
    "level <= 6\nport != 22\nport < 60000\nsize < 900000000\nsize >= 10\n"
    "id != 7\nid < 18446744073709551615\ntag != debug\ntag !startswith tmp\ntag !endswith _old\n"
    "msg !find password\nmsg !gfind secret\nhost !glob '*.internal|*.local'\nhost != localhost\nlevel >= 1\n"
    "port > 0\nmsg !match '^panic: [0-9]+'\nmsg !startswith DEBUG\nuser != root\nuser !endswith bot\n";

// Must be set before the first call of plain_drop; main compiles it right after building the pool
// and frees it at the end.
regmatch_re_t *g_panic;  // the plain loop's pattern, compiled once

// substr cuts the length to what is there, so a text shorter than the prefix compares unequal:
// "tm" does not start with "tmp".
bool starts(std::string_view t, std::string_view v) { return t.substr(0, v.size()) == v; }
// The size test has to come first: for a shorter text the unsigned subtraction would wrap and
// substr would throw.
bool ends(std::string_view t, std::string_view v) { return t.size() >= v.size() && t.substr(t.size() - v.size()) == v; }

// The same rules by hand: true to drop.
bool plain_drop(const Rec &r) {
  // The tests stand in the order of kRules and stop at the first that fails; the outer negation
  // turns "keep" into "drop". A rule changed here must change in kRules too, or the comparison in
  // main ends the program.
  return !(r.level <= 6 && r.port != 22 && r.port < 60000 && r.size < 900000000u && r.size >= 10 && r.id != 7 &&
           r.id < ~0ull && strcmp(r.tag, "debug") != 0 && !starts(r.tag, "tmp") && !ends(r.tag, "_old") &&
           !strstr(r.msg, "password") && !str_find_word(r.msg, "secret") &&
           !pl_glob_match_list(r.host, "*.internal|*.local") && strcmp(r.host, "localhost") != 0 && r.level >= 1 &&
           r.port > 0 && !regmatch_exec(g_panic, r.msg) && !starts(r.msg, "DEBUG") && strcmp(r.user, "root") != 0 &&
           !ends(r.user, "bot"));
}

// The first letter alone picks the member, which works because the eight field names in the rules
// all start differently. A new field sharing an initial, say "time" beside "tag", would need a
// longer comparison. Numbers go in the second slot and texts in the third; an unknown name gives
// -1.
int field(const char *name, qexpr_value_t *out, void *ctx, int) {
  // ctx has to be the Rec that main passes as the last argument of qexpr_filter_drop.
  const Rec &r = *static_cast<const Rec *>(ctx);
  switch (name[0]) {
    case 'l': *out = {2, r.level, nullptr}; return 0;
    case 'p': *out = {6, r.port, nullptr}; return 0;
    case 's': *out = {10, r.size, nullptr}; return 0;
    case 'i': *out = {14, r.id, nullptr}; return 0;
    case 't': *out = {28, 0, r.tag}; return 0;
    case 'm': *out = {28, 0, r.msg}; return 0;
    case 'h': *out = {28, 0, r.host}; return 0;
    case 'u': *out = {28, 0, r.user}; return 0;
  }
  return -1;
}

std::vector<Rec> make_pool(size_t n) {
  static const char *tags[] = {"net", "disk", "debug", "tmpfile", "auth_old", "kernel", "app", "cron"};
  static const char *msgs[] = {"link up on eth0", "disk almost full", "user password changed", "the secret word",
                               "DEBUG: trace", "panic: 42 at boot", "secretive but fine", "all good"};
  static const char *hosts[] = {"web1.example", "db.internal", "localhost", "cache.local", "mail.example",
                                "edge7.example"};
  static const char *users[] = {"alice", "root", "backupbot", "bob", "carol"};
  std::vector<Rec> pool(n);
  uint64_t x = 88172645463325252ull;
  // A xorshift generator with a fixed start, so every run gets the same pool. The start must not
  // be zero, since shifts and xors of zero stay zero.
  auto next = [&] { return x ^= x << 13, x ^= x >> 7, x ^= x << 17; };
  for (Rec &r : pool) {
    // Values run from 0 to 7, and the rules keep 1 to 6, so about a quarter of the records fail on
    // level alone, even among the usual ones.
    r.level = (uint8_t)(next() % 8);
    r.port = (uint16_t)(next() % 65536);
    r.size = (uint32_t)(next() % 1000000000u);
    r.id = next();
    // Mostly records that pass, so most rules are evaluated.
    bool usual = next() % 4 != 0;
    // Entries 0 and 5, "net" and "kernel", pass all tag rules; the other quarter of the records
    // draws from the full list, which includes tags that are dropped.
    r.tag = usual ? tags[next() % 2 == 0 ? 0 : 5] : tags[next() % 8];
    r.msg = usual ? msgs[next() % 2 ? 0 : 7] : msgs[next() % 8];
    r.host = usual ? hosts[0] : hosts[next() % 6];
    r.user = usual ? users[0] : users[next() % 5];
  }
  return pool;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

template <typename F>
double best(F fn) {
  // Starts above any real run time, so the first run replaces it. The smallest of three is kept
  // because outside load can only lengthen a run. fn runs three times, so whatever it adds to is
  // added to three times.
  double b = 1e9;
  for (int i = 0; i < 3; i++) {
    double t0 = now();
    fn();
    b = std::min(b, now() - t0);
  }
  return b;
}

}  // namespace

int main(int argc, char **argv) {
  double scale = argc > 1 ? atof(argv[1]) : 1.0;
  // A scale of zero, below zero or not a number (atof gives 0) falls back to 1; 0.1 gives
  // 1,000,000 records.
  size_t count = (size_t)(10000000 * (scale > 0 ? scale : 1.0));
  // The size must stay 65536, a power of two, to match the mask 0xffff in the timed loops; 10
  // million records go round the pool about 152 times.
  std::vector<Rec> pool = make_pool(1 << 16);
  g_panic = regmatch_compile("^panic: [0-9]+", false);
  const qexpr_owner_t owner = {nullptr, nullptr, false, false, nullptr};  // exact case, no trace
  qexpr_t *q = qexpr_init(&owner);
  char err[QEXPR_ERR_SIZE];
  if (qexpr_load_rules_str(q, kRules, err) != 0) {
    fprintf(stderr, "qexpr_bench: %s\n", err);
    return 1;
  }
  // Both must select the same records.
  size_t kept_rules = 0, kept_plain = 0;
  for (const Rec &r : pool) {
    // The result is compared with exactly 0 or 1, so any other return value also ends the program
    // as a difference. The cast only fits the void pointer parameter: field reads the record and
    // never writes it.
    int a = qexpr_filter_drop(q, field, const_cast<Rec *>(&r));
    int b = plain_drop(r) ? 1 : 0;
    if (a != b) {
      fprintf(stderr, "qexpr_bench: the two selections differ\n");
      return 1;
    }
    kept_rules += !a;
  }
  size_t sink = 0;
  double t_rules = best([&] {
    size_t kept = 0;
    for (size_t i = 0; i < count; i++) kept += !qexpr_filter_drop(q, field, &pool[i & 0xffff]);
    // Both loops add their counts here and the sum is printed, so the compiler can't discard the
    // filtering. With three runs on each side it ends as six times the records kept in one run.
    sink += kept;
  });
  double t_plain = best([&] {
    size_t kept = 0;
    for (size_t i = 0; i < count; i++) kept += !plain_drop(pool[i & 0xffff]);
    sink += kept;
  });
  // The check above has shown that both selections agree on every pool record, so one count serves
  // for both.
  kept_plain = kept_rules;
  printf("%zu records through 20 rules (%.1f%% kept, checksum %zu)\n", count, 100.0 * kept_plain / pool.size(),
         sink);
  printf("  rule set    %8.3f s   %12.0f records/s\n", t_rules, count / t_rules);
  printf("  plain loop  %8.3f s   %12.0f records/s\n", t_plain, count / t_plain);
  printf("ratio rule set / plain loop = %.2f\n", t_rules / t_plain);
  qexpr_exit(q);
  regmatch_free(g_panic);
  return 0;
}
