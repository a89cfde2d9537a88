// sort's input store: every input read whole into large blocks that hold
// complete records only, then split into NUL-terminated lines in place.
#include <cstring>

#include "applets/coreutils/sort_int.h"
#include "libpal/vfile/qxfile.h"

namespace {
constexpr size_t kFirstBlock = 64 * 1024;
constexpr size_t kMaxBlock = 8 * 1024 * 1024;
constexpr size_t kMinRead = 16 * 1024;  // a block with less room is closed
}  // namespace

// Room for want more bytes plus a terminator at the end of the last block.
// A new block takes over the unfinished record at the old one's end, so that
// no record spans two blocks.
sort_input::block &sort_input::room(size_t want) {
  if (!blocks_.empty() && blocks_.back().cap - blocks_.back().used > want) return blocks_.back();
  size_t tail = 0;
  size_t cap = kFirstBlock;
  if (!blocks_.empty()) {
    block &old = blocks_.back();
    auto *last = static_cast<const char *>(memrchr(old.data.get(), eol_, old.used));
    tail = last ? old.used - (size_t)(last - old.data.get()) - 1 : old.used;
    cap = old.cap * 2 > kMaxBlock ? kMaxBlock : old.cap * 2;
  }
  if (cap < tail * 2 + want + 1) cap = tail * 2 + want + 1;
  block nb;
  nb.data = std::make_unique_for_overwrite<char[]>(cap);
  nb.cap = cap;
  if (tail) {
    block &old = blocks_.back();
    memcpy(nb.data.get(), old.data.get() + old.used - tail, tail);
    nb.used = tail;
    old.used -= tail;
    if (old.used == 0) blocks_.pop_back();  // it held nothing but that record
  }
  blocks_.push_back(std::move(nb));
  return blocks_.back();
}

bool sort_input::read(qxfile_t *f) {
  size_t start_block = blocks_.size(), start_used = blocks_.empty() ? 0 : blocks_.back().used;
  for (;;) {
    block &b = room(kMinRead);
    size_t n = qx_fread(b.data.get() + b.used, 1, b.cap - b.used - 1, f);
    if (n == 0) break;
    b.used += n;
  }
  if (qx_ferror(f)) return false;
  // The last record of an input needs no terminator; give it one.
  if (!blocks_.empty()) {
    block &b = blocks_.back();
    bool fresh = blocks_.size() > start_block || b.used > start_used;
    if (fresh && b.used > 0 && b.data[b.used - 1] != eol_) b.data[b.used++] = eol_;
  }
  return true;
}

size_t sort_input::count() const {
  size_t n = 0;
  for (const block &b : blocks_) {
    const char *p = b.data.get(), *e = p + b.used;
    while ((p = static_cast<const char *>(memchr(p, eol_, (size_t)(e - p)))) != nullptr) {
      n++;
      p++;
    }
  }
  return n;
}
