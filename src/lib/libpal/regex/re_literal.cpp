// Pattern analysis for literal fast paths (required text, plain alternatives)
// and the byte-string searches that use it.
#include "libpal/regex/re_literal.h"

#include <algorithm>
#include <cstring>

namespace {

// Where a bracket expression that starts at s[i] == '[' ends (the index
// after its "]"), or npos when it does not end.
size_t bracket_end(std::string_view s, size_t i) {
  i++;
  if (i < s.size() && s[i] == '^') i++;
  if (i < s.size() && s[i] == ']') i++;
  while (i < s.size()) {
    if (s[i] == '[' && i + 1 < s.size() && (s[i + 1] == ':' || s[i + 1] == '.' || s[i + 1] == '=')) {
      char k = s[i + 1];
      size_t j = i + 2;
      while (j + 1 < s.size() && !(s[j] == k && s[j + 1] == ']')) j++;
      if (j + 1 >= s.size()) return std::string_view::npos;
      i = j + 2;
      continue;
    }
    if (s[i] == ']') return i + 1;
    i++;
  }
  return std::string_view::npos;
}

constexpr std::string_view kEreSpecial = ".[]()*+?{}|^$\\";
constexpr std::string_view kBreSpecial = ".[\\*^$";

bool plain(std::string_view s, bool extended) {
  return s.find_first_of(extended ? kEreSpecial : kBreSpecial) == std::string_view::npos;
}

// Top-level alternation: "|" in the extended syntax, "\|" in the basic one.
bool has_alternation(std::string_view s, bool extended) {
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '[') {
      size_t e = bracket_end(s, i);
      if (e == std::string_view::npos) return true;  // unknown shape: assume the worst
      i = e - 1;
    } else if (s[i] == '\\') {
      if (i + 1 < s.size() && !extended && s[i + 1] == '|') return true;
      i++;
    } else if (extended && s[i] == '|') {
      return true;
    }
  }
  return false;
}

// The longest run of bytes that must appear consecutively in every match.
// Anything not understood ends the current run; an atom made optional by a
// following quantifier is taken back out of it.
std::string required_run(std::string_view s, bool extended) {
  std::string best, cur;
  auto cut = [&] {
    if (cur.size() > best.size()) best = cur;
    cur.clear();
  };
  bool last_lit = false;  // the last atom is the last byte of cur
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    bool optional_q = false, plus_q = false;
    if (c == '\\' && i + 1 < s.size()) {
      char d = s[i + 1];
      i++;
      if (!extended && (d == '{' || d == '?')) {
        optional_q = true;
      } else if (!extended && d == '+') {
        plus_q = true;
      } else if (!extended && d == '(') {
        // skip the whole group: its contents may be optional
        int depth = 1;
        for (i++; i + 1 < s.size() && depth > 0; i++) {
          if (s[i] == '\\' && s[i + 1] == '(') depth++, i++;
          else if (s[i] == '\\' && s[i + 1] == ')') depth--, i++;
        }
        i--;
        cut();
        last_lit = false;
        continue;
      } else if (strchr(".[]*^$\\/", d) != nullptr || (extended && strchr("()+?{}|", d) != nullptr)) {
        cur += d;
        last_lit = true;
        continue;
      } else {
        cut();  // a class, a boundary or a back-reference
        last_lit = false;
        continue;
      }
    } else if (c == '*' || (extended && (c == '?' || c == '{'))) {
      optional_q = true;
    } else if (extended && c == '+') {
      plus_q = true;
    } else if (c == '[') {
      size_t e = bracket_end(s, i);
      if (e == std::string_view::npos) return std::string();
      i = e - 1;
      cut();
      last_lit = false;
      continue;
    } else if (extended && c == '(') {
      int depth = 1;
      for (i++; i < s.size() && depth > 0; i++) {
        if (s[i] == '\\') i++;
        else if (s[i] == '(') depth++;
        else if (s[i] == ')') depth--;
      }
      i--;
      cut();
      last_lit = false;
      continue;
    } else if (c == '.' || c == '^' || c == '$' || (extended && c == ')')) {
      cut();
      last_lit = false;
      continue;
    } else {
      cur += c;
      last_lit = true;
      continue;
    }
    // a quantifier on the previous atom
    if (optional_q) {
      if (last_lit && !cur.empty()) cur.pop_back();
      // "{m,n}": skip to its end so its digits are not read as text
      if (extended && c == '{') {
        while (i < s.size() && s[i] != '}') i++;
      } else if (!extended && s[i] == '{') {
        while (i + 1 < s.size() && !(s[i] == '\\' && s[i + 1] == '}')) i++;
        i++;
      }
    }
    (void)plus_q;
    cut();
    last_lit = false;
  }
  cut();
  return best;
}

