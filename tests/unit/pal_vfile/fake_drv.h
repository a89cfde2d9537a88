// A scripted stream driver for tests: reads come from a text, writes are
// recorded, and single calls can be made to fail or to take less.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libpal/vfile/qxfile.h"

namespace qxtest {

struct FakeDev {
  std::string data;            // what reads deliver
  size_t rpos = 0;
  std::string written;         // everything the driver took
  std::vector<size_t> reads;   // sizes asked by each read call
  std::vector<size_t> writes;  // sizes offered to each write call
  int fail_read_at = -1;       // index of the read call that returns -1
  int fail_write_at = -1;      // index of the write call that returns -1 (-2: every call)
  size_t max_write = SIZE_MAX; // the most one write call takes
  int closes = 0;
};

inline FakeDev *dev(uintptr_t h) { return reinterpret_cast<FakeDev *>(h); }

inline ssize_t fake_read(uintptr_t h, void *buf, size_t n, uintptr_t) {
  FakeDev *d = dev(h);
  int idx = (int)d->reads.size();
  d->reads.push_back(n);
  if (idx == d->fail_read_at) return -1;
  size_t k = d->data.size() - d->rpos < n ? d->data.size() - d->rpos : n;
  memcpy(buf, d->data.data() + d->rpos, k);
  d->rpos += k;
  return (ssize_t)k;
}

inline ssize_t fake_write(uintptr_t h, const void *p, size_t n, uintptr_t) {
  FakeDev *d = dev(h);
  int idx = (int)d->writes.size();
  d->writes.push_back(n);
  if (d->fail_write_at == -2 || idx == d->fail_write_at) return -1;
  size_t k = n < d->max_write ? n : d->max_write;
  d->written.append(static_cast<const char *>(p), k);
  return (ssize_t)k;
}

inline int64_t fake_seek(uintptr_t h, int64_t off, int whence) {
  FakeDev *d = dev(h);
  int64_t base = whence == 0 ? 0 : whence == 1 ? (int64_t)d->rpos : (int64_t)d->data.size();
  if (base + off < 0) return -1;
  d->rpos = (size_t)(base + off);
  return (int64_t)d->rpos;
}

inline int fake_close(uintptr_t h) {
  dev(h)->closes++;
  return 0;
}

inline const qxfile_drv_t kFakeDrv = {nullptr, nullptr, nullptr, fake_close, fake_seek, fake_read, fake_write, nullptr, 0};

// A stream over d with the given mode and buffer size.
inline qxfile_t *fake_stream(FakeDev &d, const char *mode, uint32_t buf_size, int owned = 1) {
  uint32_t of = 0, sf = 0;
  if (qxfile_parse_mode(mode, 32, &of, &sf) != 0) return nullptr;
  qxfile_t *f = qxfile_new(sf, buf_size, -1);
  f->drv = &kFakeDrv;
  f->handle = reinterpret_cast<uintptr_t>(&d);
  f->owned = owned;
  return f;
}

}  // namespace qxtest
