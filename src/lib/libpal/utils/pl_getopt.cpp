// The option scan: argument permutation, "--", grouped short options with
// required and optional arguments, long options with prefixes, "-W name",
// and the scanner's messages on the standard error.
#include "libpal/utils/pl_getopt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "libpal/memory/os_malloc.h"

// The "doesn't allow an argument" messages begin with eleven tabs and two blanks.
#define PL_GETOPT_NOARG_LEAD "\t\t\t\t\t\t\t\t\t\t\t  "

void pl_getopt_init(pl_getopt_t *state) {
  if (state == nullptr) return;
  memset(state, 0, sizeof *state);
  // Scanning starts after the program name. The zeroed initialized field makes the first scan
  // choose the ordering and set up the block bounds.
  state->optind = 1;
  state->opterr = 1;
  state->optopt = '?';
}

pl_getopt_t *pl_getopt_new() {
  auto *s = static_cast<pl_getopt_t *>(os_malloc(sizeof(pl_getopt_t)));
  // A failed allocation passes through, since pl_getopt_init ignores null, and the caller receives
  // null.
  pl_getopt_init(s);
  return s;
}

void pl_getopt_free(pl_getopt_t *state) { os_free(state); }

namespace {

// The view of a single call. What must last between calls, such as the position inside a group of
// letters and the bounds of the skipped words, lives in d.
struct Scan {
  pl_getopt_t *d;
  int argc;
  char **argv;
  const char *opts;  // the option string without its ordering character
  const struct option *longopts;
  int *longindex;
  bool long_only;
  bool print;

  const char *prog() const { return argv[0] ? argv[0] : ""; }
  // A lone "-" counts as an operand, not as an option.
  bool nonoption(int i) const { return argv[i] == nullptr || argv[i][0] != '-' || argv[i][1] == 0; }
  // A leading ':' in the option string lets the caller tell a missing argument (':') from an
  // unknown option ('?').
  int missing() const { return opts[0] == ':' ? ':' : '?'; }

  // Swaps the block of skipped non-options [first_nonopt, last_nonopt) with
  // the options after it [last_nonopt, optind), in place: the shorter block is
  // swapped across, and the rest is done again on what remains.
  void exchange() {
    // For "a b -x" the block of one is the shorter: swapping gives "-x b a", and the second round
    // gives "-x a b". Both blocks keep their inner order.
    int bottom = d->first_nonopt, middle = d->last_nonopt, top = d->optind;
    while (top > middle && middle > bottom) {
      if (top - middle > middle - bottom) {
        int len = middle - bottom;
        for (int i = 0; i < len; i++) std::swap(argv[bottom + i], argv[top - len + i]);
        top -= len;
      } else {
        int len = top - middle;
        for (int i = 0; i < len; i++) std::swap(argv[bottom + i], argv[middle + i]);
        bottom += len;
      }
    }
    // The non-options now sit directly before optind, so their start moves up by the number of
    // options that passed them.
    d->first_nonopt += d->optind - d->last_nonopt;
    d->last_nonopt = d->optind;
  }

  // Moves to the next argument; -1 at the end, 1 for a non-option returned
  // in order, 0 when nextchar now points into an option.
  int advance() {
    // The caller may have set optind back between calls; the block bounds must not lie beyond it.
    if (d->last_nonopt > d->optind) d->last_nonopt = d->optind;
    if (d->first_nonopt > d->optind) d->first_nonopt = d->optind;
    if (d->ordering == PL_GETOPT_PERMUTE) {
      if (d->first_nonopt != d->last_nonopt && d->last_nonopt != d->optind)
        exchange();
      else if (d->last_nonopt != d->optind)
        d->first_nonopt = d->optind;
      while (d->optind < argc && nonoption(d->optind)) d->optind++;
      d->last_nonopt = d->optind;
    }
    // "--" is consumed and moved ahead of the operands skipped so far, and all that follows counts
    // as operands. After -x is returned from "a -x -- b", the vector becomes "-x -- a b" and
    // optind ends on "a".
    if (d->optind != argc && strcmp(argv[d->optind], "--") == 0) {
      d->optind++;
      if (d->first_nonopt != d->last_nonopt && d->last_nonopt != d->optind)
        exchange();
      else if (d->first_nonopt == d->last_nonopt)
        d->first_nonopt = d->optind;
      d->last_nonopt = argc;
      d->optind = argc;
    }
    if (d->optind == argc) {
      // Points the caller at the first operand, which permutation has gathered behind the options.
      if (d->first_nonopt != d->last_nonopt) d->optind = d->first_nonopt;
      return -1;
    }
    if (nonoption(d->optind)) {
      if (d->ordering == PL_GETOPT_REQUIRE_ORDER) return -1;
      // Reached only when words are returned in order, because permuting has already skipped the
      // non-options. The word travels in optarg with the code 1.
      d->optarg = argv[d->optind++];
      return 1;
    }
    const char *a = argv[d->optind];
    // Skips one dash, or two when long options are in use: "--name" leaves "name" and "-ab" leaves
    // "ab".
    d->nextchar = argv[d->optind] + 1 + (longopts != nullptr && a[1] == '-');
    return 0;
  }