// How common a byte is in ordinary text: lower is rarer.
int byte_rank(unsigned char c) {
  static constexpr char kCommon[] = " etaoinsrhldcumfpgwybvkxjqz";  // most common first
  if (c >= 'A' && c <= 'Z') return 40;
  if (c >= '0' && c <= '9') return 50;
  if (const char *p = strchr(kCommon, c); p != nullptr && c != 0) return 100 - (int)(p - kCommon);
  if (c == '\n' || c == ',' || c == '.') return 90;
  if (c < 32 || c >= 127) return 0;
  return 30;
}

}  // namespace

re_literal_info re_literal_analyse(std::string_view pattern, bool extended) {
  re_literal_info info;
  if (plain(pattern, extended)) {
    info.exact = true;
    info.must = std::string(pattern);
    return info;
  }
  if (has_alternation(pattern, extended)) {
    if (!extended || pattern.find_first_of(".[]()*+?{}^$\\") != std::string_view::npos) return info;
    size_t b = 0;
    for (;;) {
      size_t e = pattern.find('|', b);
      std::string_view alt = pattern.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
      if (alt.empty()) {
        info.alts.clear();
        return info;
      }
      info.alts.emplace_back(alt);
      if (e == std::string_view::npos) break;
      b = e + 1;
    }
    return info;
  }
  info.must = required_run(pattern, extended);
  return info;
}

// Eight bytes at a time: a byte gets 0x20 added when it lies in 'A'..'Z'
// (the high-bit tests of the two comparisons never carry between bytes,
// since every byte's high bit is cleared first).
void re_fold_lower(char *dst, const char *src, size_t n) {
  constexpr uint64_t k7f = 0x7f7f7f7f7f7f7f7full, k80 = 0x8080808080808080ull;
  constexpr uint64_t kGeA = 0x0101010101010101ull * (0x80 - 'A');
  constexpr uint64_t kGtZ = 0x0101010101010101ull * (0x7f - 'Z');
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    memcpy(&x, src + i, 8);
    uint64_t low = x & k7f;
    uint64_t upper = (low + kGeA) & ~(low + kGtZ) & ~x & k80;
    x |= upper >> 2;
    memcpy(dst + i, &x, 8);
  }
  for (; i < n; i++) {
    unsigned char c = (unsigned char)src[i];
    dst[i] = (char)(c + ((unsigned char)(c - 'A') < 26 ? 32 : 0));
  }
}

// ---- one needle ----

re_lit_search::re_lit_search(std::string needle) : needle_(std::move(needle)) {
  int best = 1000;
  for (size_t i = 0; i < needle_.size(); i++) {
    int r = byte_rank((unsigned char)needle_[i]);
    if (r <= best) {
      best = r;
      rare_ = i;
    }
  }
}

const char *re_lit_search::find(const char *hay, size_t n) const {
  const size_t m = needle_.size();
  if (m == 0) return hay;
  if (n < m) return nullptr;
  const char *nd = needle_.data();
  if (m == 1) return static_cast<const char *>(memchr(hay, nd[0], n));
  const char key = nd[rare_];
  const char *p = hay + rare_;
  const char *last = hay + (n - m) + rare_;  // the last place the key byte can be
  while (p <= last) {
    auto *q = static_cast<const char *>(memchr(p, key, (size_t)(last - p) + 1));
    if (q == nullptr) return nullptr;
    const char *start = q - rare_;
    if (start[0] == nd[0] && memcmp(start, nd, m) == 0) return start;
    p = q + 1;
  }
  return nullptr;
}

