// The applets' option parser over the system library's getopt_long: option
// records built from the option string, the rule part applied to them, and
// the parse that turns the arguments into the option mask.
#include "applets/libbb/bb_getopt.h"

#include <cstdarg>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

#include "applets/libbb/bb_llist.h"
#include "applets/libbb/bb_num.h"
#include "applets/libbb/libbb.h"

uint32_t bb_option_mask;

namespace {

enum arg_kind { kPlain = 0, kList = 1, kInt = 2 };

struct opt_rec {
  int value;          // the letter, or the value byte of a long-only option
  int kind = kPlain;
  bool has_arg = false;
  uint32_t bit = 0;   // the option's own bit
  uint32_t on = 0;    // own bit plus the implied ones
  uint32_t off = 0;   // bits it clears
  uint32_t excl = 0;  // bits that must not be set when it is seen
  uint32_t need = 0;  // at least one of these must be set when it was given
  void *arg = nullptr;
  int *counter = nullptr;
};

struct parser {
  std::vector<opt_rec> recs;
  std::string shortopts;  // the text handed to getopt_long
  std::vector<option> longopts;
  uint32_t start = 0;     // bits set before any option (self-excluded options)
  uint32_t required = 0;  // at least one of these must be given
  int min_ops = -1, max_ops = -1;
  bool bang = false;

  opt_rec *find(int value) {
    for (auto &r : recs)
      if (r.value == value) return &r;
    return nullptr;
  }
  uint32_t bit_of(int value) {
    const opt_rec *r = find(value);
    return r ? r->bit : 0;
  }
  bool add(int value, bool has_arg) {
    if (recs.size() >= 32) return false;
    opt_rec r{};
    r.value = value;
    r.has_arg = has_arg;
    r.bit = r.on = 1u << recs.size();
    recs.push_back(r);
    return true;
  }

