// Private pieces of the sort applet: option bits, the key record and its
// extraction, per-line key values, the input store and the ordering core.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "applets/libbb/bb_getopt.h"

struct qxfile_t;

// ---- option bits (letter order of the option string) ----
// The option string with its rules after the NUL: a second -o or -t is an
// error.
inline constexpr char kSortOpts[] = "^nghMVucszbrdfimS:T:o:k:*t:\0o--o:t--t";
enum : uint32_t {
  SORT_N = bb_opt_bit(kSortOpts, 'n'),    // numeric (atof)
  SORT_G = bb_opt_bit(kSortOpts, 'g'),    // general numeric (strtod)
  SORT_H = bb_opt_bit(kSortOpts, 'h'),    // human-readable numeric
  SORT_MON = bb_opt_bit(kSortOpts, 'M'),  // month
  SORT_V = bb_opt_bit(kSortOpts, 'V'),    // version: accepted, no comparison of its own
  SORT_U = bb_opt_bit(kSortOpts, 'u'),
  SORT_C = bb_opt_bit(kSortOpts, 'c'),
  SORT_S = bb_opt_bit(kSortOpts, 's'),    // stable
  SORT_Z = bb_opt_bit(kSortOpts, 'z'),    // NUL-terminated records
  SORT_B = bb_opt_bit(kSortOpts, 'b'),    // leading blanks
  SORT_R = bb_opt_bit(kSortOpts, 'r'),
  SORT_D = bb_opt_bit(kSortOpts, 'd'),    // dictionary order
  SORT_F = bb_opt_bit(kSortOpts, 'f'),    // fold to upper case
  SORT_I = bb_opt_bit(kSortOpts, 'i'),    // printable only
  SORT_O = bb_opt_bit(kSortOpts, 'o'),
  SORT_T = bb_opt_bit(kSortOpts, 't'),
  SORT_NO_TIE = 1u << 30,  // no last-resort comparison
  SORT_BB = 1u << 31,      // trailing blanks too
};
// The bits above the letters are the applet's own.
static_assert(SORT_T == 1u << 19 && SORT_O == 1u << 17 && SORT_I == 1u << 13, "letter order of kSortOpts");
constexpr uint32_t SORT_KIND_BITS = SORT_N | SORT_G | SORT_H | SORT_MON | SORT_V;
constexpr uint32_t SORT_KEY_BITS = SORT_N | SORT_G | SORT_H | SORT_MON | SORT_B | SORT_R | SORT_D | SORT_F |
                                   SORT_I | SORT_BB;
constexpr uint32_t SORT_COPY_BITS = SORT_D | SORT_F | SORT_I;

// One -k key. Positions are 1-based, 0 where not given; flags 0 means the
// global options apply to this key.
struct sort_key_t {
  sort_key_t *next;
  uint32_t start_field, start_char;
  uint32_t end_field, end_char;
  uint32_t flags;
};

// Reads "F[.C][opts][,F[.C][opts]]" into key; a bad text ends the applet
// with "bad field specification", "unknown key option" or "unknown sort type".
void sort_parse_key(const char *text, sort_key_t *key);

// Byte classes of the system library as this run sees them (blanks are the
// C locale's white space; bytes of 0x80 and above never are).
bool sort_is_blank(unsigned char c);

// Where the key lies in a line of len bytes: [start, end), end >= start.
// sep 0 means fields are runs of blanks followed by runs of non-blanks.
struct sort_span_t {
  size_t start, end;
};
sort_span_t sort_key_span(const char *line, size_t len, const sort_key_t &key, uint32_t flags, char sep);
// The key text: a view into line, or into buf when d, i or f filter it.
std::string_view sort_get_key(const char *line, size_t len, const sort_key_t &key, uint32_t flags, char sep,
                              std::string &buf);

// ---- key values ----

// How a key compares, chosen once per run from its flags.
enum sort_kind_t : uint8_t {
  SK_TEXT,    // bytes (the C locale's collation), prefix in p, text at q
  SK_COLL,    // the locale's collation (strcoll) of the NUL-terminated text at q
  SK_NUM,     // -n: p orders the values
  SK_GEN,     // -g, -h: p the class (and scale), q the value
  SK_MONTH,   // -M: p the month number, 0 for none
  SK_BAD,     // any other combination: "unknown sort type" once compared
};
sort_kind_t sort_kind_of(uint32_t flags, bool c_collate);

