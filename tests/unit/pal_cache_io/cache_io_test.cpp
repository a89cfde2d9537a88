// The cached positional reader and writer: call counts for the window and
// run rules, the known file size, failures, and random offsets compared with
// plain pread and pwrite on a real file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "libpal/tframe/cache_pread.h"
#include "libpal/tframe/cache_pwrite.h"

namespace {

struct call {
  size_t len;
  int64_t off;
};

// A procedure over a file descriptor that records its calls; fail makes it fail.
struct fd_io {
  int fd;
  std::vector<call> calls;
  bool fail = false;
  static ssize_t read(void *c, void *buf, size_t len, int64_t off) {
    auto *s = static_cast<fd_io *>(c);
    s->calls.push_back({len, off});
    return s->fail ? -1 : pread(s->fd, buf, len, off);
  }
  static ssize_t write(void *c, const void *data, size_t len, int64_t off) {
    auto *s = static_cast<fd_io *>(c);
    s->calls.push_back({len, off});
    return s->fail ? -1 : pwrite(s->fd, data, len, off);
  }
};

class CacheIo : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/qx_cacheio_XXXXXX";
    fd_ = mkstemp(path);
    unlink(path);
    data_.resize(1000);
    for (size_t i = 0; i < data_.size(); i++) data_[i] = (char)(i * 7);
    ASSERT_EQ(pwrite(fd_, data_.data(), data_.size(), 0), 1000);
  }
  void TearDown() override { close(fd_); }
  int fd_ = -1;
  std::string data_;
};

TEST_F(CacheIo, ReaderWindowRules) {
  fd_io io{fd_, {}};
  cache_pread_param_t p{0, 0, &io, fd_io::read};
  cache_pread_t *r = cache_pread_init(&p);
  char buf[200];
  ASSERT_EQ(cache_pread(r, buf, 100, 0), 100);
  ASSERT_EQ(cache_pread(r, buf, 100, 100), 100);
  EXPECT_EQ(io.calls.size(), 1u);  // the second read came from the window
  EXPECT_EQ(std::string(buf, 100), data_.substr(100, 100));
  ASSERT_EQ(cache_pread(r, buf, 10, 50), 10);  // does not continue: refilled at 50
  ASSERT_EQ(io.calls.size(), 2u);
  EXPECT_EQ(io.calls[1].off, 50);
  cache_pread_close(r);

  io.calls.clear();
  cache_pread_param_t known{0, 1000, &io, fd_io::read};
  r = cache_pread_init(&known);
  EXPECT_EQ(cache_pread(r, buf, 10, 995), 5);
  ASSERT_EQ(io.calls.size(), 1u);
  EXPECT_EQ(io.calls[0].len, 5u);
  EXPECT_EQ(cache_pread(r, buf, 10, 1000), 0);  // at the end: no call
  EXPECT_EQ(io.calls.size(), 1u);
  cache_pread_close(r);
}

TEST_F(CacheIo, ReaderFailureKeepsCopiedBytes) {
  fd_io io{fd_, {}};
  cache_pread_param_t p{64, 0, &io, fd_io::read};
  cache_pread_t *r = cache_pread_init(&p);
  char buf[64];
  ASSERT_EQ(cache_pread(r, buf, 40, 0), 40);
  io.fail = true;
  EXPECT_EQ(cache_pread(r, buf, 40, 40), 24);  // the window's rest, then the refill fails
  EXPECT_EQ(cache_pread(r, buf, 10, 64), -1);
  cache_pread_close(r);
}

TEST_F(CacheIo, WriterRunsAndFlushes) {
  fd_io io{fd_, {}};
  cache_pwrite_param_t p{64, &io, fd_io::write};
  cache_pwrite_t *w = cache_pwrite_init(&p);
  EXPECT_EQ(cache_pwrite(w, "0123456789", 10, 0), 10);
  EXPECT_EQ(cache_pwrite(w, "abcdefghij", 10, 10), 10);
  EXPECT_TRUE(io.calls.empty());
  EXPECT_EQ(cache_pwrite(w, "X", 1, 100), 1);  // not contiguous: the run of 20 goes first
  ASSERT_EQ(io.calls.size(), 1u);
  EXPECT_EQ(io.calls[0].len, 20u);
  EXPECT_EQ(io.calls[0].off, 0);
  std::string big(64, 'B');
  EXPECT_EQ(cache_pwrite(w, big.data(), big.size(), 200), 64);  // large: flush, then direct
  ASSERT_EQ(io.calls.size(), 3u);
  EXPECT_EQ(io.calls[1].off, 100);
  EXPECT_EQ(io.calls[2].len, 64u);
  // A failed flush keeps the bytes and is reported, also by close.
  EXPECT_EQ(cache_pwrite(w, "late", 4, 300), 4);
  io.fail = true;
  EXPECT_EQ(cache_pwrite_fflush(w), -1);
  EXPECT_EQ(w->used, 4u);
  EXPECT_EQ(cache_pwrite_close(w), -1);
  EXPECT_EQ(cache_pwrite(nullptr, "x", 1, 0), -1);
}

// Random reads and writes through the caches give the bytes plain calls give.
TEST_F(CacheIo, RandomOffsetsMatchPlainCalls) {
  std::mt19937 rng(7);
  std::string model(4096, '\0');
  ASSERT_EQ(ftruncate(fd_, 0), 0);
  fd_io io{fd_, {}};
  cache_pwrite_param_t wp{300, &io, fd_io::write};
  cache_pwrite_t *w = cache_pwrite_init(&wp);
  int64_t off = 0;
  for (int i = 0; i < 500; i++) {
    if (rng() % 4 == 0) off = rng() % 3800;
    size_t n = 1 + rng() % (rng() % 10 == 0 ? 400 : 40);
    if (off + (int64_t)n > 4096) n = 4096 - (size_t)off;
    std::string chunk(n, (char)('a' + i % 26));
    ASSERT_EQ(cache_pwrite(w, chunk.data(), n, off), (ssize_t)n);
    model.replace((size_t)off, n, chunk);
    off += (int64_t)n;
  }
  ASSERT_EQ(cache_pwrite_close(w), 0);
  std::string disk(4096, '\0');
  ssize_t got = pread(fd_, disk.data(), disk.size(), 0);
  ASSERT_GT(got, 0);
  disk.resize((size_t)got);
  EXPECT_EQ(disk, model.substr(0, (size_t)got));

  cache_pread_param_t rp{256, (uint64_t)got, &io, fd_io::read};
  cache_pread_t *r = cache_pread_init(&rp);
  off = 0;
  for (int i = 0; i < 500; i++) {
    if (rng() % 3 == 0) off = rng() % (uint64_t)got;
    size_t n = 1 + rng() % (rng() % 10 == 0 ? 300 : 30);
    std::string via(n, '\0'), plain(n, '\0');
    ssize_t a = cache_pread(r, via.data(), n, off);
    ssize_t b = pread(fd_, plain.data(), n, off);
    ASSERT_EQ(a, b) << off << " " << n;
    ASSERT_EQ(via.substr(0, (size_t)a), plain.substr(0, (size_t)b));
    off += a;
    if (off >= got) off = 0;
  }
  cache_pread_close(r);
}

}  // namespace
