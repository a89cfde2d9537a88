// awk's input and output: the record reader, the input operands, the file
// table of files and command pipes, output with its flush, close and system.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "applets/editors/awk_int.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_cmdpipe.h"
#include "libpal/vfile/qxfile.h"
#include "libpal/vfile/qxfile_int.h"

namespace {

// Moves awk's data in and out: it cuts input into records and sends output to streams, files and
// commands. The main input is st->iF, which awk_next_input_file steps through the ARGV operands.
// awk_getrec takes records out of a file's buffer and has fill read more when the buffer holds no
// complete one. Other files and pipes are entries of st->fdhash keyed by name; awk_in_file and
// awk_out_target open them on first use and hand out the same entry until a close.
// awk_enter_std_files has to run before those lookups, so that the /dev/ names find the standard
// streams.
constexpr unsigned kFirstBuf = 64 * 1024;

// The table reuses awk's variable items: the parent pointer of the item's value holds the
// awk_file_t, put there by new_file.
awk_file_t *file_of(awk_hitem_t *hi) { return reinterpret_cast<awk_file_t *>(hi->v.x.parent); }

// Reads what is there (at most n bytes): the stream's buffered bytes first,
// then one read of its driver, so input from a terminal or a pipe is handled
// line by line as it comes.
ssize_t read_some(awk_state_t *st, awk_file_t *f, char *dst, size_t n) {
  if (st->txt != nullptr && f->f == qx_stdin) {
    return (ssize_t)txt_read(st->txt, dst, n);
  }
  if (f->is_pipe) {
    ssize_t r;
    do {
      r = read(f->fd, dst, n);
    } while (r < 0 && errno == EINTR);
    return r;
  }
  qxfile_t *q = f->f;
  // Bytes the stream has already buffered come before anything its driver still has, so they must
  // go first or input would arrive out of order.
  if (q->rpos != nullptr && q->rpos < q->rend) {
    size_t m = (size_t)(q->rend - q->rpos);
    if (m > n) m = n;
    memcpy(dst, q->rpos, m);
    q->rpos += m;
    return (ssize_t)m;
  }
  ssize_t r = qxfile_raw_read(q, dst, n);
  if (r < 0) q->flags |= QXF_ERR;
  return r;
}

// Reads more data after the unread part; 0 at end of input, -1 on error.
int fill(awk_state_t *st, awk_file_t *f) {
  // The unread bytes move to the front, so every offset into the buffer changes here; awk_getrec
  // recomputes its own after each call.
  if (f->pos > 0) {
    memmove(f->buf, f->buf + f->pos, f->len - f->pos);
    f->len -= f->pos;
    f->pos = 0;
  }
  // At least 4096 bytes plus a closing NUL must be free before a read. With size 65536 and len
  // 65535 the need is 69632, and one growth step gives 65536 + 32768 + 80 = 98384.
  if (f->size < f->len + 4096 + 1) {
    unsigned nsz = f->size ? f->size : kFirstBuf;
    while (nsz < f->len + 4096 + 1) nsz = nsz + nsz / 2 + 80;
    f->buf = static_cast<char *>(awk_realloc(st, f->buf, nsz));
    f->size = nsz;
  }
  // One byte is held back for the NUL written below, which the strchrnul search in awk_getrec
  // relies on to stop.
  ssize_t r = read_some(st, f, f->buf + f->len, f->size - f->len - 1);
  if (r < 0) return -1;
  if (r == 0) f->eof = 1;
  f->len += (unsigned)r;
  f->buf[f->len] = 0;
  return r > 0 ? 1 : 0;
}

void set_rt(awk_state_t *st, const char *s, size_t n) {
  awk_var_t *rt = st->intvar[RT];
  // Most inputs end each record with the same single byte, so RT is left alone when it already
  // holds exactly that text. A numeric RT is set again, since its string may not be what counts.
  if (n == 1 && rt->s && rt->len == 1 && rt->s[0] == s[0] && !(rt->flags & VF_NUMBER)) return;
  awk_setvar_s(st, rt, s, n);
}

// Enters a zeroed file under the name, with fd -1 for "no descriptor". The caller fills in the
// stream or the pipe.
awk_file_t *new_file(awk_state_t *st, const char *name) {
  awk_hitem_t *hi = awk_hash_find(st, st->fdhash, name, strlen(name));
  auto *f = static_cast<awk_file_t *>(awk_zalloc(st, sizeof(awk_file_t)));
  f->fd = -1;
  hi->v.x.parent = reinterpret_cast<awk_var_t *>(f);
  return f;
}

// Ends the stream or command and frees the read buffer, but not the awk_file_t or its table entry,
// which stay with the caller. Standard streams are only flushed and give 0.
int close_file(awk_state_t *st, awk_file_t *f) {
  int r = 0;
  if (f->is_std) {
    if (f->f && f->writing) qx_fflush(f->f);
  } else if (f->is_pipe) {
    // The descriptor must be closed before the wait: a command reading from the pipe sees end of
    // input only then, and waiting first could block forever.
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
    r = os_cmdpipe_status(os_cmdpipe_wait(f->pid));
  } else if (f->f != nullptr) {
    r = qx_fclose(f->f);
    f->f = nullptr;
  }
  awk_free(st, f->buf);
  f->buf = nullptr;
  return r;
}

[[noreturn]] void write_failed() {
  // EPIPE means the reader has gone away, so this path leaves out the "write error" message.
  if (errno == EPIPE) bb_die();
  bb_perror_msg_and_die("write error");
}

}  // namespace