  // Finds the long option named by nextchar up to nameend: an exact match,
  // else the one option the prefix names; ambiguous is set when the prefix
  // names several that differ.
  const struct option *find_long(const char *nameend, int *index, bool *ambiguous, bool strict_ambig) const {
    const struct option *found = nullptr;
    size_t len = (size_t)(nameend - d->nextchar);
    *ambiguous = false;
    // The table ends with a null name. The loop goes on after a prefix match because a later exact
    // name wins: "out" picks "out" even if "output" stands before it.
    for (int i = 0; longopts[i].name != nullptr; i++) {
      const struct option *p = &longopts[i];
      if (strncmp(p->name, d->nextchar, len) != 0) continue;
      if (len == strlen(p->name)) {
        *index = i;
        *ambiguous = false;
        return p;
      }
      // Later prefix matches that agree in has_arg, flag and val count as synonyms of the first,
      // unless strict_ambig is set.
      if (found == nullptr) {
        found = p;
        *index = i;
      } else if (strict_ambig || found->has_arg != p->has_arg || found->flag != p->flag || found->val != p->val) {
        *ambiguous = true;
      }
    }
    return found;
  }

  int deliver(const struct option *p, int index) {
    // Moving to the end of the text makes the next call start on a new word.
    d->nextchar += strlen(d->nextchar);
    if (longindex != nullptr) *longindex = index;
    // With a flag pointer the value is stored there and the caller gets 0; otherwise the value
    // itself is returned.
    if (p->flag != nullptr) {
      *p->flag = p->val;
      return 0;
    }
    return p->val;
  }

  // A long option in argv[optind], nextchar on its name. -2 when it is no
  // long option after all (a single-dash word of long_only that names a short one).
  int long_option() {
    const char *nameend = d->nextchar;
    while (*nameend && *nameend != '=') nameend++;
    int index = -1;
    bool ambiguous = false;
    const struct option *p = find_long(nameend, &index, &ambiguous, long_only);
    const char *word = argv[d->optind];
    if (ambiguous) {
      if (print) fprintf(stderr, "%s: option `%s' is ambiguous\n", prog(), word);
      d->nextchar += strlen(d->nextchar);
      d->optind++;
      d->optopt = 0;
      return '?';
    }
    if (p != nullptr) {
      d->optind++;
      if (*nameend) {
        // Any nonzero has_arg accepts "=value". An optional argument is taken only in this form;
        // without it optarg stays null, as run() set it.
        if (p->has_arg) {
          d->optarg = const_cast<char *>(nameend + 1);
        } else {
          if (print) {
            if (word[1] == '-')
              fprintf(stderr, PL_GETOPT_NOARG_LEAD "%s: option `--%s' doesn't allow an argument\n", prog(), p->name);
            else
              fprintf(stderr, PL_GETOPT_NOARG_LEAD "%s: option `%c%s' doesn't allow an argument\n", prog(), word[0],
                      p->name);
          }
          d->nextchar += strlen(d->nextchar);
          d->optopt = p->val;
          return '?';
        }
      } else if (p->has_arg == required_argument) {
        // The next word is taken whatever it looks like, so "--out -x" yields "-x" as the
        // argument.
        if (d->optind < argc) {
          d->optarg = argv[d->optind++];
        } else {
          if (print) fprintf(stderr, "%s: option `%s' requires an argument\n", prog(), word);
          d->nextchar += strlen(d->nextchar);
          d->optopt = p->val;
          return missing();
        }
      }
      return deliver(p, index);
    }
    // Only a single-dash word in long_only mode whose first letter is a known short option gets
    // past this test. Position and optind are then unchanged, so short_option can read the word
    // afresh.
    if (!long_only || word[1] == '-' || strchr(opts, *d->nextchar) == nullptr) {
      if (print) {
        if (word[1] == '-')
          fprintf(stderr, "%s: unrecognized option `--%s'\n", prog(), d->nextchar);
        else
          fprintf(stderr, "%s: unrecognized option `%c%s'\n", prog(), word[0], d->nextchar);
      }
      d->nextchar = const_cast<char *>("");
      d->optind++;
      d->optopt = 0;
      return '?';
    }
    return -2;
  }