// One key of one line, reduced so that comparing is cheap: (p, q) compare
// as unsigned pairs for every kind but the texts, which tie-break p (their
// first eight bytes) by the bytes at q.
struct sort_kval_t {
  uint64_t p;
  uint64_t q;
  uint32_t len;
};

// Keeps key texts that are not slices of their lines (filtered keys, and
// NUL-terminated copies for strcoll) in large blocks.
class sort_text_store {
 public:
  char *put(std::string_view s, bool nul);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0, cap_ = 0;
};

// The value of key text s under kind (texts that must outlive the call go
// into store).
sort_kval_t sort_key_value(sort_kind_t kind, uint32_t flags, std::string_view s, bool in_line,
                           sort_text_store &store);
// The numbers as the system library reads them (atof, and strtod with the
// end of the number), without its cost for plain decimals.
double sort_atof(std::string_view s);
// Reads the locale facts the number readers depend on; once per run.
void sort_value_setup();
double sort_strtod(std::string_view s, size_t *used);
// Compares two key values of one kind: <0, 0, >0.
int sort_kval_compare(sort_kind_t kind, const sort_kval_t &a, const sort_kval_t &b);

// ---- the input ----

struct sort_line_t {
  const char *text;  // NUL-terminated; the text ends at its first NUL byte
  size_t len;
};

// All records of all inputs, in input order, in large blocks.
class sort_input {
 public:
  explicit sort_input(char eol) : eol_(eol) {}
  // Reads f to its end; false on a read error (errno tells).
  bool read(qxfile_t *f);
  // The number of records read.
  size_t count() const;
  // Calls f(text, len) for every record in input order, after the last
  // read; the record's terminator becomes the NUL that ends its text.
  template <class F> void each_line(F &&f);

 private:
  struct block {
    std::unique_ptr<char[]> data;
    size_t cap = 0, used = 0;
  };
  block &room(size_t want);
  char eol_;
  std::vector<block> blocks_;
};

template <class F> void sort_input::each_line(F &&f) {
  for (block &b : blocks_) {
    char *p = b.data.get(), *e = p + b.used;
    // A line's text ends at its first NUL byte; most blocks have none.
    bool nuls = eol_ != '\0' && memchr(p, '\0', b.used) != nullptr;
    while (p < e) {
      auto *t = static_cast<char *>(memchr(p, eol_, (size_t)(e - p)));
      if (t == nullptr) break;  // every block ends with a terminator
      *t = '\0';
      f(p, nuls ? strlen(p) : (size_t)(t - p));
      p = t + 1;
    }
  }
}

// ---- ordering ----

// One line as the sort moves it: the first key's value and the line index.
struct sort_rec_t {
  uint64_t p;
  uint64_t q;
  uint32_t len;
  uint32_t idx;
};
static_assert(sizeof(sort_rec_t) == 24);

// The run's settings and key values that every comparison reads.
struct sort_ctx_t {
  uint32_t global = 0;  // the global options
  char sep = 0;
  bool c_collate = true;
  struct key_info {
    const sort_key_t *key;
    uint32_t flags;
    sort_kind_t kind;
    bool rev;
  };
  std::vector<key_info> keys;
  std::vector<sort_line_t> lines;  // empty when the records hold the lines
  // Values of the second and later keys, by line index.
  std::vector<std::vector<sort_kval_t>> more;
  sort_text_store store;
  bool whole0 = false;       // the first key is the whole line, byte-compared
  mutable bool bad = false;  // a comparison met an unknown sort type
};

// Prepares keys (flags, kinds) from the key list and the global options.
void sort_ctx_keys(sort_ctx_t &c, const sort_key_t *list);
// Computes every key of every line read: the records in input order. The
// lines are kept in c.lines unless the records alone will do (a single
// whole-line key).
std::vector<sort_rec_t> sort_make_recs(sort_ctx_t &c, sort_input &in);
// The whole comparison: keys, then the input position (-s) or the bytes of
// the lines (negated with a global -r), unless SORT_NO_TIE is set.
int sort_compare(const sort_ctx_t &c, const sort_rec_t &a, const sort_rec_t &b);
// Sorts the records in place by sort_compare.
void sort_records(const sort_ctx_t &c, std::vector<sort_rec_t> &recs);
// Keeps the first record of every run that compares equal by the keys
// alone (it turns the last-resort comparison and -s off in c); returns how
// many are kept (at the front).
size_t sort_unique(sort_ctx_t &c, std::vector<sort_rec_t> &recs);
