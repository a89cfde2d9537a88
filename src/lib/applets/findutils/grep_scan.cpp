// grep's scanner: the per-line match rules (-F, -w, -x, -i), the literal
// prefilter over whole chunks, and the output forms with context lines.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "applets/findutils/grep_int.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

bool is_word(char c) {
  unsigned char u = (unsigned char)c;
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool bounded(const char *s, size_t n, size_t so, size_t eo) {
  return (so == 0 || !is_word(s[so - 1])) && (eo == n || !is_word(s[eo]));
}

regex_t &compiled(grep_run_t &run, grep_pattern_t &p) {
  if (!p.compiled) {
    bb_xregcomp(&p.re, p.text.c_str(), run.regex_flags);
    p.compiled = true;
  }
  return p.re;
}

// The first match of p at or after start, in m; false when none.
bool re_search(grep_run_t &run, grep_pattern_t &p, const char *s, size_t n, size_t start, regmatch_t &m) {
  m.rm_so = (regoff_t)start;
  m.rm_eo = (regoff_t)n;
  return regexec(&compiled(run, p), s, 1, &m, REG_STARTEND | (start ? REG_NOTBOL : 0)) == 0;
}

bool fixed_matches(grep_run_t &run, grep_pattern_t &p, const char *s, size_t n, const char *hay) {
  const std::string &t = (run.opts & GREP_i) ? p.folded : p.text;
  const size_t m = t.size();
  if (run.opts & GREP_x) return n == m && memcmp(hay, t.data(), m) == 0;
  if (!(run.opts & GREP_w)) return p.lit.find(hay, n) != nullptr;
  for (size_t off = 0; off <= n;) {
    const char *q = p.lit.find(hay + off, n - off);
    if (q == nullptr) return false;
    size_t pos = (size_t)(q - hay);
    if (bounded(s, n, pos, pos + m)) return true;
    off = pos + 1;
  }
  return false;
}

bool regex_matches(grep_run_t &run, grep_pattern_t &p, const char *s, size_t n) {
  regmatch_t m;
  if (!re_search(run, p, s, n, 0, m)) return false;
  if (run.opts & GREP_x) return m.rm_so == 0 && (size_t)m.rm_eo == n;
  if (!(run.opts & GREP_w)) return true;
  for (size_t start = 0;;) {
    if (bounded(s, n, (size_t)m.rm_so, (size_t)m.rm_eo)) return true;
    // on after the match; one that ends where the search began gives up
    if ((size_t)m.rm_eo == start) return false;
    start = (size_t)m.rm_eo;
    if (!re_search(run, p, s, n, start, m)) return false;
  }
}

// The index of the first pattern that matches the line, or -1.
int line_match(grep_run_t &run, const char *s, size_t n) {
  if (run.match_nothing) return -1;
  const char *hay = s;
  bool folded = false;
  for (size_t i = 0; i < run.patterns.size(); i++) {
    grep_pattern_t &p = *run.patterns[i];
    bool hit;
    if ((run.opts & GREP_F) || p.plain) {
      if ((run.opts & GREP_i) && !folded) {
        run.line_fold.resize(n);
        re_fold_lower(run.line_fold.data(), s, n);
        hay = run.line_fold.data();
        folded = true;
      }
      hit = fixed_matches(run, p, s, n, hay);
    } else {
      hit = regex_matches(run, p, s, n);
    }
    if (hit) return (int)i;
  }
  return -1;
}

// ---- output ----

void put(grep_run_t &run, const char *p, size_t n) {
  run.out.append(p, n);
  if (run.out.size() >= 64 * 1024) grep_flush(run);
}

void put_prefix(grep_run_t &run, int64_t lineno, char sep) {
  if (run.print_filename) {
    run.out += run.cur_name;
    run.out += sep;
  }
  if (run.opts & GREP_n) {
    char num[32];
    int k = snprintf(num, sizeof num, "%lld%c", (long long)lineno, sep);
    run.out.append(num, (size_t)k);
  }
}

void put_line(grep_run_t &run, int64_t lineno, char sep, const char *s, size_t n) {
  put_prefix(run, lineno, sep);
  run.out.append(s, n);
  run.out += '\n';
  if (run.out.size() >= 64 * 1024) grep_flush(run);
}

// -o: every non-empty match of the pattern (bounded with -w, the whole line
// with -x), or a fixed pattern's own text once.
void put_only(grep_run_t &run, int idx, int64_t lineno, const char *s, size_t n) {
  grep_pattern_t &p = *run.patterns[(size_t)idx];
  if (run.opts & GREP_F) {
    if (!p.text.empty()) put_line(run, lineno, ':', p.text.data(), p.text.size());
    return;
  }
  if (run.opts & GREP_x) {
    if (n) put_line(run, lineno, ':', s, n);
    return;
  }
  regmatch_t m;
  for (size_t start = 0; start <= n && re_search(run, p, s, n, start, m);) {
    size_t so = (size_t)m.rm_so, eo = (size_t)m.rm_eo;
    if (eo > so && (!(run.opts & GREP_w) || bounded(s, n, so, eo))) put_line(run, lineno, ':', s + so, eo - so);
    start = eo > so ? eo : so + 1;
  }
}

// ---- one file ----

enum class verdict { go_on, stop, stop_result0, stop_result1 };

struct file_scan {
  grep_run_t &run;
  int64_t lineno = 0;
  int64_t count = 0;
  int64_t last_printed = 0;  // line number of the last line written (context)
  int after_left = 0;
  bool draining = false;      // -m reached: only trailing context follows
  bool context = false;

  explicit file_scan(grep_run_t &r) : run(r) { context = (r.after || r.before) && !(r.opts & (GREP_o | GREP_c | GREP_l | GREP_L | GREP_q)); }

  // "--" before a group that does not follow the last printed line (of
  // this file or an earlier one).
  void separate(int64_t no) {
    if (run.context_printed && (last_printed == 0 || no > last_printed + 1)) put(run, "--\n", 3);
    run.context_printed = true;
  }

  void put_context(const char *s, size_t n, int64_t no) {
    separate(no);
    put_line(run, no, '-', s, n);
    last_printed = no;
  }

  // A line that is not selected.
  verdict other(const char *s, size_t n) {
    if (context) {
      if (after_left > 0) {
        after_left--;
        put_context(s, n, lineno);
      } else if (run.before) {
        run.before_lines.emplace_back(std::string(s, n), lineno);
        if (run.before_lines.size() > (size_t)run.before) run.before_lines.pop_front();
      }
      if (draining && after_left == 0) return verdict::stop;
    }
    return verdict::go_on;
  }

  verdict selected(const char *s, size_t n, int idx) {
    const uint32_t o = run.opts;
    if (o & GREP_q) bb_flush_stdout_and_exit(0);
    if (o & GREP_L) return verdict::stop_result0;
    if (o & GREP_l) {
      run.out += run.cur_name;
      run.out += '\n';
      return verdict::stop_result1;
    }
    count++;
    if (!(o & GREP_c)) {
      if (o & GREP_o) {
        if (!run.invert) put_only(run, idx, lineno, s, n);
      } else if (context) {
        for (auto &bl : run.before_lines) put_context(bl.first.data(), bl.first.size(), bl.second);
        run.before_lines.clear();
        separate(lineno);
        put_line(run, lineno, ':', s, n);
        last_printed = lineno;
        after_left = run.after;
      } else {
        put_line(run, lineno, ':', s, n);
      }
    }
    if (run.max_count >= 0 && count >= run.max_count) {
      if (context && after_left > 0) {
        draining = true;
        return verdict::go_on;
      }
      return verdict::stop;
    }
    return verdict::go_on;
  }

  verdict line(const char *s, size_t n, int idx) {
    lineno++;
    if (draining) return other(s, n);
    bool hit = idx >= 0;
    if (hit != run.invert) return selected(s, n, idx);
    return other(s, n);
  }

  // Lines in [p, e) that have no candidate for a match: none matches.
  verdict run_of_nonmatching(const char *p, const char *e) {
    const uint32_t o = run.opts;
    if (!run.invert) {
      if (o & GREP_n)
        for (const char *q = p; (q = static_cast<const char *>(memchr(q, '\n', (size_t)(e - q)))) != nullptr; q++)
          lineno++;
      return verdict::go_on;
    }
    // All of them are selected; plain output copies the run whole.
    if (!(o & (GREP_n | GREP_c | GREP_l | GREP_L | GREP_q | GREP_o)) && !run.print_filename && run.max_count < 0) {
      put(run, p, (size_t)(e - p));
      for (const char *q = p; (q = static_cast<const char *>(memchr(q, '\n', (size_t)(e - q)))) != nullptr; q++)
        lineno++, count++;
      if (e > p && e[-1] != '\n') {  // the input's last line, without its line feed
        put(run, "\n", 1);
        lineno++, count++;
      }
      return verdict::go_on;
    }
    while (p < e) {
      auto *lf = static_cast<const char *>(memchr(p, '\n', (size_t)(e - p)));
      const char *le = lf ? lf : e;
      verdict v = line(p, (size_t)(le - p), -1);
      if (v != verdict::go_on) return v;
      p = le + 1;
    }
    return verdict::go_on;
  }

  // Matches and handles the line [s, le). The line's end byte (its line
  // feed, or the NUL after the chunk) is a NUL meanwhile, so that nothing
  // the expression engine does can run past the line.
  verdict candidate(const char *s, const char *le) {
    char *end = const_cast<char *>(le);
    const char saved = *end;
    *end = '\0';
    verdict v = line(s, (size_t)(le - s), line_match(run, s, (size_t)(le - s)));
    *end = saved;
    return v;
  }

  // Complete lines in [b, e); the last one may lack its line feed only at
  // the end of the input.
  verdict region(const char *b, const char *e) {
    const char *p = b;
    const bool use_pre = run.pre && !context && !draining;
    const char *base = b;
    if (use_pre && run.pre_fold) {
      run.fold.resize((size_t)(e - b));
      re_fold_lower(run.fold.data(), b, (size_t)(e - b));
      base = run.fold.data();
    }
    if (use_pre) run.pre->reset();
    while (p < e) {
      if (use_pre) {
        const char *hp = base + (p - b);
        const char *hit = run.pre->find(hp, (size_t)(e - p));
        if (hit == nullptr) return run_of_nonmatching(p, e);
        const char *q = p + (hit - hp);
        const char *ls = q;
        while (ls > p && ls[-1] != '\n') ls--;
        if (ls > p) {
          verdict v = run_of_nonmatching(p, ls);
          if (v != verdict::go_on) return v;
        }
        auto *lf = static_cast<const char *>(memchr(q, '\n', (size_t)(e - q)));
        const char *le = lf ? lf : e;
        verdict v = candidate(ls, le);
        if (v != verdict::go_on) return v;
        p = le + 1;
        continue;
      }
      auto *lf = static_cast<const char *>(memchr(p, '\n', (size_t)(e - p)));
      const char *le = lf ? lf : e;
      verdict v = draining ? line(p, (size_t)(le - p), -1) : candidate(p, le);
      if (v != verdict::go_on) return v;
      p = le + 1;
    }
    return verdict::go_on;
  }
};

// Whether reads of f may wait for more (a terminal, a pipe): then only what
// is there is taken, so lines are handled as they come.
bool may_wait(qxfile_t *f) {
  int fd = qx_fileno(f);
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode);
}

