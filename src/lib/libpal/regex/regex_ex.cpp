// Thin wrappers over regcomp/regexec with the extended syntax: yes/no matches
// (one-off or precompiled) and a replace-all with a fixed text.
#include "libpal/regex/regex_ex.h"

#include <regex.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "liblog/log2.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

namespace {

// A compiled expression, freed with its scope.
struct Regex {
  regex_t re;
  int rc;
  Regex(const char *pattern, int flags) : rc(regcomp(&re, pattern, flags)) {}
  ~Regex() {
    if (rc == 0) regfree(&re);
  }
  Regex(const Regex &) = delete;
  Regex &operator=(const Regex &) = delete;
  // The C library's text for a compile or match result.
  std::string error(int code) const {
    char buf[256];
    regerror(code, &re, buf, sizeof buf);
    return buf;
  }
};

// A pattern without any character special to the extended syntax matches
// exactly its own bytes.
bool is_literal(const char *pattern) { return pattern[strcspn(pattern, ".[]()*+?{}|^$\\")] == 0; }

}  // namespace

bool regmatch_imp(const char *pattern, const char *text, bool icase) {
  if (pattern == nullptr || text == nullptr) return false;
  Regex r(pattern, REG_EXTENDED | REG_NOSUB | (icase ? REG_ICASE : 0));
  if (r.rc != 0) {
    // regcomp leaves errno alone: say what failed instead of a stale error.
    int saved = errno;
    errno = EINVAL;
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "regcomp: %s: ", r.error(r.rc).c_str());
    errno = saved;
    return false;
  }
  return regexec(&r.re, text, 0, nullptr, 0) == 0;
}

struct regmatch_re_t {
  regex_t re;
};

regmatch_re_t *regmatch_compile(const char *pattern, bool icase) {
  if (pattern == nullptr) return nullptr;
  regmatch_re_t *r = static_cast<regmatch_re_t *>(os_malloc(sizeof(regmatch_re_t)));
  if (r == nullptr) return nullptr;
  if (regcomp(&r->re, pattern, REG_EXTENDED | REG_NOSUB | (icase ? REG_ICASE : 0)) != 0) {
    os_free(r);
    return nullptr;
  }
  return r;
}

bool regmatch_exec(const regmatch_re_t *re, const char *text) {
  return re != nullptr && text != nullptr && regexec(&re->re, text, 0, nullptr, 0) == 0;
}

void regmatch_free(regmatch_re_t *re) {
  if (re == nullptr) return;
  regfree(&re->re);
  os_free(re);
}

bool regmatch(const char *text, const char *pattern) { return regmatch_imp(pattern, text, false); }

bool regmatch_icase(const char *text, const char *pattern) { return regmatch_imp(pattern, text, true); }

// The text is copied up to each match, the replacement written in its
// place, and the search goes on in the original text after the match (the
// replacement itself is never searched again).
char *cns_reg(const char *text, const char *pattern, const char *replacement) {
  PL_ASSERT_RET(text != nullptr && pattern != nullptr && replacement != nullptr, nullptr);
  if (strcmp(pattern, replacement) == 0 && is_literal(pattern)) return os_strdup(text);
  Regex r(pattern, REG_EXTENDED);
  if (r.rc != 0) {
    PL_LOG(LOG_LV_ERR, "pal", "%s: regex '%s'\n", r.error(r.rc).c_str(), pattern);
    return nullptr;
  }
  std::string out;
  const char *cur = text;
  bool after_match = false;  // cur is where a non-empty match ended
  for (;;) {
    regmatch_t m[10];
    int rc = regexec(&r.re, cur, 10, m, cur == text ? 0 : REG_NOTBOL);
    if (rc == REG_NOMATCH) break;
    if (rc != 0) {
      PL_LOG(LOG_LV_ERR, "pal", "%s: regcomp('%s')\n", r.error(rc).c_str(), cur);
      return nullptr;
    }
    size_t so = (size_t)m[0].rm_so, eo = (size_t)m[0].rm_eo;
    out.append(cur, so);
    if (eo > so) {
      out.append(replacement);
      cur += eo;
      after_match = true;
      continue;
    }
    // An empty match: replaced unless it touches the previous match, then
    // the character after it is kept and the search moves past it.
    if (!(so == 0 && after_match)) out.append(replacement);
    cur += so;
    after_match = false;
    if (*cur == 0) break;
    out.push_back(*cur++);
  }
  out.append(cur);
  return static_cast<char *>(os_memdup(out.c_str(), out.size() + 1));
}
