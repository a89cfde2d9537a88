// Descriptor and stream helpers: whole reads and writes, reading a file into
// memory, the line readers (CR kept, long lines, NUL chunks), copying between
// descriptors and the messages of the fatal and warning opens.
#include <fcntl.h>

#include <cerrno>
#include <string>

#include "applets/libbb/bb_io.h"
#include "bb_fixture.h"
#include "libpal/os/posix/os_fd.h"
#include "tmpdir.h"

namespace {

// Returns "(missing)" when the file cannot be opened, so that a failed open is not taken for an
// empty file.
std::string ReadFile(const std::string &path) {
  std::string out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "(missing)";
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  fclose(f);
  return out;
}

TEST(BbIo, FullReadAndWrite) {
  TmpDir d;
  std::string data(100000, 'x');
  for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 7);
  std::string p = d / "f";
  int fd = os_fd_open(p.c_str(), OS_O_WRONLY | OS_O_CREAT | OS_O_TRUNC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(bb_full_write(fd, data.data(), data.size()), (ssize_t)data.size());
  os_fd_close(fd);
  EXPECT_EQ(ReadFile(p), data);
  // Ten bytes more than the file holds make the read stop at the end of the file, not at the
  // count: 100000 come back of 100010 asked for.
  std::string back(data.size() + 10, '\0');
  fd = os_fd_open(p.c_str(), OS_O_RDONLY);
  EXPECT_EQ(bb_full_read(fd, back.data(), back.size()), (ssize_t)data.size());
  EXPECT_EQ(back.substr(0, data.size()), data);
  os_fd_close(fd);
  EXPECT_EQ(bb_open_read_close((d / "none").c_str(), back.data(), 10), -1);
  EXPECT_EQ(bb_full_read(12345, back.data(), 1), -1);  // no such descriptor
}

TEST(BbIo, XmallocReadWholeAndLimited) {
  TmpDir d;
  for (size_t size : {0u, 1u, 1023u, 1024u, 1025u, 70000u, 300000u}) {
    std::string data(size, '\0');
    // 251 shares no factor with powers of two, so a 1024-byte block put in the wrong place would
    // not match: 1024 % 251 is 20.
    for (size_t i = 0; i < size; i++) data[i] = (char)(i % 251);
    std::string p = d.Write("f", data);
    RunApplet("t", {}, [&](int, char **) {
      // The count goes in as a limit and comes back as the bytes read. 0 sets no limit, whereas
      // 500 below cuts a file of 1023 bytes to 500 and leaves one of 1 byte whole.
      size_t n = 0;
      auto *buf = static_cast<char *>(bb_xmalloc_open_read_close(p.c_str(), &n));
      EXPECT_NE(buf, nullptr);
      EXPECT_EQ(n, size);
      EXPECT_EQ(std::string(buf, n), data);
      // A zero follows the data without being counted, so even an empty file gives a usable empty
      // string.
      EXPECT_EQ(buf[n], 0);
      size_t lim = 500;
      buf = static_cast<char *>(bb_xmalloc_open_read_close(p.c_str(), &lim));
      EXPECT_EQ(lim, size < 500 ? size : 500u);
      return 0;
    });
  }
}

TEST(BbIo, XmallocXopenReadCloseDies) {
  FdCapture err(2);
  EXPECT_EQ(RunApplet("t", {}, [](int, char **) {
              bb_xmalloc_xopen_read_close("/nonexistent/x", nullptr);
              return 0;
            }),
            1);
  EXPECT_EQ(err.Text(), "t: can't read '/nonexistent/x': No such file or directory\n");
}

TEST(BbIo, OpenMessages) {
  struct row {
    std::function<void()> call;
    // 1 marks the helpers that end the run themselves, as the body returns 0 whenever the call
    // comes back.
    int status;
    std::string msg;
  } rows[] = {
      {[] { bb_xopen("/nonexistent/a", OS_O_RDONLY); }, 1, "t: can't open '/nonexistent/a': No such file or directory\n"},
      {[] { EXPECT_EQ(bb_open_or_warn("/nonexistent/a", OS_O_RDONLY), -1); }, 0,
       "t: can't open '/nonexistent/a': No such file or directory\n"},
      {[] { EXPECT_EQ(bb_open_or_warn_stdin("-"), 0); }, 0, ""},
      {[] { EXPECT_EQ(bb_open_or_warn_stdin(bb_msg_standard_input), 0); }, 0, ""},
      {[] { EXPECT_EQ(bb_fopen_or_warn("/nonexistent/b", "r"), nullptr); }, 0,
       "t: /nonexistent/b: No such file or directory\n"},
      {[] { EXPECT_EQ(bb_fopen_or_warn_stdin("-"), qx_stdin); }, 0, ""},
      {[] { bb_xfopen_stdin("/nonexistent/c"); }, 1, "t: /nonexistent/c: No such file or directory\n"},
      {[] { bb_xfopen("/dev/null/d", "w"); }, 1, "t: can't open '/dev/null/d': Not a directory\n"},
  };
  for (auto &r : rows) {
    FdCapture err(2);
    EXPECT_EQ(RunApplet("t", {}, [&](int, char **) {
                r.call();
                return 0;
              }),
              r.status)
        << r.msg;
    EXPECT_EQ(err.Text(), r.msg);
  }
}

TEST(BbIo, LineReadersKeepCrAndHandleLongLines) {
  TmpDir d;
  std::string big(200000, 'L');
  std::string p = d.Write("f", "one\r\ntwo\n\n" + big + "\nlast");
  RunApplet("t", {}, [&](int, char **) {
    qxfile_t *f = bb_xfopen_for_read(p.c_str());
    size_t n;
    char *l = bb_get_chunk(f, &n);
    EXPECT_EQ(std::string(l, n), "one\r\n");
    // This reader drops the line feed, while the chunk and fgets readers keep it. With those two
    // an empty line is "\n" and differs from the null at the end.
    EXPECT_STREQ(bb_xmalloc_fgetline(f), "two");
    EXPECT_STREQ(bb_xmalloc_fgets(f), "\n");
    l = bb_get_chunk(f, &n);
    EXPECT_EQ(n, big.size() + 1);
    EXPECT_EQ(std::string(l, n), big + "\n");
    EXPECT_STREQ(bb_xmalloc_fgetline(f), "last");  // no line feed at the end
    EXPECT_EQ(bb_xmalloc_fgets(f), nullptr);
    EXPECT_EQ(bb_get_chunk(f, &n), nullptr);
    EXPECT_EQ(n, 0u);
    bb_fclose_nonstdin(f);
    return 0;
  });
}

TEST(BbIo, NulChunks) {
  TmpDir d;
  // The length 7 keeps both NULs; from the bare literal the string would end after "a\nb".
  std::string p = d.Write("f", std::string("a\nb\0cc\0", 7) + "tail");
  RunApplet("t", {}, [&](int, char **) {
    qxfile_t *f = bb_xfopen_for_read(p.c_str());
    // A null count pointer makes NUL the end of a chunk instead of the line feed, so the first
    // chunk runs across "\n". No length comes back, so the comparisons supply their own.
    char *c = bb_get_chunk(f, nullptr);
    EXPECT_EQ(std::string(c, 4), std::string("a\nb\0", 4));
    c = bb_get_chunk(f, nullptr);
    EXPECT_EQ(std::string(c, 3), std::string("cc\0", 3));
    EXPECT_STREQ(bb_get_chunk(f, nullptr), "tail");
    EXPECT_EQ(bb_get_chunk(f, nullptr), nullptr);
    bb_fclose_nonstdin(f);
    return 0;
  });
}

TEST(BbIo, GetlineIntoGrowsCallerBuffer) {
  TmpDir d;
  std::string long_line(10000, 'q');
  std::string p = d.Write("f", "ab\n" + long_line + "\n");
  RunApplet("t", {}, [&](int, char **) {
    qxfile_t *f = bb_xfopen_for_read(p.c_str());
    // A null buffer of size 0 is a valid start. The reader allocates or grows it and updates both
    // variables, so the pointer may change between calls and must be read again.
    char *buf = nullptr;
    size_t size = 0;
    EXPECT_EQ(bb_getline_into(&buf, &size, f), 3);
    EXPECT_STREQ(buf, "ab\n");
    EXPECT_GE(size, 4u);
    // The result counts the line feed but not the closing zero: 10000 + 1 here, with at least
    // 10002 bytes in the buffer.
    EXPECT_EQ(bb_getline_into(&buf, &size, f), 10001);
    EXPECT_EQ(std::string(buf), long_line + "\n");
    EXPECT_GE(size, 10002u);
    EXPECT_EQ(bb_getline_into(&buf, &size, f), -1);
    bb_fclose_nonstdin(f);
    return 0;
  });
}

TEST(BbIo, CopyFdEof) {
  TmpDir d;
  for (size_t size : {0u, 5u, 4096u, 3000000u}) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i++) data[i] = (char)(i * 13);
    std::string src = d.Write("src", data), dst = d / "dst";
    int64_t copied = -2;
    RunApplet("cat", {}, [&](int, char **) {
      int in = bb_xopen(src.c_str(), OS_O_RDONLY);
      int out = bb_xopen(dst.c_str(), OS_O_WRONLY | OS_O_CREAT | OS_O_TRUNC);
      copied = bb_copy_fd_eof(in, out);
      bb_xclose(in);
      bb_xclose(out);
      return 0;
    });
    EXPECT_EQ(copied, (int64_t)size);
    EXPECT_EQ(ReadFile(dst), data) << size;
  }
  EXPECT_EQ(bb_copy_fd_eof(-1, 1), -1);
}