// Up to n bytes that are ready: the stream's buffered bytes, or one refill
// (a single read of the system); 0 at the end of the input. An unbuffered
// stream gives one line at a time.
size_t read_ready(qxfile_t *f, char *dst, size_t n) {
  int c = qx_fgetc(f);
  if (c < 0) return 0;
  size_t k = 0;
  dst[k++] = (char)c;
  if (f->buf_size == 0 || !(f->flags & QXF_BINARY)) {
    while (k < n && c != '\n' && (c = qx_fgetc(f)) >= 0) dst[k++] = (char)c;
    return k;
  }
  if (f->rpos != nullptr && f->rpos < f->rend) {
    size_t m = std::min(n - k, (size_t)(f->rend - f->rpos));
    memcpy(dst + k, f->rpos, m);
    f->rpos += m;
    k += m;
  }
  return k;
}

}  // namespace

void grep_flush(grep_run_t &run) {
  if (run.out.empty()) return;
  size_t n = run.out.size();
  if (qx_fwrite(run.out.data(), 1, n, qx_stdout) != n) {
    run.out.clear();
    bb_simple_perror_msg_and_die("write error");
  }
  run.out.clear();
}

int grep_file(grep_run_t &run, qxfile_t *f) {
  file_scan sc(run);
  run.before_lines.clear();
  verdict v = verdict::go_on;
  if (run.max_count != 0) {
    // The chunk always has a NUL byte after its data: the expression engine
    // is given lengths, but some of its callers' checks read up to a NUL.
    std::vector<char> &buf = run.buf;
    if (buf.size() < 256 * 1024 + 1) buf.resize(256 * 1024 + 1);
    size_t used = 0;
    const bool waits = may_wait(f);
    for (;;) {
      if (used == buf.size() - 1) buf.resize((buf.size() - 1) * 2 + 1);  // a line longer than the buffer
      const size_t want = buf.size() - 1 - used;
      size_t got = waits ? read_ready(f, buf.data() + used, want) : qx_fread(buf.data() + used, 1, want, f);
      if (got == 0) {
        buf[used] = '\0';
        if (used) v = sc.region(buf.data(), buf.data() + used);
        break;
      }
      const char *b = buf.data();
      size_t end = used + got;
      buf[end] = '\0';
      auto *last = static_cast<const char *>(memrchr(b + used, '\n', got));
      used = end;
      if (last == nullptr) continue;
      size_t full = (size_t)(last - b) + 1;
      v = sc.region(b, b + full);
      if (v != verdict::go_on) break;
      memmove(buf.data(), b + full, end - full);
      used = end - full;
      if (waits) {
        // a terminal or a pipe: the lines found so far are shown now
        grep_flush(run);
        if (qx_fflush(qx_stdout) != 0) bb_simple_perror_msg_and_die("write error");
      }
    }
  }
  if (v == verdict::stop_result0) return 0;
  if (v == verdict::stop_result1) return 1;
  if (run.opts & GREP_c) {
    if (run.print_filename) {
      run.out += run.cur_name;
      run.out += ':';
    }
    char num[32];
    int k = snprintf(num, sizeof num, "%lld\n", (long long)sc.count);
    run.out.append(num, (size_t)k);
  }
  if ((run.opts & GREP_L) && sc.count == 0) {
    run.out += run.cur_name;
    run.out += '\n';
    return 1;
  }
  if (run.opts & GREP_L) return 0;
  return sc.count > 0 ? 1 : 0;
}

void grep_setup_prefilter(grep_run_t &run) {
  if (run.match_nothing || run.patterns.empty()) return;
  const bool icase = (run.opts & GREP_i) != 0;
  std::vector<std::string> lits;
  for (auto &pp : run.patterns) {
    if (run.opts & GREP_F) {
      if (pp->text.empty()) return;
      lits.push_back(pp->text);
      continue;
    }
    re_literal_info info = re_literal_analyse(pp->text, (run.opts & GREP_E) != 0);
    if (!info.alts.empty()) {
      for (auto &a : info.alts) lits.push_back(a);
    } else if (!info.must.empty()) {
      lits.push_back(info.must);
    } else {
      return;  // this pattern may match anywhere
    }
  }
  if (icase)
    for (auto &l : lits) re_fold_lower(l.data(), l.data(), l.size());
  run.pre = std::make_unique<re_multi_search>(lits);
  run.pre_fold = icase;
}
