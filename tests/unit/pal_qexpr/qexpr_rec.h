// A test record for rule sets: named fields of the five value types, read
// through the field callback, and a rule set made from a text.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libpal/qexpr/qexpr.h"

struct TField {
  const char *name;
  int type;  // 2, 6, 10, 14 unsigned 8..64 bits, 28 text
  uint64_t num;
  const char *str;
};
inline TField U8(const char *n, uint64_t v) { return {n, 2, v, nullptr}; }
inline TField U16(const char *n, uint64_t v) { return {n, 6, v, nullptr}; }
inline TField U32(const char *n, uint64_t v) { return {n, 10, v, nullptr}; }
inline TField U64(const char *n, uint64_t v) { return {n, 14, v, nullptr}; }
inline TField S(const char *n, const char *s) { return {n, 28, 0, s}; }

using TRec = std::vector<TField>;

// Fills out from the record; -1 for a field the record lacks.
inline int rec_field(const char *name, qexpr_value_t *out, void *ctx, int) {
  for (const TField &f : *static_cast<const TRec *>(ctx))
    if (strcmp(f.name, name) == 0) {
      *out = {f.type, f.num, f.str};
      return 0;
    }
  return -1;
}

// A rule set loaded from text (the load must succeed), freed at scope end.
class Rules {
 public:
  explicit Rules(const char *text, const qexpr_owner_t *owner = nullptr) : q_(qexpr_init(owner)) {
    char err[QEXPR_ERR_SIZE] = "";
    EXPECT_EQ(qexpr_load_rules_str(q_, text, err), 0) << text << ": " << err;
  }
  ~Rules() { qexpr_exit(q_); }
  Rules(const Rules &) = delete;
  Rules &operator=(const Rules &) = delete;
  qexpr_t *get() const { return q_; }
  int drop(const TRec &r) const { return qexpr_filter_drop(q_, rec_field, const_cast<TRec *>(&r)); }

 private:
  qexpr_t *q_;
};

// The owner that keeps case: comparisons of texts are exact.
inline const qexpr_owner_t kExactCase = {nullptr, nullptr, false, false, nullptr};
