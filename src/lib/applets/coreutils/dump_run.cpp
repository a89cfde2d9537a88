// The dump engine's input: the inputs in turn with the skip at the start,
// blocks read across them, folding of equal blocks and the end address.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "applets/coreutils/dump_int.h"
#include "applets/libbb/bb_io.h"
#include "applets/libbb/libbb.h"
#include "libpal/os/posix/os_stat.h"
#include "libpal/os/posix/os_wrap.h"
#include "libpal/vfile/qxfile.h"

namespace {

constexpr size_t kOutSize = 64 * 1024;
constexpr size_t kDropSize = 16 * 1024;

// Messages come after the data shown before them.
void report(dump_t *d, const char *name) {
  dump_out_flush(d->out);
  bb_simple_perror_msg(name);
  d->exit_value = 1;
}

void close_input(dump_t *d) {
  if (d->in == nullptr) return;
  if (d->in == qx_stdin)
    qx_clearerr(d->in);  // the standard input stays usable for later commands
  else
    qx_fclose(d->in);
  d->in = nullptr;
}

bool is_regular(qxfile_t *f, uint64_t *size) {
  int fd = qx_fileno(f);
  os_stat_t st;
  if (fd < 0 || os_fstat(fd, &st) != 0 || !S_ISREG(st.mode)) return false;
  *size = st.size;
  return true;
}

// Applies the pending skip to the input just opened. False when the input
// was used up by it (the rest of the skip goes on into the next input).
// The standard input's stream cannot position its device, so a regular file
// behind it is positioned through the descriptor, counted from where the
// descriptor stands; a file opened here starts at 0.
bool skip_input(dump_t *d) {
  uint64_t size;
  if (is_regular(d->in, &size)) {
    bool std_in = d->in == qx_stdin;
    int fd = qx_fileno(d->in);
    int64_t at = std_in ? os_lseek(fd, 0, SEEK_CUR) : 0;
    int64_t left = at < 0 ? 0 : (int64_t)size > at ? (int64_t)size - at : 0;
    if (at >= 0 && d->skip >= left) {
      d->skip -= left;
      d->address += (uint64_t)left;
      if (std_in) os_lseek(fd, 0, SEEK_END);  // passed over, as if read
      return false;
    }
    bool placed = std_in ? at >= 0 && os_lseek(fd, at + d->skip, SEEK_SET) >= 0
                         : qx_fseek(d->in, d->skip, SEEK_SET) == 0;
    if (!placed) {
      dump_out_flush(d->out);
      bb_simple_perror_msg_and_die(d->in_name);
    }
    d->address += (uint64_t)d->skip;
    d->skip = 0;
    return true;
  }
  // Pipes, terminals and devices cannot be positioned: read past the skip.
  char drop[kDropSize];
  while (d->skip > 0) {
    size_t want = d->skip < (int64_t)sizeof drop ? (size_t)d->skip : sizeof drop;
    size_t n = qx_fread(drop, 1, want, d->in);
    d->skip -= (int64_t)n;
    d->address += n;
    if (n < want) {
      if (qx_ferror(d->in)) report(d, d->in_name);
      return false;
    }
  }
  return true;
}

// Opens the next input: the next operand ("-" is the standard input), or the
// standard input when there were none. False when the inputs are used up.
bool open_next(dump_t *d) {
  for (;;) {
    const char *name;
    qxfile_t *f;
    if (*d->files == nullptr) {
      if (d->input_started) return false;
      name = bb_msg_standard_input;
      f = qx_stdin;
    } else {
      name = *d->files++;
      f = strcmp(name, "-") == 0 ? qx_stdin : qx_fopen(name, "rb");
    }
    d->input_started = 1;
    if (f == nullptr) {
      if (strcmp(name, "-") == 0 || name == bb_msg_standard_input) errno = EBADF;  // no standard input stream
      report(d, name);
      continue;
    }
    d->in = f;
    d->in_name = name;
    if (d->skip > 0 && !skip_input(d)) {
      close_input(d);
      continue;
    }
    return true;
  }
}

// Reads the current block across inputs; the bytes it holds (0: no more).
size_t fill_block(dump_t *d) {
  size_t want = (size_t)d->block_size;
  if (d->length >= 0 && want > (size_t)d->length) want = (size_t)d->length;
  size_t got = 0;
  while (got < want) {
    if (d->need_next_file) {
      if (!open_next(d)) break;
      d->need_next_file = 0;
    }
    got += qx_fread(d->cur_block + got, 1, want - got, d->in);
    if (got < want) {  // this input is over
      if (qx_ferror(d->in)) report(d, d->in_name);
      close_input(d);
      d->need_next_file = 1;
    }
  }
  if (d->length >= 0) d->length -= (int32_t)got;
  return got;
}

void put_star(dump_t *d) { dump_out_put(d->out, "*\n", 2); }

// The input still open when the run ends, or dies, is closed.
struct input_closer {
  dump_t *d;
  ~input_closer() { close_input(d); }
};

}  // namespace

int dump_run(dump_t *d, char **files) {
  static char *no_files[] = {nullptr};
  d->files = files ? files : no_files;
  dump_prepare(d);
  if (d->block_size <= 0) return d->exit_value;  // nothing takes input
  size_t bs = (size_t)d->block_size;
  d->cur_block = static_cast<uint8_t *>(bb_xzalloc(bs));
  d->prev_block = static_cast<uint8_t *>(bb_xzalloc(bs));
  d->out = static_cast<dump_out_t *>(bb_xzalloc(sizeof(dump_out_t)));
  d->out->buf = static_cast<char *>(bb_xmalloc(kOutSize));
  d->out->cap = kOutSize;
  d->out->sink = qx_stdout;
  input_closer closer{d};

  for (;;) {
    size_t n = fill_block(d);
    if (n == 0) break;
    if (n < bs) {  // the input ended inside this block
      if (d->vflag == DUMP_WAIT && memcmp(d->cur_block, d->prev_block, n) == 0) put_star(d);
      memset(d->cur_block + n, 0, bs - n);
      d->end_address = d->address + n;
      dump_show_block(d);
      break;
    }
    if ((d->vflag == DUMP_WAIT || d->vflag == DUMP_DUP) && memcmp(d->cur_block, d->prev_block, bs) == 0) {
      if (d->vflag == DUMP_WAIT) {
        put_star(d);
        d->vflag = DUMP_DUP;
      }
      d->address += bs;
      continue;
    }
    dump_show_block(d);
    if (d->vflag != DUMP_ALL) d->vflag = DUMP_WAIT;
    std::swap(d->cur_block, d->prev_block);
    d->saved_address = d->address;
    d->address += bs;
  }
  if (d->end_address == 0) d->end_address = d->address;
  if (d->end_address != 0) dump_show_end(d);  // nothing read at all: no end line
  dump_out_flush(d->out);
  return d->exit_value;
}