  // "-W name" (or "-Wname") with "W;" in the option string: that long option.
  int w_option(char c) {
    // short_option has already stepped over the W. For "-Wname" optind still points at this word
    // and must be advanced; for "-W name" it already points at the name.
    if (*d->nextchar != 0) {
      d->optarg = d->nextchar;
      d->optind++;
    } else if (d->optind == argc) {
      if (print) fprintf(stderr, "%s: option requires an argument -- %c\n", prog(), c);
      d->optopt = c;
      return missing();
    } else {
      d->optarg = argv[d->optind++];
    }
    // find_long reads the name from nextchar, so the text is put there first.
    d->nextchar = d->optarg;
    const char *nameend = d->nextchar;
    while (*nameend && *nameend != '=') nameend++;
    int index = -1;
    bool ambiguous = false;
    const struct option *p = find_long(nameend, &index, &ambiguous, true);
    if (ambiguous) {
      if (print) fprintf(stderr, "%s: option `-W %s' is ambiguous\n", prog(), d->optarg);
      d->nextchar += strlen(d->nextchar);
      d->optarg = nullptr;
      return '?';
    }
    // An unknown name is handed back as a plain 'W' with the name still in optarg, for the caller
    // to deal with.
    if (p == nullptr) {
      d->nextchar = nullptr;
      return 'W';
    }
    if (*nameend) {
      if (p->has_arg) {
        d->optarg = const_cast<char *>(nameend + 1);
      } else {
        if (print) fprintf(stderr, PL_GETOPT_NOARG_LEAD "%s: option `-W %s' doesn't allow an argument\n", prog(), p->name);
        d->nextchar += strlen(d->nextchar);
        d->optarg = nullptr;
        return '?';
      }
    } else if (p->has_arg == required_argument) {
      if (d->optind < argc) {
        d->optarg = argv[d->optind++];
      } else {
        if (print) fprintf(stderr, "%s: option `%s' requires an argument\n", prog(), argv[d->optind - 1]);
        d->nextchar += strlen(d->nextchar);
        d->optarg = nullptr;
        return missing();
      }
    } else {
      // optarg still held the option's name, which must not pass for an argument.
      d->optarg = nullptr;
    }
    return deliver(p, index);
  }

