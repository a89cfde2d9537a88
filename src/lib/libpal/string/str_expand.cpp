// Variable expansion: the three-state scanner of ${name} and $name, the
// %name% scanner, and the environment and glob getters over them.
#include "libpal/string/str_expand.h"

#include <cstring>
#include <string>
#include <string_view>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_env.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_buf.h"

namespace {

// The result under construction; the first failed append makes it fail as a whole.
class Result {
 public:
  Result() : b_(str_buf_new()), ok_(b_ != nullptr) {}
  ~Result() { str_buf_free(b_); }
  Result(const Result &) = delete;
  Result &operator=(const Result &) = delete;
  void add(std::string_view s) {
    if (ok_ && !s.empty() && str_buf_append_len(b_, s.data(), s.size()) != 0) ok_ = false;
  }
  void add(char c) { add(std::string_view(&c, 1)); }
  // The text as a new allocation (empty when nothing was produced), NULL after a failure.
  char *detach() {
    if (!ok_) return nullptr;
    char *t = str_buf_detach_str(b_);
    b_ = nullptr;
    return t;
  }

 private:
  str_buf_t *b_;
  bool ok_;
};

// Characters that end an unbraced name.
bool ends_name(char c) { return c == '$' || c == '-' || c == '/' || c == ':' || c == '=' || c == '\\'; }

// Appends the getter's value of name, or "${name}" (logged) when the getter does not know it.
void expand(Result &r, const char *text, const std::string &name, str_var_get_fn getter, void *ctx) {
  char *v = getter(name.c_str(), ctx);
  if (v == nullptr) {
    PL_LOG(LOG_LV_ERR, "pal", "[%s] var=[%s] get_failed\n", text, name.c_str());
    r.add("${"), r.add(name), r.add('}');
    return;
  }
  r.add(v);
  os_free(v);
}

char *env_get(const char *name, void *) {
  const char *v = os_getenv(name);
  return v ? os_strdup(v) : nullptr;
}

char *glob_get(const char *, void *) { return os_strdup("?*"); }

// A new text into out with the strict copy; NULL when it is missing or does not fit.
char *to_buf(char *text, char *out, size_t size) {
  if (out == nullptr || size == 0) {
    os_free(text);
    return nullptr;
  }
  out[0] = 0;
  if (text == nullptr) return nullptr;
  int rc = str_safecopy(out, size, text);
  os_free(text);
  return rc == 0 ? out : nullptr;
}

}  // namespace

char *str_expand_vars_imp(const char *text, str_var_get_fn getter, void *context) {
  if (text == nullptr || getter == nullptr) return nullptr;
  enum { TEXT, DOLLAR, BRACE } state = TEXT;
  Result r;
  std::string name;
  for (const char *p = text; *p != 0; p++) {
    const char c = *p;
    switch (state) {
      case TEXT:
        if (c == '$') {
          state = DOLLAR;
          name.clear();
        } else {
          r.add(c);
        }
        break;
      case DOLLAR:
        if (c == '{' && name.empty()) {
          state = BRACE;
        } else if (!ends_name(c) && c != '{') {
          name += c;
        } else {
          // '{' after a name ends it like the other ending characters, so no text is lost.
          if (!name.empty()) expand(r, text, name, getter, context);
          name.clear();
          if (c != '$') {
            r.add(c);
            state = TEXT;
          }
        }
        break;
      case BRACE:
        if (c == '}') {
          if (!name.empty()) expand(r, text, name, getter, context);
          name.clear();
          state = TEXT;
        } else {
          name += c;
        }
        break;
    }
  }
  if (state == DOLLAR && !name.empty()) expand(r, text, name, getter, context);
  if (state == BRACE) {
    PL_LOG(LOG_LV_ERR, "pal", "[%s] syntax error\n", text);
    r.add("${"), r.add(name);
  }
  return r.detach();
}

char *str_expand_vars(const char *text) { return str_expand_vars_imp(text, env_get, nullptr); }

char *str_expand_vars_buf(const char *text, char *out, size_t size) {
  return to_buf(str_expand_vars(text), out, size);
}

char *str_expand_vars_glob(const char *text) { return str_expand_vars_imp(text, glob_get, nullptr); }

char *str_expand_vars_glob_buf(const char *text, char *out, size_t size) {
  return to_buf(str_expand_vars_glob(text), out, size);
}

char *str_expand_pct_vars_imp(const char *text, str_var_get_fn getter, void *context) {
  if (text == nullptr || getter == nullptr) return nullptr;
  Result r;
  std::string name;
  bool in_name = false;
  for (const char *p = text; *p != 0; p++) {
    if (!in_name) {
      if (*p == '%') {
        in_name = true;
        name.clear();
      } else {
        r.add(*p);
      }
    } else if (*p == '%') {
      in_name = false;
      char *v = getter(name.c_str(), context);
      if (v == nullptr) {
        r.add('%'), r.add(name), r.add('%');
      } else {
        r.add(v);
        os_free(v);
      }
    } else {
      name += *p;
    }
  }
  if (in_name) r.add('%'), r.add(name);
  return r.detach();
}

char *str_expand_pct_vars(const char *text) { return str_expand_pct_vars_imp(text, env_get, nullptr); }

char *str_expand_pct_vars_buf(const char *text, char *out, size_t size) {
  return to_buf(str_expand_pct_vars(text), out, size);
}