// ---- many needles ----

namespace {
constexpr size_t kFewNeedles = 6;
constexpr int kHashBits = 18;
}  // namespace

re_multi_search::re_multi_search(const std::vector<std::string> &needles) {
  size_t shortest = SIZE_MAX;
  for (const auto &s : needles) {
    if (s.empty()) has_empty_ = true;
    shortest = std::min(shortest, s.size());
  }
  if (has_empty_ || needles.empty()) return;
  if (needles.size() <= kFewNeedles) {
    for (const auto &s : needles) few_.emplace_back(s);
    return;
  }
  needles_ = needles;
  head_ = std::min<size_t>(shortest, 8);
  head_mask_ = head_ == 8 ? ~0ull : ((1ull << (8 * head_)) - 1);
  const size_t nb = (size_t)1 << kHashBits;
  bits_.assign(nb / 64, 0);
  std::vector<std::pair<uint32_t, uint32_t>> order;  // (hash, needle)
  order.reserve(needles_.size());
  for (uint32_t i = 0; i < needles_.size(); i++) {
    uint32_t h = hash_at(needles_[i].data());
    bits_[h >> 6] |= 1ull << (h & 63);
    order.emplace_back(h, i);
  }
  std::sort(order.begin(), order.end());
  bucket_start_.assign(nb + 1, 0);
  for (auto &o : order) bucket_start_[o.first + 1]++;
  for (size_t i = 0; i < nb; i++) bucket_start_[i + 1] += bucket_start_[i];
  bucket_items_.reserve(order.size());
  for (auto &o : order) bucket_items_.push_back(o.second);
}

uint32_t re_multi_search::hash_at(const char *p) const {
  uint64_t x = 0;
  memcpy(&x, p, head_);
  return (uint32_t)(((x & head_mask_) * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
}

bool re_multi_search::match_at(const char *p, const char *end) const {
  uint32_t h = hash_at(p);
  for (uint32_t k = bucket_start_[h]; k < bucket_start_[h + 1]; k++) {
    const std::string &s = needles_[bucket_items_[k]];
    if ((size_t)(end - p) >= s.size() && memcmp(p, s.data(), s.size()) == 0) return true;
  }
  return false;
}

const char *re_multi_search::find_few(const char *hay, size_t n) const {
  const char *end = hay + n;
  if (cache_end_ != end) {
    next_.assign(few_.size(), nullptr);
    known_.assign(few_.size(), 0);
    cache_end_ = end;
  }
  const char *best = nullptr;
  for (size_t i = 0; i < few_.size(); i++) {
    if (!known_[i] || (next_[i] != nullptr && next_[i] < hay)) {
      next_[i] = few_[i].find(hay, n);
      known_[i] = 1;
    }
    const char *q = next_[i];
    if (q != nullptr && (best == nullptr || q < best)) best = q;
  }
  return best;
}

const char *re_multi_search::find_hashed(const char *hay, size_t n) const {
  if (n < head_) return nullptr;
  const char *end = hay + n;
  const char *last = end - head_;
  const char *p = hay;
  // Full 8-byte loads while they stay inside the block.
  const char *fast_end = n >= 8 ? end - 7 : hay;
  for (; p < fast_end && p <= last; p++) {
    uint64_t x;
    memcpy(&x, p, 8);
    uint32_t h = (uint32_t)(((x & head_mask_) * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
    if ((bits_[h >> 6] >> (h & 63)) & 1) {
      if (match_at(p, end)) return p;
    }
  }
  for (; p <= last; p++) {
    uint32_t h = hash_at(p);
    if ((bits_[h >> 6] >> (h & 63)) & 1) {
      if (match_at(p, end)) return p;
    }
  }
  return nullptr;
}

const char *re_multi_search::find(const char *hay, size_t n) const {
  if (has_empty_) return hay;
  if (!few_.empty()) return find_few(hay, n);
  if (needles_.empty()) return nullptr;
  return find_hashed(hay, n);
}