void awk_set_errno(awk_state_t *st, int e) { awk_setvar_i(st, st->intvar[ERRNO], e); }

// Gives 1 with the record in v and its separator in RT, 0 at end of input, or -1 with ERRNO set.
// The separator is a single byte, a blank line (no regex and rs.c is 0) or a regex.
int awk_getrec(awk_state_t *st, awk_file_t *f, awk_var_t *v) {
  if (f == &st->iF && !f->is_open) return 0;  // the input was used up (by getline) and closed
  if (f->buf == nullptr && fill(st, f) < 0) {
    awk_set_errno(st, errno);
    return -1;
  }
  const awk_split_t &rs = st->rsplitter;
  unsigned scanned = f->pos;
  for (;;) {
    char *b = f->buf + f->pos;
    char *e = f->buf + f->len;
    if (rs.re == nullptr && rs.c != 0) {
      // Starts at scanned, so bytes searched before the last read are not searched again. A NUL
      // inside the data also stops the search and ends the record there, with RT empty.
      char *q = strchrnul(f->buf + scanned, rs.c);
      if (q < e) {
        awk_setvar_u(st, v, b, (size_t)(q - b));
        f->pos = (unsigned)(q + 1 - f->buf);
        set_rt(st, q, *q ? 1 : 0);
        return 1;
      }
      scanned = f->len;
    } else if (rs.re == nullptr) {
      // paragraph mode: records end at a blank line
      while (b < e && *b == '\n') b++;
      f->pos = (unsigned)(b - f->buf);
      char *q = b < e ? static_cast<char *>(memmem(b, (size_t)(e - b), "\n\n", 2)) : nullptr;
      if (q != nullptr) {
        char *r = q;
        while (r < e && *r == '\n') r++;
        // If the newlines run up to the end of the data, more of them may follow, so the record is
        // held until another byte or end of input shows where the run stops. RT then gets the
        // whole run.
        if (r < e || f->eof) {
          awk_setvar_u(st, v, b, (size_t)(q - b));
          set_rt(st, q, (size_t)(r - q));
          f->pos = (unsigned)(r - f->buf);
          return 1;
        }
      } else if (f->eof && b < e) {
        // The last paragraph loses its trailing newlines to RT: "a\nb\n" gives the record "a\nb"
        // and RT "\n".
        char *r = e;
        while (r > b && r[-1] == '\n') r--;
        awk_setvar_u(st, v, b, (size_t)(r - b));
        set_rt(st, r, (size_t)(e - r));
        f->pos = f->len;
        return 1;
      }
    } else {
      regmatch_t m;
      // An empty match is refused, as it would not move the input forward. A match touching the
      // end of the data counts only at end of input, because more bytes could make it longer.
      if (b < e && regexec(awk_re_form(st, rs.re), b, 1, &m, 0) == 0 && m.rm_eo > m.rm_so &&
          (b + m.rm_eo < e || f->eof)) {
        awk_setvar_u(st, v, b, (size_t)m.rm_so);
        set_rt(st, b + m.rm_so, (size_t)(m.rm_eo - m.rm_so));
        f->pos += (unsigned)m.rm_eo;
        return 1;
      }
    }
    if (f->eof) {
      // Data left after the last separator is still a record, with RT empty.
      if (f->pos < f->len) {
        b = f->buf + f->pos;
        awk_setvar_u(st, v, b, f->len - f->pos);
        set_rt(st, "", 0);
        f->pos = f->len;
        return 1;
      }
      return 0;
    }
    // The offset is kept relative to pos because fill shifts the buffer. With pos 10 and scanned
    // 20, off is 10, and after the shift to pos 0 the search goes on at 10.
    unsigned off = scanned - f->pos;
    if (fill(st, f) < 0) {
      awk_set_errno(st, errno);
      return -1;
    }
    scanned = f->pos + off;
  }
}

