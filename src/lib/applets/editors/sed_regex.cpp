// sed's expressions: compiled once with the run's flags, searched through
// their literal fast path first and the C library's engine only when needed.
#include <cstring>

#include "applets/editors/sed_int.h"
#include "applets/libbb/bb_str.h"

namespace {

// Compiling stores, beside the engine's pattern, a literal that a match must contain. A search
// looks for that literal first and fails at once when it is absent. If the literal is the whole
// expression, its position is the answer; otherwise the engine runs over the same range. The
// state's list owns the compiled expressions, and callers get plain pointers.
inline char lower(char c) { return (unsigned char)(c - 'A') < 26 ? (char)(c + 32) : c; }

// The first place in [hay, hay + n) where the folded needle occurs with
// ASCII case ignored.
const char *find_icase(const char *hay, size_t n, const std::string &needle) {
  const size_t m = needle.size();
  if (m == 0) return hay;
  if (n < m) return nullptr;
  const char f0 = needle[0];
  for (size_t i = 0; i + m <= n; i++) {
    if (lower(hay[i]) != f0) continue;
    size_t k = 1;
    while (k < m && lower(hay[i + k]) == needle[k]) k++;
    if (k == m) return hay + i;
  }
  return nullptr;
}

const char *find_lit(const sed_regex_t *re, const char *hay, size_t n) {
  return re->icase ? find_icase(hay, n, re->lit.needle()) : re->lit.find(hay, n);
}

}  // namespace

sed_regex_t *sed_regcomp(sed_state_t *state, const std::string &text, bool icase) {
  auto re = std::make_unique<sed_regex_t>();
  bb_xregcomp(&re->re, text.c_str(), state->regex_flags | (icase ? REG_ICASE : 0));
  re->icase = icase;
  re_literal_info info = re_literal_analyse(text, (state->regex_flags & REG_EXTENDED) != 0);
  re->exact = info.exact && !info.must.empty();
  std::string lit = info.must;
  // Folded once here, because find_icase folds only the text it searches.
  if (icase) re_fold_lower(lit.data(), lit.data(), lit.size());
  re->lit = re_lit_search(std::move(lit));
  state->regexes.push_back(std::move(re));
  return state->regexes.back().get();
}

bool sed_regexec(sed_state_t *, sed_regex_t *re, const char *line, size_t len, size_t start, bool notbol,
                 regmatch_t *slots, int nslots) {
  if (start > len) return false;
  if (!re->lit.needle().empty()) {
    const char *p = find_lit(re, line + start, len - start);
    if (p == nullptr) return false;
    if (re->exact) {
      // Offsets count from line, not from start: with start 4 and a three-byte literal found at
      // line + 6, the slot holds 6 and 9.
      slots[0].rm_so = (regoff_t)(p - line);
      slots[0].rm_eo = (regoff_t)(p - line + re->lit.needle().size());
      for (int i = 1; i < nslots; i++) slots[i].rm_so = slots[i].rm_eo = -1;
      return true;
    }
  }
  // REG_STARTEND makes the engine read its range from slot 0, so slots needs room for one entry
  // even when nslots is 0.
  slots[0].rm_so = (regoff_t)start;
  slots[0].rm_eo = (regoff_t)len;
  int flags = REG_STARTEND | (notbol ? REG_NOTBOL : 0);
  return regexec(&re->re, line, nslots > 0 ? (size_t)nslots : 1, slots, flags) == 0;
}
