// sed's line engine: inputs read one line ahead, the address and range
// decisions, every command's effect, the substitution and the writer.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "applets/editors/sed_int.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/vfile/qxfile.h"

namespace {

[[noreturn]] void write_error(sed_state_t *s) {
  bb_exit_code = 4;
  bb_simple_error_msg_and_die2(s, "write error");
}

// ---- input ----

bool is_stdin_name(const char *name) {
  return name == bb_msg_standard_input || strcmp(name, "-") == 0;
}

// One line from a stream, up to a line feed or a NUL byte (neither kept);
// *eol gets the end byte, or -1 for a last line without one. The stream's
// own buffer is searched in place, so unread bytes stay in the stream for
// whatever reads it next.
bool stream_line(qxfile_t *f, std::string &out, int *eol, sed_state_t *s) {
  out.clear();
  bool any = false;
  const bool direct = f->buf_size != 0 && (f->flags & QXF_BINARY) != 0;
  for (;;) {
    if (direct && f->rpos != nullptr && f->rpos < f->rend && f->wpos == f->wbase) {
      const char *s = reinterpret_cast<const char *>(f->rpos);
      const size_t avail = (size_t)(f->rend - f->rpos);
      auto *lf = static_cast<const char *>(memchr(s, '\n', avail));
      const size_t span = lf ? (size_t)(lf - s) : avail;
      const size_t z = strnlen(s, span);
      if (z < span || lf) {
        out.append(s, z);
        f->rpos += z + 1;
        *eol = z < span ? 0 : '\n';
        return true;
      }
      // A line longer than the buffer: grow fourfold, so a very long line is
      // copied (and its pages touched) only a few times.
      if (out.capacity() < out.size() + span) out.reserve((out.size() + span) * 4);
      out.append(s, span);
      f->rpos += span;
      any = true;
      continue;
    }
    // The refill may wait for a terminal or a pipe: what is written so far
    // goes out first.
    if (s && s->output == qx_stdout && qx_fflush(qx_stdout) != 0) write_error(s);
    int c = qx_fgetc(f);
    if (c < 0) {
      *eol = -1;
      return any;
    }
    any = true;
    if (c == '\n' || c == 0) {
      *eol = c;
      return true;
    }
    out += (char)c;
  }
}

bool reader_line(sed_text_reader_t *r, std::string &out, int *eol) {
  if (r->pos >= r->len) return false;
  const char *s = r->text + r->pos;
  auto *lf = static_cast<const char *>(memchr(s, '\n', r->len - r->pos));
  size_t n = lf ? (size_t)(lf - s) : r->len - r->pos;
  out.assign(s, n);
  r->pos += (uint32_t)n + (lf ? 1 : 0);
  *eol = lf ? '\n' : -1;
  return true;
}

void close_current(sed_state_t *s) {
  if (!s->in_open) return;
  s->in_open = false;
  if (s->in_reader) return;
  qxfile_t *f = s->cur_stream;
  s->cur_stream = nullptr;
  bool bad = qx_ferror(f) != 0;
  int err = errno;
  if (f == qx_stdin)
    qx_clearerr(f);
  else
    qx_fclose(f);
  if (bad) {
    errno = err;
    bb_simple_perror_msg(s->input_list[(size_t)s->current_input]);
    s->exit_code = 1;
    s->read_failed = true;
  }
}

// The next input line into s->next; false when the pass's inputs are done.
bool read_next(sed_state_t *s) {
  for (;;) {
    if (!s->in_open) {
      if (s->quit || s->current_input > s->last_input) return false;
      const char *name = s->input_list[(size_t)s->current_input];
      s->in_reader = false;
      if (is_stdin_name(name)) {
        if (s->reader) s->in_reader = true;
        else s->cur_stream = qx_stdin;
      } else {
        s->cur_stream = bb_fopen_or_warn(name, "r");
        if (s->cur_stream == nullptr) {
          s->exit_code = 1;
          s->current_input++;
          continue;
        }
      }
      s->in_open = true;
    }
    bool got = s->in_reader ? reader_line(s->reader, s->next, &s->next_eol)
                                : stream_line(s->cur_stream, s->next, &s->next_eol, s);
    if (got) return true;
    close_current(s);
    s->current_input++;
  }
}

// ---- output ----

void put(sed_state_t *s, qxfile_t *f, const char *p, size_t n) {
  if (n && qx_fwrite(p, 1, n, f) != n) write_error(s);
}

// Writes a line: a line feed first when the output's last byte ended no
// line, then the text and its end byte (none for -1). w null: the run's
// output (the string entry's callback when it has one).
void emit(sed_state_t *s, sed_wfile_t *w, const char *p, size_t n, int eol) {
  const bool own = w == nullptr || w->stream == nullptr;
  char &last = own ? s->out_last : w->last_char;
  const bool gap = last != '\n' && last != '\0';
  if (own && s->output_cb && s->output == qx_stdout) {
    std::string &t = s->scratch;
    t.clear();
    if (gap) t += '\n';
    t.append(p, n);
    if (eol >= 0) t += (char)eol;
    if (!t.empty()) last = t.back();
    if (s->output_cb(t.c_str(), -1, s->output_ctx) != 0) write_error(s);
    return;
  }
  qxfile_t *f = own ? s->output : w->stream;
  if (gap) put(s, f, "\n", 1);
  if (eol >= 0 && n < 4096) {  // one write for short lines
    char buf[4097];
    memcpy(buf, p, n);
    buf[n] = (char)eol;
    put(s, f, buf, n + 1);
  } else {
    put(s, f, p, n);
    if (eol >= 0) {
      char c = (char)eol;
      put(s, f, &c, 1);
    }
  }
  if (eol >= 0) last = (char)eol;
  else if (n) last = p[n - 1];
  else if (gap) last = '\n';
}

void emit_str(sed_state_t *s, const std::string &t, int eol) { emit(s, nullptr, t.data(), t.size(), eol); }

void flush_appends(sed_state_t *s) {
  for (const std::string &t : s->append_queue) emit_str(s, t, '\n');
  s->append_queue.clear();
}

// ---- addresses ----

bool regex_matches(sed_state_t *s, sed_regex_t *re) {
  if (re == nullptr) re = s->previous;
  if (re == nullptr) bb_simple_error_msg_and_die2(s, "no previous regexp");
  regmatch_t m[1];
  return sed_regexec(s, re, s->ps.data(), s->ps.size(), 0, false, m, 1);
}

// A numeric last line that has gone by without this command seeing it
// (taken by n or N, or the cycle ended before the command) closes the range
// without selecting the lines after it.
bool end_passed(const sed_state_t *s, const sed_cmd_t *c) { return c->end_line > 0 && c->end_line < s->linenum; }

bool applies(sed_state_t *s, sed_cmd_t *c) {
  bool was_inside = (c->flags & SED_CMD_IN_RANGE) != 0;
  if (was_inside && end_passed(s, c)) {
    was_inside = false;
    c->flags &= (uint8_t)~SED_CMD_IN_RANGE;
  }
  if (!was_inside) c->end_line = c->end_line_orig;
  const bool beg_re = c->beg_match != nullptr || (c->flags & SED_CMD_BEG_PREV);
  const bool end_re = c->end_match != nullptr || (c->flags & SED_CMD_END_PREV);
  const bool has_addr = c->beg_line != 0 || beg_re;
  const bool two = c->end_line_orig != 0 || end_re;
  bool enter;
  if (was_inside || !has_addr) enter = true;
  else if (c->beg_line > 0 && s->linenum == c->beg_line) enter = true;
  else if (c->beg_line > 0 && two && s->linenum > c->beg_line && !end_passed(s, c)) enter = true;
  else if (beg_re && regex_matches(s, c->beg_match)) enter = true;
  else enter = c->beg_line == -1 && !s->have_next;
  if (c->beg_match) s->previous = c->beg_match;
  if (enter && has_addr) {
    if (c->end_line < -1) c->end_line = s->linenum + (-c->end_line - 2);
    if (c->beg_line > 0) c->beg_line = -2;
    bool inside = true;
    if (!two) inside = false;
    else if (c->end_line > 0 && c->end_line <= s->linenum) inside = false;
    else if (c->end_line == -1 && !s->have_next) inside = false;
    else if (end_re && was_inside && regex_matches(s, c->end_match)) inside = false;
    if (inside) c->flags |= SED_CMD_IN_RANGE;
    else c->flags &= (uint8_t)~SED_CMD_IN_RANGE;
  }
  return enter != ((c->flags & SED_CMD_INVERT) != 0);
}

// The "}" that closes the block opened by c.
sed_cmd_t *block_end(sed_state_t *s, sed_cmd_t *c) {
  int depth = 0;
  for (sed_cmd_t *p = c; p; p = p->next) {
    if (p->cmd == '{') depth++;
    else if (p->cmd == '}' && --depth == 0) return p;
  }
  bb_simple_error_msg_and_die2(s, "unterminated {");
}

// A branch's target: the first ":" of its label, or null (the script's end)
// for an empty label.
sed_cmd_t *branch_target(sed_state_t *s, sed_cmd_t *c) {
  if (c->jump_known) return c->jump;
  if (c->string_len != 0) {
    for (sed_cmd_t *p = s->cmd_head; p && !c->jump; p = p->next)
      if (p->cmd == ':' && strcmp(p->string, c->string) == 0) c->jump = p;
    if (c->jump == nullptr) bb_error_msg_and_die2(s, "can't find label for jump to '%s'", c->string);
  }
  c->jump_known = true;
  return c->jump;
}

// ---- substitution ----

void append_replacement(sed_state_t *s, const sed_cmd_t *c, const char *line) {
  std::string &o = s->obuf;
  const regmatch_t *m = s->slots;
  if (c->plain_repl) {
    o.append(c->string, c->string_len);
    return;
  }
  for (size_t i = 0; i < c->string_len; i++) {
    char ch = c->string[i];
    if (ch == '&') {
      o.append(line + m[0].rm_so, (size_t)(m[0].rm_eo - m[0].rm_so));
    } else if (ch == '\\' && i + 1 < c->string_len) {
      char d = c->string[++i];
      if (d >= '0' && d <= '9') {
        const regmatch_t &g = m[d - '0'];
        if (g.rm_so >= 0 && g.rm_eo >= g.rm_so) o.append(line + g.rm_so, (size_t)(g.rm_eo - g.rm_so));
      } else {
        o += d;
      }
    } else {
      o += ch;
    }
  }
}

bool substitute(sed_state_t *s, sed_cmd_t *c) {
  sed_regex_t *re = c->sub_match;
  if (re) s->previous = re;
  else re = s->previous;
  if (re == nullptr) bb_simple_error_msg_and_die2(s, "no previous regexp");
  const char *line = s->ps.data();
  const size_t len = s->ps.size();
  if (!sed_regexec(s, re, line, len, 0, false, s->slots, 10)) return false;
  std::string &o = s->obuf;
  o.clear();
  // Room for the usual outcome at once, so a long line is not grown by
  // repeated copying; more still doubles.
  if (o.capacity() < len + len / 8 + 64) o.reserve(len + len / 8 + 64);
  size_t start = 0;      // bytes before this are in o
  size_t last_end = SIZE_MAX;  // where the last non-empty match ended
  const int wanted = c->which_match ? c->which_match : 1;
  const bool every = c->which_match == 0 || (c->flags & SED_CMD_SUB_G);
  int count = 0;
  bool replaced = false;
  for (;;) {
    const size_t so = (size_t)s->slots[0].rm_so, eo = (size_t)s->slots[0].rm_eo;
    if (so == eo && so == last_end) {
      // an empty match where a non-empty one ended: neither replaced nor counted
      o.append(line + start, so - start);
      start = so;
    } else if (++count < wanted) {
      o.append(line + start, eo - start);
      start = eo;
      if (so != eo) last_end = eo;
    } else {
      if (count > wanted) count = wanted;  // no overflow on very long lines
      o.append(line + start, so - start);
      append_replacement(s, c, line);
      replaced = true;
      start = eo;
      if (so != eo) last_end = eo;
      if (!every) break;
    }
    if (so == eo) {  // step over one byte so the search moves on
      if (start < len) o += line[start];
      start++;
    }
    if (start > len || !sed_regexec(s, re, line, len, start, true, s->slots, 10)) break;
  }
  if (start < len) o.append(line + start, len - start);
  if (!replaced) return false;
  s->ps.swap(o);
  return true;
}

void read_file_into_queue(sed_state_t *s, const char *name) {
  qxfile_t *f = qx_fopen(name, "rb");
  if (f == nullptr) return;  // a missing file adds nothing
  std::string line;
  int eol;
  while (stream_line(f, line, &eol, nullptr)) s->append_queue.push_back(line);
  qx_fclose(f);
}

enum class step { next, end_cycle, end_cycle_noprint, restart, quit };

step run_script(sed_state_t *s) {
  for (sed_cmd_t *c = s->cmd_head; c;) {
    if (!applies(s, c)) {
      c = c->cmd == '{' ? block_end(s, c)->next : c->next;
      continue;
    }
    switch (c->cmd) {
      case '=': {
        char num[32];
        int n = snprintf(num, sizeof num, "%lld", (long long)s->linenum);
        emit(s, nullptr, num, (size_t)n, '\n');
        break;
      }
      case 'a': s->append_queue.emplace_back(c->string, c->string_len); break;
      case 'i': emit(s, nullptr, c->string, c->string_len, '\n'); break;
      case 'c':
        if (!(c->flags & SED_CMD_IN_RANGE)) emit(s, nullptr, c->string, c->string_len, '\n');
        return step::end_cycle_noprint;
      case 'd': return step::end_cycle_noprint;
      case 'D': {
        size_t lf = s->ps.find('\n');
        if (lf == std::string::npos) return step::end_cycle_noprint;
        s->ps.erase(0, lf + 1);
        return step::restart;
      }
      case 'g': s->ps = s->hold; break;
      case 'G':
        s->ps += '\n';
        s->ps += s->hold;
        break;
      case 'h': s->hold = s->ps; break;
      case 'H':
        s->hold += '\n';
        s->hold += s->ps;
        break;
      case 'x': s->ps.swap(s->hold); break;
      case 'n':
        if (!s->quiet) emit_str(s, s->ps, s->ps_eol);
        if (!s->have_next) return step::end_cycle_noprint;
        flush_appends(s);
        s->ps.swap(s->next);
        s->ps_eol = s->next_eol;
        s->linenum++;
        s->have_next = read_next(s);
        s->substituted = false;
        break;
      case 'N':
        if (!s->have_next) {
          if (!s->quiet) emit_str(s, s->ps, s->ps_eol);
          return step::quit;
        }
        flush_appends(s);
        s->ps += '\n';
        s->ps += s->next;
        s->ps_eol = s->next_eol;
        s->linenum++;
        s->have_next = read_next(s);
        break;
      case 'p': emit_str(s, s->ps, s->ps_eol); break;
      case 'P': {
        size_t lf = s->ps.find('\n');
        if (lf == std::string::npos) emit_str(s, s->ps, s->ps_eol);
        else emit(s, nullptr, s->ps.data(), lf, '\n');
        break;
      }
      case 'q':
        s->have_next = false;
        if (!s->quiet) emit_str(s, s->ps, s->ps_eol);
        return step::quit;
      case 'r': read_file_into_queue(s, c->string); break;
      case 's':
        if (substitute(s, c)) {
          s->substituted = true;
          if (c->flags & SED_CMD_SUB_P) emit_str(s, s->ps, s->ps_eol);
          if (c->sw_file) emit(s, c->sw_file, s->ps.data(), s->ps.size(), c->sw_eol);
        }
        break;
      case 't':
        if (s->substituted) {
          s->substituted = false;
          c = branch_target(s, c);
          continue;
        }
        break;
      case 'T':
        if (!s->substituted) {
          c = branch_target(s, c);
          continue;
        }
        break;
      case 'b': c = branch_target(s, c); continue;
      case 'w': emit(s, c->sw_file, s->ps.data(), s->ps.size(), c->sw_eol); break;
      case 'y': {
        auto *t = reinterpret_cast<const unsigned char *>(c->string);
        for (char &ch : s->ps) ch = (char)t[(unsigned char)ch];
        break;
      }
      default: break;  // l, :, {, }
    }
    c = c->next;
  }
  return step::end_cycle;
}

}  // namespace

void sed_process_files(sed_state_t *s) {
  s->linenum = 0;
  s->in_open = s->in_reader = false;
  s->have_next = read_next(s);
  while (s->have_next && !s->quit) {
    s->ps.swap(s->next);
    s->ps_eol = s->next_eol;
    s->linenum++;
    s->have_next = read_next(s);
    s->substituted = false;
    for (;;) {
      step r = run_script(s);
      if (r == step::end_cycle && !s->quiet) emit_str(s, s->ps, s->ps_eol);
      flush_appends(s);
      if (r == step::restart) continue;
      if (r == step::quit) s->quit = true;
      break;
    }
  }
  // After "q" the rest of the input is not read; the stream is let go.
  close_current(s);
}