  int short_option() {
    char c = *d->nextchar++;
    const char *spec = c != 0 ? strchr(opts, c) : nullptr;
    // The step happens here when the letter ends its word, so below a nonempty rest means optind
    // must still be advanced, and an empty one means it already points at the next word.
    if (*d->nextchar == 0) d->optind++;
    // ':' and ';' are punctuation of the option string, so they are refused as option letters
    // although strchr finds them.
    if (spec == nullptr || c == ':' || c == ';') {
      if (print) {
        if (d->posixly_correct)
          fprintf(stderr, "%s: illegal option -- %c\n", prog(), c);
        else
          fprintf(stderr, "%s: invalid option -- %c\n", prog(), c);
      }
      d->optopt = c;
      return '?';
    }
    if (spec[0] == 'W' && spec[1] == ';' && longopts != nullptr) return w_option(c);
    if (spec[1] == ':') {
      if (spec[2] == ':') {  // optional: only when attached
        if (*d->nextchar != 0) {
          d->optarg = d->nextchar;
          d->optind++;
        } else {
          d->optarg = nullptr;
        }
      } else if (*d->nextchar != 0) {
        d->optarg = d->nextchar;
        d->optind++;
      } else if (d->optind == argc) {
        if (print) fprintf(stderr, "%s: option requires an argument -- %c\n", prog(), c);
        d->optopt = c;
        c = (char)missing();
      } else {
        d->optarg = argv[d->optind++];
      }
      // The rest of the word was the argument or is used up, so the next call must not read it as
      // more letters.
      d->nextchar = nullptr;
    }
    // The cast keeps letters above 127 positive, distinct from the -1 that ends the scan.
    return (unsigned char)c;
  }

  int run() {
    d->optarg = nullptr;
    // Text left in nextchar means the last call stopped inside a group such as "-ab", and the scan
    // goes on there.
    if (d->nextchar == nullptr || *d->nextchar == 0) {
      int r = advance();
      if (r != 0) return r;
    }
    // Only a word just begun can be a long option; later letters of a group
    // "-ab" are always short ones.
    const char *word = argv[d->optind];
    bool at_start = d->nextchar == word + 1 + (word[1] == '-');
    // In long_only mode a one-letter word such as "-x" stays a short option if the option string
    // knows x; longer words are tried as long names first.
    if (longopts != nullptr && at_start &&
        (word[1] == '-' || (long_only && (word[2] != 0 || strchr(opts, word[1]) == nullptr)))) {
      int r = long_option();
      if (r != -2) return r;
    }
    return short_option();
  }
};

int getopt_internal(pl_getopt_t *d, int argc, char **argv, const char *optstring, const struct option *longopts,
                    int *longindex, bool long_only) {
  if (d == nullptr || argv == nullptr || argc < 1) return -1;
  if (optstring == nullptr) optstring = "";
  // Setting optind to 0 restarts the scan on a used record. Otherwise the ordering chosen on the
  // first call stays in force.
  if (d->optind == 0 || !d->initialized) {
    if (d->optind == 0) d->optind = 1;  // argv[0] is the program name
    d->first_nonopt = d->last_nonopt = d->optind;
    d->nextchar = nullptr;
    d->posixly_correct = getenv("POSIXLY_CORRECT") != nullptr;
    if (optstring[0] == '-')
      d->ordering = PL_GETOPT_RETURN_IN_ORDER;
    else if (optstring[0] == '+' || d->posixly_correct)
      d->ordering = PL_GETOPT_REQUIRE_ORDER;
    else
      d->ordering = PL_GETOPT_PERMUTE;
    d->initialized = 1;
  }
  // The ordering character is removed on every call, so a ':' behind it, as in "+:ab", is seen as
  // leading and silences the messages.
  if (optstring[0] == '-' || optstring[0] == '+') optstring++;
  if (d->optind > argc) d->optind = argc;  // a record reused on a shorter vector
  Scan s{d, argc, argv, optstring, longopts, longindex, long_only, d->opterr != 0 && optstring[0] != ':'};
  return s.run();
}

}  // namespace

int pl_getopt_r(pl_getopt_t *state, int argc, char **argv, const char *optstring) {
  // Without a long option table, a word such as "--x" is read as short letters, beginning with
  // '-'.
  return getopt_internal(state, argc, argv, optstring, nullptr, nullptr, false);
}

int pl_getopt_long_r(pl_getopt_t *state, int argc, char **argv, const char *optstring,
                     const struct option *longopts, int *longindex) {
  return getopt_internal(state, argc, argv, optstring, longopts, longindex, false);
}

int pl_getopt_long_only_r(pl_getopt_t *state, int argc, char **argv, const char *optstring,
                          const struct option *longopts, int *longindex) {
  // The last argument allows long names after a single dash and also makes find_long strict about
  // shared prefixes.
  return getopt_internal(state, argc, argv, optstring, longopts, longindex, true);
}
