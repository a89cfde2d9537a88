// sort's ordering: the keys of every line computed once, the comparison of
// two lines, the sort of the line records and the removal of duplicates.
#include <algorithm>
#include <climits>
#include <cstring>

#include "applets/coreutils/sort_int.h"
#include "applets/libbb/libbb.h"
#include "libpal/utils/sort_core.h"

void sort_ctx_keys(sort_ctx_t &c, const sort_key_t *list) {
  c.keys.clear();
  for (const sort_key_t *k = list; k; k = k->next) {
    uint32_t flags = k->flags ? k->flags : c.global;
    c.keys.push_back({k, flags, sort_kind_of(flags, c.c_collate), (flags & SORT_R) != 0});
  }
  const sort_ctx_t::key_info &k0 = c.keys.front();
  c.whole0 = k0.kind == SK_TEXT && k0.key->start_field == 1 && !k0.key->start_char && !k0.key->end_field &&
             !k0.key->end_char && !(k0.flags & (SORT_B | SORT_BB | SORT_COPY_BITS));
}

std::vector<sort_rec_t> sort_make_recs(sort_ctx_t &c, sort_input &in) {
  const size_t n = in.count();
  if (n > UINT32_MAX) bb_die_oom();
  const bool keep = !(c.whole0 && c.keys.size() == 1);
  std::vector<sort_rec_t> recs;
  recs.reserve(n);
  c.lines.clear();
  if (keep) c.lines.reserve(n);
  c.more.assign(c.keys.size() - 1, {});
  for (auto &m : c.more) m.reserve(n);
  std::string buf;
  in.each_line([&](const char *text, size_t len) {
    if (len > UINT32_MAX) bb_die_oom();
    if (keep) c.lines.push_back({text, len});
    for (size_t k = 0; k < c.keys.size(); k++) {
      const auto &ki = c.keys[k];
      std::string_view s = sort_get_key(text, len, *ki.key, ki.flags, c.sep, buf);
      sort_kval_t v = sort_key_value(ki.kind, ki.flags, s, !(ki.flags & SORT_COPY_BITS), c.store);
      if (k == 0)
        recs.push_back({v.p, v.q, v.len, (uint32_t)recs.size()});
      else
        c.more[k - 1].push_back(v);
    }
  });
  return recs;
}

// Byte order of two lines' texts (strcmp: no text holds a NUL byte).
static int line_bytes(const char *a, size_t la, const char *b, size_t lb) {
  int r = memcmp(a, b, la < lb ? la : lb);
  if (r) return r < 0 ? -1 : 1;
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

int sort_compare(const sort_ctx_t &c, const sort_rec_t &a, const sort_rec_t &b) {
  for (size_t k = 0; k < c.keys.size(); k++) {
    const auto &ki = c.keys[k];
    if (ki.kind == SK_BAD) c.bad = true;  // the caller dies after the sort
    int r = k == 0 ? sort_kval_compare(ki.kind, {a.p, a.q, a.len}, {b.p, b.q, b.len})
                   : sort_kval_compare(ki.kind, c.more[k - 1][a.idx], c.more[k - 1][b.idx]);
    if (r) return ki.rev ? -r : r;
  }
  if (c.global & SORT_S) return a.idx < b.idx ? -1 : a.idx > b.idx;  // never reversed
  // Without a line table the only key is the whole line: equal keys are
  // equal lines.
  if ((c.global & SORT_NO_TIE) || c.lines.empty()) return 0;
  const sort_line_t &x = c.lines[a.idx], &y = c.lines[b.idx];
  int r = line_bytes(x.text, x.len, y.text, y.len);
  return (c.global & SORT_R) ? -r : r;
}

namespace {

// The comparison as the sort calls it: most pairs differ in the first
// key's leading value, which is decided here without a call.
struct rec_order {
  const sort_ctx_t *c;
  bool fast;  // p alone orders distinct first keys
  bool rev;
  int operator()(const char *x, const char *y) const {
    const auto *a = reinterpret_cast<const sort_rec_t *>(x);
    const auto *b = reinterpret_cast<const sort_rec_t *>(y);
    if (fast && a->p != b->p) return (a->p < b->p) != rev ? -1 : 1;
    return sort_compare(*c, *a, *b);
  }
};

}  // namespace

void sort_records(const sort_ctx_t &c, std::vector<sort_rec_t> &recs) {
  const size_t n = recs.size();
  if (n < 2) return;
  const auto &k0 = c.keys.front();
  rec_order cmp{&c, k0.kind != SK_COLL && k0.kind != SK_BAD, k0.rev};
  char *base = reinterpret_cast<char *>(recs.data());
  constexpr size_t w = sizeof(sort_rec_t);
  // Input already in order (or in reverse order) costs one pass. Equal
  // neighbours are alike in every byte they show, so reversing them is safe.
  size_t i = 1;
  while (i < n && cmp(base + (i - 1) * w, base + i * w) <= 0) i++;
  if (i == n) return;
  if (i == 1) {
    while (i < n && cmp(base + (i - 1) * w, base + i * w) >= 0) i++;
    if (i == n) {
      std::reverse(recs.begin(), recs.end());
      return;
    }
  }
  pl_sort::qsort3_start(base, n, pl_sort::width_fixed<w>(w), cmp);
}

size_t sort_unique(sort_ctx_t &c, std::vector<sort_rec_t> &recs) {
  c.global = (c.global | SORT_NO_TIE) & ~SORT_S;
  if (recs.size() < 2) return recs.size();
  size_t j = 0;
  for (size_t i = 1; i < recs.size(); i++)
    if (sort_compare(c, recs[j], recs[i]) != 0) recs[++j] = recs[i];
  return j + 1;
}