TEST(BbIo, CopyFdWriteErrorReported) {
  TmpDir d;
  std::string src = d.Write("src", "some bytes");
  FdCapture err(2);
  int64_t copied = 0;
  RunApplet("cat", {}, [&](int, char **) {
    int in = bb_xopen(src.c_str(), OS_O_RDONLY);
    // Writes to this device fail with ENOSPC. bb_copy_fd_eof prints that and returns -1, but the
    // run goes on and closes both descriptors.
    int out = bb_xopen("/dev/full", OS_O_WRONLY);
    copied = bb_copy_fd_eof(in, out);
    bb_xclose(in);
    bb_xclose(out);
    return 0;
  });
  EXPECT_EQ(copied, -1);
  EXPECT_EQ(err.Text(), "cat: write error: No space left on device\n");
  // With a negative size the input is still read to the count.
  FdCapture err2(2);
  RunApplet("cat", {}, [&](int, char **) {
    int in = bb_xopen(src.c_str(), OS_O_RDONLY);
    int out = bb_xopen("/dev/full", OS_O_WRONLY);
    // The size -4 means a count of 4 with write errors ignored: 4 of the 10 input bytes are read,
    // the failed write goes unreported and the result is 4.
    copied = bb_copy_fd_core(in, out, -4);
    bb_xclose(in);
    bb_xclose(out);
    return 0;
  });
  EXPECT_EQ(copied, 4);
  EXPECT_EQ(err2.Text(), "");
}

