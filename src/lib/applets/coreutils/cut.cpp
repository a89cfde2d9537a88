// cut: prints the selected bytes, characters or fields of every input line;
// fields are split by one delimiter byte (-f) or a regular expression (-F).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <regex.h>
#include <string>
#include <vector>

#include "applets/coreutils/coreutils.h"
#include "applets/coreutils/text_io.h"
#include "applets/libbb/bb_getopt.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_num.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

// -b, -c, -f and -F share one list and exclude each other.
inline constexpr char kCutOpts[] = "^b:c:f:d:O:sDF:n\0b--bcfF:c--bcfF:f--bcfF:F--bcfF";
enum : uint32_t {
  CUT_B = bb_opt_bit(kCutOpts, 'b'),
  CUT_C = bb_opt_bit(kCutOpts, 'c'),
  CUT_F = bb_opt_bit(kCutOpts, 'f'),
  CUT_D = bb_opt_bit(kCutOpts, 'd'),
  CUT_O = bb_opt_bit(kCutOpts, 'O'),
  CUT_S = bb_opt_bit(kCutOpts, 's'),
  CUT_NOSORT = bb_opt_bit(kCutOpts, 'D'),
  CUT_REGEX = bb_opt_bit(kCutOpts, 'F'),
  CUT_N = bb_opt_bit(kCutOpts, 'n'),  // accepted, no effect
};
static_assert(CUT_N == 1u << 8, "letter order of kCutOpts");

// 0-based positions; end below start is an empty range.
struct cut_range {
  int start, end;
};

std::vector<cut_range> parse_list(const char *list) {
  std::vector<cut_range> ranges;
  for (const char *p = list; *p;) {
    const char *comma = strchr(p, ',');
    std::string item(p, comma ? (size_t)(comma - p) : strlen(p));
    p = comma ? comma + 1 : p + item.size();
    if (item.empty()) continue;
    size_t dash = item.find('-');
    std::string first = item.substr(0, dash);
    int n = first.empty() ? 0 : bb_xnum_nonneg_int(first.c_str());
    cut_range r;
    r.start = n > 0 ? n - 1 : 0;
    if (dash == std::string::npos) {
      r.end = r.start;
    } else if (dash + 1 == item.size()) {
      r.end = INT_MAX;
    } else {
      int m = bb_xnum_nonneg_int(item.c_str() + dash + 1);
      if (m < r.start) bb_error_msg_and_die("%d<%d", m, r.start);
      r.end = m - 1;  // m equal to the start leaves the range empty
    }
    ranges.push_back(r);
  }
  if (ranges.empty()) bb_simple_error_msg_and_die("missing list of positions");
  return ranges;
}

// The byte runs that -b and -c print, in output order: each range less what
// the ranges before it printed already. They are the same for every line.
std::vector<cut_range> byte_runs(const std::vector<cut_range> &ranges) {
  std::vector<cut_range> runs, covered;  // covered: sorted, disjoint
  for (cut_range r : ranges) {
    if (r.end < r.start) continue;
    int from = r.start;
    bool done = false;
    for (const cut_range &c : covered) {
      if (c.end < from) continue;
      if (c.start > r.end) break;
      if (c.start > from) runs.push_back({from, c.start - 1});
      if (c.end >= r.end) {
        done = true;
        break;
      }
      from = c.end + 1;  // below r.end, so no overflow
    }
    if (!done) runs.push_back({from, r.end});
    covered.push_back(r);
    std::sort(covered.begin(), covered.end(), [](cut_range a, cut_range b) { return a.start < b.start; });
    std::vector<cut_range> merged;
    for (cut_range c : covered) {
      if (!merged.empty() && c.start - 1 <= merged.back().end)
        merged.back().end = std::max(merged.back().end, c.end);
      else
        merged.push_back(c);
    }
    covered.swap(merged);
  }
  return runs;
}

// The compiled -F expression, freed on every way out.
class cut_regex {
 public:
  cut_regex() = default;
  cut_regex(const cut_regex &) = delete;
  cut_regex &operator=(const cut_regex &) = delete;
  ~cut_regex() {
    if (ready_) regfree(&re_);
  }
  void compile(const char *text) {
    bb_xregcomp(&re_, text, REG_EXTENDED);
    ready_ = true;
  }
  regex_t *get() { return &re_; }

 private:
  regex_t re_{};
  bool ready_ = false;
};

struct cut_ctx {
  uint32_t opts;
  std::vector<cut_range> ranges;  // sorted by start unless -D
  std::vector<cut_range> runs;    // -b, -c
  char delim;                     // -f
  regex_t *re;                    // -F
  std::string odelim;
  text_out *out;
};

void cut_bytes(cut_ctx &c, const char *line, size_t len) {
  for (const cut_range &r : c.runs) {
    if ((size_t)r.start >= len) continue;
    size_t end = (size_t)r.end >= len ? len - 1 : (size_t)r.end;
    c.out->put(line + r.start, end - (size_t)r.start + 1);
  }
  c.out->put('\n');
}

// The next delimiter at or after pos: its start and end, false when none.
// An expression may match the empty text: that is a delimiter of no bytes,
// after which the scan moves on by one byte.
bool next_delim(cut_ctx &c, const char *line, size_t len, size_t pos, size_t *ds, size_t *de) {
  if (c.re == nullptr) {
    auto *hit = static_cast<const char *>(memchr(line + pos, c.delim, len - pos));
    if (hit == nullptr) return false;
    *ds = (size_t)(hit - line);
    *de = *ds + 1;
    return true;
  }
  regmatch_t m;
  if (regexec(c.re, line + pos, 1, &m, REG_NOTBOL | REG_NOTEOL) != 0) return false;
  *ds = pos + (size_t)m.rm_so;
  *de = pos + (size_t)m.rm_eo;
  return true;
}

