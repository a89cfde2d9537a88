// Literal fast paths for POSIX regular expressions: what literal text every
// match must contain, and quick searches for one or many byte strings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a pattern reveals about its matches (bytewise, C locale).
struct re_literal_info {
  // The whole pattern matches exactly its own bytes (no special character).
  bool exact = false;
  // Bytes that every match contains (the whole pattern when exact); empty
  // when nothing is known.
  std::string must;
  // Extended syntax only: the pattern is alternatives of plain texts
  // ("re|alt"), every match being one of them; empty otherwise.
  std::vector<std::string> alts;
};

re_literal_info re_literal_analyse(std::string_view pattern, bool extended);

// ASCII upper-case letters to lower case, n bytes from src into dst (which
// may be src).
void re_fold_lower(char *dst, const char *src, size_t n);

// One needle: the first occurrence in a block of bytes. The needle is
// scanned for by its rarest-looking byte, which the C library's memchr
// finds at memory speed.
class re_lit_search {
 public:
  re_lit_search() = default;
  explicit re_lit_search(std::string needle);
  const std::string &needle() const { return needle_; }
  // The first occurrence in [hay, hay + n), or null. An empty needle is
  // found at the start.
  const char *find(const char *hay, size_t n) const;

 private:
  std::string needle_;
  size_t rare_ = 0;  // index of the byte memchr looks for
};

// Many needles: the first position in a block where any of them starts. A
// few needles are searched one by one (each remembering its next
// occurrence); many through a hash of their first bytes.
class re_multi_search {
 public:
  explicit re_multi_search(const std::vector<std::string> &needles);
  // The first position where a needle starts, or null. Calls on one block
  // must come with non-decreasing hay and the same end; reset() before
  // searching a block whose bytes changed (the few-needle form remembers
  // where each needle occurs next).
  const char *find(const char *hay, size_t n) const;
  void reset() const { cache_end_ = nullptr; }

 private:
  const char *find_few(const char *hay, size_t n) const;
  const char *find_hashed(const char *hay, size_t n) const;
  bool match_at(const char *p, const char *end) const;
  uint32_t hash_at(const char *p) const;

  std::vector<re_lit_search> few_;
  std::vector<std::string> needles_;
  size_t head_ = 0;          // bytes of each needle that the hash covers
  uint64_t head_mask_ = 0;
  std::vector<uint64_t> bits_;            // filter: one bit per hash value
  std::vector<uint32_t> bucket_start_;    // needles sorted by hash: bucket ranges
  std::vector<uint32_t> bucket_items_;
  bool has_empty_ = false;
  mutable std::vector<const char *> next_;  // per few needle: next start, or null for none
  mutable std::vector<uint8_t> known_;
  mutable const char *cache_end_ = nullptr;
};