TEST(BbIo, XwriteAndXreadDie) {
  FdCapture err(2);
  EXPECT_EQ(RunApplet("t", {}, [](int, char **) {
              int out = bb_xopen("/dev/full", OS_O_WRONLY);
              bb_xwrite_str(out, "x");
              return 0;
            }),
            1);
  EXPECT_EQ(err.Text(), "t: write error: No space left on device\n");
  FdCapture err2(2);
  EXPECT_EQ(RunApplet("t", {}, [](int, char **) {
              // /dev/null is at its end from the start, so the one byte asked for is missing.
              int in = bb_xopen("/dev/null", OS_O_RDONLY);
              bb_xread_char(in);
              return 0;
            }),
            1);
  EXPECT_EQ(err2.Text(), "t: short read\n");
}

TEST(BbIo, XmallocReadsOneLine) {
  TmpDir d;
  std::string p = d.Write("f", "first\n\nthird");
  RunApplet("t", {}, [&](int, char **) {
    int fd = bb_xopen(p.c_str(), OS_O_RDONLY);
    // Only the descriptor passes from call to call, so the next line has to be found through it
    // alone. A blank line gives "", the end of the file null.
    EXPECT_STREQ(bb_xmalloc_reads(fd, nullptr), "first");
    EXPECT_STREQ(bb_xmalloc_reads(fd, nullptr), "");
    EXPECT_STREQ(bb_xmalloc_reads(fd, nullptr), "third");
    EXPECT_EQ(bb_xmalloc_reads(fd, nullptr), nullptr);
    bb_xclose(fd);
    return 0;
  });
}