// Fields are counted by the delimiters seen. A delimiter below the current
// range's start only moves the field start past it; any other ends a field
// that is printed. Past a range's end the next range begins (with -D the
// scan starts over at the line's beginning). The text after the last
// delimiter is handled at the end of the line; a range still open there
// prints an empty field (with -f; -F prints no empty field).
void cut_fields(cut_ctx &c, const char *line, size_t len) {
  const bool regex = c.re != nullptr;
  const std::vector<cut_range> &r = c.ranges;
  size_t cl = 0, pos = 0, start = 0;
  int dcount = 0;
  bool at_end = false, printed = false;
  for (;;) {
    if (at_end || dcount > r[cl].end) {
      if (++cl >= r.size()) break;
      if (c.opts & CUT_NOSORT) pos = start = 0, dcount = 0;
      at_end = false;
    }
    size_t end, after;  // the field ends at end; the next one starts at after
    if (pos >= len) {
      if (cl == 0 && dcount == 0 && !regex) {
        if (c.opts & CUT_S) return;  // no delimiter: the line is dropped whole
        start = 0;                   // or else printed whole
      } else if (dcount < r[cl].start) {
        start = len;
      }
      end = after = pos = len;
      at_end = true;
    } else {
      size_t ds;
      if (!next_delim(c, line, len, pos, &ds, &after)) {
        pos = len;
        continue;
      }
      end = ds;
      pos = after > ds ? after : std::min(ds + 1, len);
      if (dcount++ < r[cl].start) {
        start = after;
        continue;
      }
    }
    if (end != start || !regex) {
      if (printed) c.out->put(c.odelim.data(), c.odelim.size());
      c.out->put(line + start, end - start);
      printed = true;
    }
    start = after;
    if (dcount == 0) break;
  }
  c.out->put('\n');
}

// -f with the delimiter line feed: whole lines chosen by their number.
bool line_chosen(const cut_ctx &c, int n) {
  for (const cut_range &r : c.ranges)
    if (n >= r.start && n <= r.end) return true;
  return false;
}

// Reads one input; false when it could not be read to its end.
bool cut_file(cut_ctx &c, qxfile_t *f) {
  text_line line;
  const bool by_bytes = (c.opts & (CUT_B | CUT_C)) != 0;
  const bool by_lines = !by_bytes && c.re == nullptr && c.delim == '\n';
  for (int n = 0; line.read(f); n++) {
    if (by_bytes) {
      cut_bytes(c, line.text(), line.len());
    } else if (by_lines) {
      if (line_chosen(c, n)) {
        c.out->put(line.text(), line.len());
        c.out->put('\n');
      }
    } else {
      cut_fields(c, line.text(), line.len());
    }
    c.out->line_end();
  }
  return !qx_ferror(f);
}

}  // namespace

int cut_main(int argc, char **argv) {
  (void)argc;
  char *list = nullptr, *sep = nullptr, *osep = nullptr;
  uint32_t opts = bb_getopt_flags(argv, kCutOpts, &list, &list, &list, &sep, &osep, &list);
  argv += optind;
  const bool fields = (opts & (CUT_F | CUT_REGEX)) != 0;
  if (!(opts & (CUT_B | CUT_C)) && !fields) bb_simple_error_msg_and_die("expected a list of bytes, characters, or fields");
  if (!fields) {
    if (opts & CUT_S) bb_error_msg_and_die("suppressing non-delimited lines makes sense%s", " only when operating on fields");
    if (opts & CUT_D) bb_error_msg_and_die("a delimiter may be specified%s", " only when operating on fields");
  }

  const char *delim = sep && *sep ? sep : ((opts & CUT_REGEX) ? "[[:space:]]+" : "\t");
  cut_ctx c;
  c.opts = opts;
  c.ranges = parse_list(list);
  if (!(opts & CUT_NOSORT))
    std::stable_sort(c.ranges.begin(), c.ranges.end(), [](cut_range a, cut_range b) { return a.start < b.start; });
  if (opts & (CUT_B | CUT_C)) {
    c.runs = byte_runs(c.ranges);
  } else {
    // An empty range selects no field; a list of nothing but empty ranges
    // selects none beyond the last one of any line.
    std::erase_if(c.ranges, [](cut_range r) { return r.end < r.start; });
    if (c.ranges.empty()) c.ranges.push_back({INT_MAX, INT_MAX});
  }
  c.delim = delim[0];
  c.odelim = osep ? osep : ((opts & CUT_REGEX) ? " " : delim);

  static char dash[] = "-";
  static char *stdin_only[] = {dash, nullptr};
  if (*argv == nullptr) argv = stdin_only;
  cut_regex re;
  c.re = nullptr;
  if (opts & CUT_REGEX) {
    re.compile(delim);
    c.re = re.get();
  }
  int status = 0;
  text_out out(qx_stdout);
  c.out = &out;
  for (; *argv; argv++) {
    out.flush();  // an open failure is reported after the output before it
    qxfile_t *f = bb_fopen_or_warn_stdin(*argv);
    if (f == nullptr) {
      status = 1;
      continue;
    }
    bool ok = cut_file(c, f);
    int err = errno;
    if (f == qx_stdin)
      qx_clearerr(f);  // a later command may read the standard input again
    else
      qx_fclose(f);
    if (!ok) {
      out.flush();
      errno = err;
      bb_simple_perror_msg(*argv);
      status = 1;
    }
  }
  out.flush();
  bb_flush_stdout_and_exit(status);
}