// True for a name followed by '=', such as "x=1"; "1x=1", "a[1]=2" and "=x" fail.
bool awk_is_assignment(const char *s) {
  if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || *s == '_')) return false;
  while ((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9') || *s == '_') s++;
  return *s == '=';
}

// The text must contain '=', which callers make sure of with awk_is_assignment. The length comes
// from awk_unescape, since escapes shrink the value: "x=a\tb" with a backslash and a t goes from 4
// bytes to 3.
void awk_assign_arg(awk_state_t *st, const char *nv, bool unescape) {
  const char *eq = strchr(nv, '=');
  size_t vl = strlen(eq + 1);
  char *val = awk_strndup(st, eq + 1, vl);
  if (unescape) vl = awk_unescape(val);
  awk_var_t *v = &awk_hash_find(st, st->vhash, nv, (size_t)(eq - nv))->v;
  awk_setvar_u(st, v, val, vl);
  awk_free(st, val);
}

// Closes the current input and opens the next, giving 0 when none is left. The buffer is kept but
// emptied, so awk_getrec finds no data and reads from the new file.
int awk_next_input_file(awk_state_t *st) {
  awk_file_t *f = &st->iF;
  if (f->f != nullptr && f->f != qx_stdin) qx_fclose(f->f);
  f->f = nullptr;
  f->is_open = 0;
  f->pos = f->len = 0;
  f->eof = 0;
  if (f->buf) f->buf[0] = 0;
  for (;;) {
    // ARGC and ARGV are read afresh on every turn, so changes made by the program or by an
    // assignment operand take effect. Deleted and empty elements are skipped.
    int argc = awk_toint(awk_getvar_i(st, st->intvar[ARGC]));
    int i = st->next_arg;
    if (i >= argc) break;
    st->next_arg++;
    char key[16];
    int kl = snprintf(key, sizeof key, "%d", i);
    awk_hash_t *h = awk_hash_of(st, st->intvar[ARGV]);
    awk_hitem_t *hi = awk_hash_search(h, key, (size_t)kl);
    if (hi == nullptr) continue;
    const char *name = awk_getvar_s(st, &hi->v);
    if (*name == 0) continue;
    // An assignment takes effect when its turn comes: with operands a x=1 b, x is set after a is
    // read and before b is opened. After -E (source_kind 2) such operands are file names.
    if (st->source_kind != 2 && awk_is_assignment(name)) {
      awk_assign_arg(st, name, true);
      continue;
    }
    char *copy = awk_strndup(st, name, strlen(name));
    f->f = bb_xfopen_stdin(copy);
    f->is_open = 1;
    awk_setvar_i(st, st->intvar[ARGIND], i);
    awk_setvar_s(st, st->intvar[FILENAME], copy, strlen(copy));
    awk_free(st, copy);
    st->input_opened = 1;
    return 1;
  }
  // No operand named a file, so standard input is read, and only once because input_opened stays
  // set.
  if (!st->input_opened) {
    st->input_opened = 1;
    f->f = qx_stdin;
    f->is_open = 1;
    awk_setvar_s(st, st->intvar[FILENAME], "-", 1);
    return 1;
  }
  return 0;
}

void awk_output(awk_state_t *st, const char *text, size_t len, awk_file_t *f) {
  qxfile_t *q = f ? f->f : qx_stdout;
  // Plain output and output to "/dev/stdout" take the same way, so out_proc receives both when it
  // is set.
  if (f == nullptr || (f->is_std && q == qx_stdout)) {
    if (st->out_proc != nullptr) {
      st->out_proc(text, -1, st->out_ctx);
      return;
    }
    q = qx_stdout;
  }
  if (f != nullptr && f->is_pipe) {
    size_t done = 0;
    while (done < len) {
      // A pipe may take only part of the text, so the loop goes on from done until all len bytes
      // are written.
      ssize_t r = write(f->fd, text + done, len - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) bb_perror_msg_and_die("write error");  // the command is gone
      done += (size_t)r;
    }
    return;
  }
  if (len && qx_fwrite(text, 1, len, q) != len) write_failed();
  // Flushing on every call makes a failed write show up at the statement that caused it.
  if (qx_fflush(q) != 0) write_failed();
}

// Repeated output to one name shares a file, so mode counts only at the first opening and a second
// print with ">" does not truncate again. A name open for reading is closed first and opened anew.
awk_file_t *awk_out_target(awk_state_t *st, int mode, const char *name) {
  awk_hitem_t *hi = awk_hash_search(st->fdhash, name, strlen(name));
  if (hi != nullptr) {
    awk_file_t *f = file_of(hi);
    if (f->is_std || f->writing) return f;
    close_file(st, f);
    awk_hash_remove(st, st->fdhash, name, strlen(name));
  }
  awk_file_t *f = new_file(st, name);
  f->writing = 1;
  if (mode == '|') {
    // Text already waiting on standard output must appear before anything the command prints.
    qx_fflush(qx_stdout);
    int pid = os_cmdpipe_open(name, 1, &f->fd);
    if (pid < 0) {
      awk_hash_remove(st, st->fdhash, name, strlen(name));
      bb_perror_msg_and_die("popen");
    }
    f->pid = pid;
    f->is_pipe = 1;
  } else {
    qxfile_t *q = mode == 'a' ? qx_fopen(name, "ab") : bb_fopen_for_write(name);
    if (q == nullptr) {
      awk_hash_remove(st, st->fdhash, name, strlen(name));
      bb_perror_msg_and_die("can't open '%s'", name);
    }
    f->f = q;
  }
  return f;
}

// A file or command already open for reading is handed back, so each getline goes on where the
// last one stopped. Failure to open gives null with ERRNO set, and the entry is made only after a
// successful open.
awk_file_t *awk_in_file(awk_state_t *st, const char *name, bool is_cmd) {
  awk_hitem_t *hi = awk_hash_search(st->fdhash, name, strlen(name));
  if (hi != nullptr) {
    awk_file_t *f = file_of(hi);
    if (!f->writing || f->is_std) return f;
    close_file(st, f);
    awk_hash_remove(st, st->fdhash, name, strlen(name));
  }
  if (is_cmd) {
    qx_fflush(qx_stdout);
    int fd;
    int pid = os_cmdpipe_open(name, 0, &fd);
    if (pid < 0) {
      awk_set_errno(st, errno);
      return nullptr;
    }
    awk_file_t *f = new_file(st, name);
    f->fd = fd;
    f->pid = pid;
    f->is_pipe = 1;
    return f;
  }
  qxfile_t *q = strcmp(name, "-") == 0 ? qx_stdin : qx_fopen(name, "rb");
  if (q == nullptr) {
    awk_set_errno(st, errno);
    return nullptr;
  }
  awk_file_t *f = new_file(st, name);
  f->f = q;
  // Marked as standard so that close_file never closes the process's own input.
  f->is_std = q == qx_stdin;
  return f;
}

int awk_close_name(awk_state_t *st, const char *name) {
  awk_hitem_t *hi = awk_hash_search(st->fdhash, name, strlen(name));
  if (hi == nullptr) {
    errno = ENOENT;
    awk_set_errno(st, ENOENT);
    return -1;
  }
  int r = close_file(st, file_of(hi));
  // The file is freed while the item still exists, since removing the item loses the only pointer
  // to it.
  awk_free(st, file_of(hi));
  awk_hash_remove(st, st->fdhash, name, strlen(name));
  if (r != 0) awk_set_errno(st, errno);
  return r;
}

void awk_close_all(awk_state_t *st) {
  awk_hash_t *h = st->fdhash;
  if (h == nullptr || h->items == nullptr) return;
  for (unsigned i = 0; i < h->csize; i++)
    for (awk_hitem_t *hi = h->items[i]; hi; hi = hi->next)
      if (awk_file_t *f = file_of(hi)) {
        close_file(st, f);
        awk_free(st, f);
        // Cleared pointers let this run twice, as happens when awk_exit closes everything and the
        // state's guard does so again.
        hi->v.x.parent = nullptr;
      }
  awk_hash_clear(st, h);
  if (st->iF.f != nullptr && st->iF.f != qx_stdin) qx_fclose(st->iF.f);
  st->iF.f = nullptr;
  st->iF.is_open = 0;
}

void awk_flush_all(awk_state_t *st) {
  (void)st;
  qx_fflush(nullptr);
}

int awk_fflush_name(awk_state_t *st, const char *name) {
  if (name == nullptr) return qx_fflush(qx_stdout) == 0 ? 0 : -1;
  awk_hitem_t *hi = *name ? awk_hash_search(st->fdhash, name, strlen(name)) : nullptr;
  // Output pipes have no stream, because awk_output writes straight to their descriptor. They fall
  // through to the last line, as do empty and unknown names.
  if (hi != nullptr && file_of(hi)->f != nullptr) return qx_fflush(file_of(hi)->f) == 0 ? 0 : -1;
  return qx_fflush(nullptr) == 0 ? 0 : -1;
}

void awk_enter_std_files(awk_state_t *st) {
  static const char *const names[3] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
  qxfile_t *streams[3] = {qx_stdin, qx_stdout, qx_stderr};
  for (int i = 0; i < 3; i++) {
    awk_file_t *f = new_file(st, names[i]);
    f->f = streams[i];
    f->is_std = 1;
    // Input is index 0, so only the two output streams are marked as writing.
    f->writing = i > 0;
  }
}

int awk_system(awk_state_t *st, const char *cmd) {
  (void)st;
  // The same status conversion as in close_file, so system and close report a command's end alike.
  return os_cmdpipe_status(os_cmdpipe_system(cmd));
}