TEST(BbIo, XdupLogsNoImplementation) {
  LogHook log;
  xdup2(3, 4);
  bb_xmove_fd(5, 5);  // equal: nothing at all
  ASSERT_EQ(log.calls().size(), 1u);
  EXPECT_EQ(log.calls()[0].text, "no imp!!");
  EXPECT_EQ(log.calls()[0].file, "src/lib/applets/libbb/xfuncs_printf");
  EXPECT_EQ(log.calls()[0].line, 243);
  EXPECT_EQ(log.calls()[0].func, "xdup2");
  EXPECT_EQ(log.calls()[0].level, LOG_LV_ERR);
}

TEST(BbIo, VectorGrowAndAllocation) {
  RunApplet("t", {}, [](int, char **) {
    int *v = nullptr;
    for (int i = 0; i < 40; i++) {
      // The low byte of the second argument is the shift of the step (1 << 3 = 8 elements), the
      // bits above it the element size. The call must come before v[i] is written, and its result
      // must be stored since the block can move.
      v = static_cast<int *>(bb_vector_grow(v, sizeof(int) << 8 | 3, i));  // steps of 8
      v[i] = i;
    }
    for (int i = 0; i < 40; i++) EXPECT_EQ(v[i], i);
    EXPECT_EQ(v[40], 0);  // the zeroed part of the last step
    EXPECT_STREQ(bb_xstrndup("abcdef", 3), "abc");
    // The limit is an upper bound: copying stops at the NUL after "ab".
    EXPECT_STREQ(bb_xstrndup("ab", 5), "ab");
    EXPECT_EQ(bb_xstrdup(nullptr), nullptr);
    EXPECT_STREQ(bb_xasprintf("%d-%s", 4, "x"), "4-x");
    EXPECT_EQ(bb_xrealloc(bb_xmalloc(10), 0), nullptr);
    return 0;
  });
}

TEST(BbIo, FcloseNonstdinReportsErrorFlag) {
  RunApplet("t", {}, [](int, char **) {
    EXPECT_EQ(bb_fclose_nonstdin(qx_stdin), 0);  // never closed
    qxfile_t *f = bb_xfopen_for_write("/dev/full");
    qx_fputs_nl("x", f);
    // The stream may still hold "x" in its buffer, so the flush makes sure the full device is met
    // and the error flag set before the close.
    qx_fflush(f);
    // Cleared so that the EIO below comes from the close and not from the failed flush, whose
    // error would be ENOSPC.
    errno = 0;
    EXPECT_EQ(bb_fclose_nonstdin(f), 1);
    EXPECT_EQ(errno, EIO);
    return 0;
  });
  ASSERT_NE(qx_stdin, nullptr);
}

}  // namespace