  const char *read_letters(const char *s);
  void read_longopts(const char *l);
  void read_rules(const char *rules, va_list *ap);
  void take_arg_pointers(va_list *ap);
};

// Letters, their argument marks and the leading flags of the option string.
const char *parser::read_letters(const char *s) {
  if (*s == '!') {
    bang = true;
    s++;
  }
  if (*s == '+' || *s == '-') shortopts += *s++;
  while (*s) {
    int c = (unsigned char)*s++;
    shortopts += (char)c;
    bool has_arg = *s == ':';
    int kind = kPlain;
    if (has_arg) {
      shortopts += *s++;
      if (*s == '*') kind = kList, s++;
      else if (*s == '+') kind = kInt, s++;
      while (*s == ':') shortopts += *s++;  // optional argument, passed on
    }
    if (find(c) == nullptr && add(c, has_arg)) recs.back().kind = kind;
  }
  return s;
}

// Rows "name\0<arg byte><value byte>" up to an empty name; long-only values
// get records (and bits) after the letters.
void parser::read_longopts(const char *l) {
  while (l && *l) {
    const char *name = l;
    l += strlen(l) + 1;
    int has = (unsigned char)l[0], value = (unsigned char)l[1];
    l += 2;
    longopts.push_back(option{name, has, nullptr, value});
    if (find(value) == nullptr) add(value, has != 0);
  }
  longopts.push_back(option{nullptr, 0, nullptr, 0});
}

void parser::take_arg_pointers(va_list *ap) {
  for (auto &r : recs)
    if (r.has_arg) r.arg = va_arg(*ap, void *);
}

// Elements separated by ":"; see the header for their forms.
void parser::read_rules(const char *s, va_list *ap) {
  while (*s) {
    if (*s == ':') {
      s++;
      continue;
    }
    int c = (unsigned char)s[0];
    if ((c == '?' || c == '-' || c == '=') && s[1] >= '0' && s[1] <= '9') {
      int n = s[1] - '0';
      if (c != '-') max_ops = n;
      if (c != '?') min_ops = n;
      s += 2;
      continue;
    }
    opt_rec *r = find(c);
    if (r == nullptr) bb_error_msg_and_die("NO OPT %c!", c);
    uint32_t own = r->bit;
    s++;
    if (*s == '\0' || *s == ':') {
      if (s[0] == ':' && s[1] == ':') {
        r->kind = kList;  // "x::"
        s += 2;
      } else {
        required |= own;
      }
      continue;
    }
    if (*s == '+' && (s[1] == '\0' || s[1] == ':')) {
      r->kind = kInt;
      s++;
      continue;
    }
    if (*s == '-' && (s[1] == '\0' || s[1] == ':')) {
      r->excl |= own;  // never allowed, always set
      start |= own;
      s++;
      continue;
    }
    if (*s == c) {
      r->counter = va_arg(*ap, int *);
      s++;
    }
    uint32_t *list = &r->on;
    for (; *s && *s != ':'; s++) {
      if (*s == '-') {
        list = list == &r->off ? &r->excl : &r->off;
      } else if (*s == '?') {
        list = &r->need;
      } else {
        *list |= bit_of((unsigned char)*s);
      }
    }
  }
}

uint32_t parse_args(char **argv, const char *optstring, const char *longopts, va_list ap) {
  parser p;
  const char *s = optstring;
  bool has_rules = *s == '^';
  if (has_rules) s++;
  p.read_letters(s);
  p.read_longopts(longopts);
  va_list args;
  va_copy(args, ap);
  p.take_arg_pointers(&args);
  if (has_rules) p.read_rules(optstring + strlen(optstring) + 1, &args);
  va_end(args);

  int argc = 0;
  while (argv[argc]) argc++;
  uint32_t mask = p.start;
  bool bad = false;
  optind = 0;  // every parse starts from a reset scanner
  opterr = 1;
  for (int c; (c = getopt_long(argc, argv, p.shortopts.c_str(), p.longopts.data(), nullptr)) != -1;) {
    opt_rec *r = c == '?' ? nullptr : p.find(c);
    if (r == nullptr || (r->excl & mask)) {
      bad = true;
      break;
    }
    uint32_t both = r->on & r->off;
    mask = ((mask | (r->on & ~both)) & ~(r->off & ~both)) ^ both;
    if (r->counter) (*r->counter)++;
    if (r->has_arg && optarg) {
      if (r->kind == kInt) {
        int v = bb_xnum_nonneg_int(optarg);  // checked even when not stored
        if (r->arg) *static_cast<int *>(r->arg) = v;
      } else if (r->arg == nullptr) {
        // the caller did not ask for the text
      } else if (r->kind == kList) {
        bb_llist_add_to_end(static_cast<bb_llist_t **>(r->arg), optarg);
      } else {
        *static_cast<char **>(r->arg) = optarg;
      }
    }
  }
  if (!bad) {
    for (const auto &r : p.recs)
      if ((mask & r.bit) && r.need && !(mask & r.need)) bad = true;
    if (p.required && !(mask & p.required)) bad = true;
    int ops = argc - optind;
    if ((p.min_ops >= 0 && ops < p.min_ops) || (p.max_ops >= 0 && ops > p.max_ops)) bad = true;
  }
  if (bad) {
    if (p.bang) return (uint32_t)-1;
    bb_show_usage();
  }
  bb_option_mask = mask;
  return mask;
}

}  // namespace

uint32_t bb_getopt_flags(char **argv, const char *optstring, ...) {
  va_list ap;
  va_start(ap, optstring);
  uint32_t m = parse_args(argv, optstring, nullptr, ap);
  va_end(ap);
  return m;
}

uint32_t bb_getopt_flags_long(char **argv, const char *optstring, const char *longopts, ...) {
  va_list ap;
  va_start(ap, longopts);
  uint32_t m = parse_args(argv, optstring, longopts, ap);
  va_end(ap);
  return m;
}
