// The stream state machine: mode parsing, reading and writing in one buffer,
// push-back, seek and tell, flushing, closing, reopening and buffering.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile.h"
#include "libpal/vfile/qxfile_int.h"
#include "pal_file/file_test_util.h"
#include "pal_vfile/fake_drv.h"

using qxtest::FakeDev;
using qxtest::TempDir;

namespace {

// Runs the set-up once before the first test and the clean-up after the last, so the tests can
// create streams without their own preparation.
class QxEnv : public testing::Environment {
  void SetUp() override { qxfile_init(); }
  void TearDown() override { qxfile_exit(); }
};
// The call has to run before the tests start, and initialising a global does that. The framework
// owns the object and deletes it.
const auto *g_env = testing::AddGlobalTestEnvironment(new QxEnv);

TEST(QxMode, Parser) {
  // A row is mode, share value, result, open flags and stream flags. A '+' or 'b' counts in the
  // second or third place only: "rb+" opens for update with 0x4, while "rbx+" stays at 0x1.
  // Unknown letters there are skipped, but a bad first letter or share value fails.
  struct {
    const char *mode;
    int share;
    int rc;
    uint32_t of, sf;
  } rows[] = {
      {"r", 48, 0, 0x1 | 0x600, 0x4},        {"w", 48, 0, 0x2a | 0x600, 0x2},  {"a", 48, 0, 0x1a | 0x600, 0xa},
      {"r+", 48, 0, 0x4 | 0x600, 0x0},       {"rb+", 16, 0, 0x4, 0x10},        {"r+b", 16, 0, 0x4, 0x10},
      {"rx", 16, 0, 0x1, 0x4},               {"rbx+", 16, 0, 0x1, 0x14},       {"rbb", 16, 0, 0x1, 0x14},
      {"rtb", 16, 0, 0x1, 0x14},             {"rbt+", 16, 0, 0x1, 0x14},       {"r++", 16, 0, 0x4, 0x0},
      {"w+", 32, 0, 0x2c | 0x500, 0x0},      {"a+", 64, 0, 0x1c | 0x700, 0x8}, {"r", 128, 0, 0x101, 0x4},
      {"r+", 128, 0, 0x4, 0x0},              {"w", 128, 0, 0x2a, 0x2},         {"x", 48, -1, 0, 0},
      {"", 48, -1, 0, 0},                    {"r", 20, -1, 0, 0},              {"R", 48, -1, 0, 0},
  };
  for (auto &r : rows) {
    uint32_t of = 0, sf = 0;
    EXPECT_EQ(qxfile_parse_mode(r.mode, r.share, &of, &sf), r.rc) << r.mode;
    // After a refusal the two outputs are not looked at, so the zeros in those rows mean nothing.
    if (r.rc == 0) {
      EXPECT_EQ(of, r.of) << r.mode << " share " << r.share;
      EXPECT_EQ(sf, r.sf) << r.mode << " share " << r.share;
    }
  }
}

TEST(QxStream, HeaderAndMagic) {
  qxfile_t *f = qxfile_new(0, 4096, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(memcmp(&f->magic, "LIFV", 4), 0);
  // The buffer follows the header after a gap of 8 bytes. These give push-back some room even when
  // the buffer itself is full or has size 0.
  EXPECT_EQ(f->buf, reinterpret_cast<uint8_t *>(f) + sizeof(qxfile_t) + 8);
  EXPECT_EQ(f->buf_size, 4096u);
  EXPECT_EQ(f->lbf, -1);
  EXPECT_EQ(f->owned, 1);
  EXPECT_NE(f->lock, nullptr);
  // The list holds streams that can write, which is what flushing everything walks through. A
  // stream with QXF_NO_WRITE stays out.
  EXPECT_TRUE(qxfile_list_has(f));
  qxfile_free(f);
  qxfile_t *ro = qxfile_new(QXF_NO_WRITE, 16, -1);
  EXPECT_FALSE(qxfile_list_has(ro));
  qxfile_free(ro);
}

TEST(QxStream, TextModeDropsCarriageReturns) {
  TempDir d;
  std::string p = d / "crlf";
  qxtest::write_file(p, std::string("a\r\nb", 4));
  qxfile_t *f = qx_fopen(p.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qx_fgetc(f), 'a');
  EXPECT_EQ(qx_fgetc(f), '\n');
  EXPECT_EQ(qx_fgetc(f), 'b');
  EXPECT_EQ(qx_fgetc(f), -1);
  EXPECT_EQ(qx_feof(f), 1);
  qx_fclose(f);
  char buf[8] = {};
  f = qx_fopen(p.c_str(), "r");
  // The count is of bytes delivered: the file has 4, and the dropped CR is not counted.
  EXPECT_EQ(qx_fread(buf, 1, sizeof buf, f), 3u);
  EXPECT_EQ(std::string(buf, 3), "a\nb");
  qx_fclose(f);
  f = qx_fopen(p.c_str(), "rb");
  EXPECT_EQ(qx_fread(buf, 1, sizeof buf, f), 4u);
  EXPECT_EQ(std::string(buf, 4), std::string("a\r\nb", 4));
  qx_fclose(f);
}

TEST(QxStream, ReadSizesAndItems) {
  FakeDev d;
  d.data = "abcdefghij";
  qxfile_t *f = qxtest::fake_stream(d, "rb", 4);
  char buf[16];
  // With nothing to deliver, the driver is not called at all.
  EXPECT_EQ(qx_fread(buf, 0, 5, f), 0u);
  EXPECT_EQ(qx_fread(buf, 5, 0, f), 0u);
  EXPECT_TRUE(d.reads.empty());
  // The direct read takes one byte less than wanted, "abcde". The refill then gets "fghi", of
  // which 'f' completes the request and "ghi" waits.
  EXPECT_EQ(qx_fread(buf, 3, 2, f), 2u);  // six bytes: five straight into buf, the buffer refilled
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  EXPECT_EQ(d.reads.size(), 2u);
  EXPECT_EQ(d.reads[0], 5u);
  EXPECT_EQ(d.reads[1], 4u);
  // "ghi" from the buffer and 'j' from the driver make 4 bytes, and 4 / 3 is one whole item.
  EXPECT_EQ(qx_fread(buf, 3, 2, f), 1u);  // only "ghij" is left: one whole item
  EXPECT_EQ(qx_feof(f), 1);
  qx_fclose(f);
}

TEST(QxStream, FailedRefillKeepsDeliveredBytes) {
  FakeDev d;
  d.data = std::string(100, 'z');
  d.fail_read_at = 1;  // the buffer refill after the direct read fails
  qxfile_t *f = qxtest::fake_stream(d, "rb", 16);
  char buf[10];
  // Nine bytes arrive directly, and the tenth needs the refill that fails. The caller gets the
  // nine with the error flag set.
  EXPECT_EQ(qx_fread(buf, 1, 10, f), 9u);
  EXPECT_EQ(std::string(buf, 9), std::string(9, 'z'));
  EXPECT_EQ(qx_ferror(f), 1);
  qx_clearerr(f);
  // This is read call 2, and the fake fails call 1 only.
  EXPECT_EQ(qx_fgetc(f), 'z');  // the stream goes on after the error is cleared
  qx_fclose(f);
}

TEST(QxStream, FgetsEdges) {
  FakeDev d;
  d.data = "one\ntwo";
  qxfile_t *f = qxtest::fake_stream(d, "rb", 64);
  char buf[16] = "zzz";
  EXPECT_EQ(qx_fgets(buf, 0, f), nullptr);
  // Size 1 has room for the NUL alone, so the call succeeds without taking a byte from the stream.
  EXPECT_EQ(qx_fgets(buf, 1, f), buf);
  EXPECT_STREQ(buf, "");
  EXPECT_STREQ(qx_fgets(buf, sizeof buf, f), "one\n");
  // Size 3 leaves two bytes for text. The rest of the line stays for the next call.
  EXPECT_STREQ(qx_fgets(buf, 3, f), "tw");
  EXPECT_STREQ(qx_fgets(buf, sizeof buf, f), "o");  // end of file after bytes: they are returned
  EXPECT_EQ(qx_fgets(buf, sizeof buf, f), nullptr);
  qx_fclose(f);
  FakeDev e;
  e.fail_read_at = 0;
  f = qxtest::fake_stream(e, "rb", 64);
  EXPECT_EQ(qx_fgets(buf, sizeof buf, f), nullptr);
  EXPECT_EQ(qx_ferror(f), 1);
  qx_fclose(f);
}

TEST(QxStream, GetlineGrowsAndDropsCrInTextMode) {
  FakeDev d;
  std::string long_line(100, 'x');
  d.data = "a\r\n" + long_line + "\nlast";
  qxfile_t *f = qxtest::fake_stream(d, "r", 32);
  char *line = nullptr;
  size_t cap = 0;
  // The length counts the LF but neither the dropped CR nor the NUL.
  EXPECT_EQ(qx_getline(&line, &cap, f), 2);
  EXPECT_STREQ(line, "a\n");
  EXPECT_EQ(cap, 64u);  // 0 + 0/4 + 64
  EXPECT_EQ(qx_getline(&line, &cap, f), 101);
  EXPECT_EQ(std::string(line), long_line + "\n");
  EXPECT_EQ(cap, 144u);  // 64 + 16 + 64 holds 101 bytes and the NUL
  EXPECT_EQ(qx_getline(&line, &cap, f), 4);
  EXPECT_STREQ(line, "last");
  EXPECT_EQ(qx_getline(&line, &cap, f), -1);
  // The line comes from the library's allocator, so it goes back through os_free. The calls above
  // reused and grew the same block.
  os_free(line);
  qx_fclose(f);
}

TEST(QxStream, FgetlineStopsAfterLfOrAtTheBound) {
  for (const char *mode : {"r", "rb"}) {
    SCOPED_TRACE(mode);
    bool text = mode[1] == 0;
    FakeDev d;
    // The length 7 is given because the literal holds a NUL, where a plain conversion would stop.
    d.data = std::string("a\r\nb\0c\n", 7) + std::string(40, 'y') + "\r\nend";
    qxfile_t *f = qxtest::fake_stream(d, mode, 16);  // lines cross the buffer's refills
    char buf[64];
    // The strings below are built from the returned length, since a NUL in the data would cut them
    // short otherwise.
    size_t n = qx_fgetline(buf, sizeof buf, f);
    EXPECT_EQ(std::string(buf, n), text ? "a\n" : "a\r\n");
    n = qx_fgetline(buf, sizeof buf, f);
    EXPECT_EQ(std::string(buf, n), std::string("b\0c\n", 4));  // a NUL byte is data
    // The bound is filled with 10 data bytes, while qx_fgets would keep one back for the NUL. The
    // other 30 come with the next call.
    n = qx_fgetline(buf, 10, f);  // the bound: no LF yet
    EXPECT_EQ(std::string(buf, n), std::string(10, 'y'));
    n = qx_fgetline(buf, sizeof buf, f);
    EXPECT_EQ(std::string(buf, n), std::string(30, 'y') + (text ? "\n" : "\r\n"));
    n = qx_fgetline(buf, sizeof buf, f);
    EXPECT_EQ(std::string(buf, n), "end");
    EXPECT_EQ(qx_feof(f), 1);
    EXPECT_EQ(qx_fgetline(buf, sizeof buf, f), 0u);
    qx_fclose(f);
  }
}

TEST(QxStream, PushBackLimitAndOrder) {
  FakeDev d;
  d.data = "XY";
  const uint32_t bs = 32;
  qxfile_t *f = qxtest::fake_stream(d, "rb", bs);
  EXPECT_EQ(qx_ungetc(-1, f), -1);
  // The limit is the buffer and the 8 bytes before it: 32 + 8 = 40 bytes. The next one is refused,
  // and the 40 come back last in, first out, ahead of the driver's data.
  for (uint32_t i = 0; i < bs + 8; i++) ASSERT_EQ(qx_ungetc((int)('a' + i % 26), f), (int)('a' + i % 26)) << i;
  EXPECT_EQ(qx_ungetc('!', f), -1);
  for (int i = (int)(bs + 8) - 1; i >= 0; i--) ASSERT_EQ(qx_fgetc(f), 'a' + i % 26) << i;
  EXPECT_EQ(qx_fgetc(f), 'X');
  EXPECT_EQ(qx_fgetc(f), 'Y');
  EXPECT_EQ(qx_fgetc(f), -1);
  EXPECT_EQ(qx_feof(f), 1);
  EXPECT_EQ(qx_ungetc(0x1ff, f), 0xff);  // clears the end of file; the byte is kept as 0..255
  EXPECT_EQ(qx_feof(f), 0);
  EXPECT_EQ(qx_fgetc(f), 0xff);
  qx_fclose(f);
}

TEST(QxStream, WrongDirectionSetsError) {
  TempDir d;
  std::string p = d / "dir";
  qxfile_t *w = qx_fopen(p.c_str(), "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(qx_fgetc(w), -1);
  EXPECT_EQ(qx_ferror(w), 1);
  // Besides moving to the start, this clears the error flag.
  qx_rewind(w);
  EXPECT_EQ(qx_ferror(w), 0);
  qx_fclose(w);
  qxfile_t *r = qx_fopen(p.c_str(), "r");
  ASSERT_NE(r, nullptr);
  // The refusal comes at the call itself, before anything is buffered, so no flush is needed to
  // see it.
  EXPECT_EQ(qx_fwrite("x", 1, 1, r), 0u);
  EXPECT_EQ(qx_ferror(r), 1);
  EXPECT_EQ(qx_fputc('x', r), -1);
  EXPECT_EQ(qx_fprintf(r, "%d", 12), -1);  // a refused write is reported
  qx_fclose(r);
}

TEST(QxStream, PendingByteWrittenBeforeSeek) {
  TempDir d;
  std::string p = d / "x";
  qxfile_t *f = qx_fopen(p.c_str(), "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qx_fputc('x', f), 'x');
  EXPECT_EQ(qxtest::read_file(p), "");
  // The position includes the pending byte, although the file is still empty.
  EXPECT_EQ(qx_ftell(f), 1);
  EXPECT_EQ(qx_fseek(f, 0, 0), 0);
  EXPECT_EQ(qxtest::read_file(p), "x");
  // The seek went back to 0, so 'y' replaces the 'x' already in the file.
  EXPECT_EQ(qx_fputc('y', f), 'y');
  EXPECT_EQ(qx_fclose(f), 0);
  EXPECT_EQ(qxtest::read_file(p), "y");
}

TEST(QxStream, ReadAfterWriteAndSeekWithUnreadBytes) {
  TempDir d;
  std::string p = d / "rw";
  qxfile_t *f = qx_fopen(p.c_str(), "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qx_fputs_nl("0123456789", f), '\n');
  EXPECT_EQ(qx_fgetc(f), -1);  // reading writes the pending bytes, then finds the end
  EXPECT_EQ(qxtest::read_file(p), "0123456789\n");
  // Drops the end of file that the read above ran into.
  qx_clearerr(f);
  EXPECT_EQ(qx_fseek(f, 0, 0), 0);
  char buf[4] = {};
  EXPECT_EQ(qx_fread(buf, 1, 3, f), 3u);
  EXPECT_STREQ(buf, "012");
  // The driver has read ahead of the caller, so the unread bytes are taken off its position.
  EXPECT_EQ(qx_ftell(f), 3);
  EXPECT_EQ(qx_fseek(f, 2, 1), 0);  // relative to the caller's position, not the driver's
  EXPECT_EQ(qx_ftell(f), 5);
  EXPECT_EQ(qx_fgetc(f), '5');
  EXPECT_EQ(qx_fseek(f, -1, 2), 0);
  EXPECT_EQ(qx_fgetc(f), '\n');
  int64_t pos = -1;
  EXPECT_EQ(qx_fgetpos(f, &pos), 0);
  EXPECT_EQ(pos, 11);
  EXPECT_EQ(qx_fseek(f, -100, 0), -1);
  // Writing after reading: a flush puts the driver where the caller is.
  EXPECT_EQ(qx_fseek_set(f, 2), 0);
  EXPECT_EQ(qx_fgetc(f), '2');
  // Gives up the bytes read ahead and moves the driver back to 3. Without this "AB" would land
  // behind them; with it they replace "34".
  EXPECT_EQ(qx_fflush(f), 0);
  EXPECT_EQ(qx_fwrite("AB", 1, 2, f), 2u);
  EXPECT_EQ(qx_fclose(f), 0);
  EXPECT_EQ(qxtest::read_file(p), "012AB56789\n");
}

TEST(QxStream, AppendModeTell) {
  TempDir d;
  std::string p = d / "app";
  qxtest::write_file(p, "abc");
  qxfile_t *f = qx_fopen(p.c_str(), "a");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qx_fwrite("xy", 1, 2, f), 2u);
  // Three bytes in the file and two pending. In append mode the position counts from the end of
  // the file even before the first write, and the flush does not change it.
  EXPECT_EQ(qx_ftell(f), 5);
  EXPECT_EQ(qx_fflush(f), 0);
  EXPECT_EQ(qx_ftell(f), 5);
  EXPECT_EQ(qx_fclose(f), 0);
  EXPECT_EQ(qxtest::read_file(p), "abcxy");
}

TEST(QxStream, LineBufferingHandsOverUpToTheLastLf) {
  FakeDev d;
  qxfile_t *f = qxtest::fake_stream(d, "w", 64);
  ASSERT_EQ(qx_setlinebuf(f), 0);
  EXPECT_EQ(f->lbf, '\n');
  // The caller is told that all 3 bytes were taken, while 'b' still waits in the buffer for its
  // LF.
  EXPECT_EQ(qx_fwrite("a\nb", 1, 3, f), 3u);
  EXPECT_EQ(d.written, "a\n");
  EXPECT_EQ(qx_fputc('c', f), 'c');
  EXPECT_EQ(d.written, "a\n");
  EXPECT_EQ(qx_fputc('\n', f), '\n');
  EXPECT_EQ(d.written, "a\nbc\n");
  EXPECT_EQ(qx_fputs_nl("x\ny", f), '\n');
  EXPECT_EQ(d.written, "a\nbc\nx\ny\n");
  qx_fclose(f);
}

TEST(QxStream, FullBufferingAndLargeWrites) {
  FakeDev d;
  qxfile_t *f = qxtest::fake_stream(d, "w", 8);
  // 3 bytes fit into the buffer of 8, so the driver is not called yet.
  EXPECT_EQ(qx_fwrite("abc", 1, 3, f), 3u);
  EXPECT_TRUE(d.writes.empty());
  std::string big(100, 'B');
  EXPECT_EQ(qx_fwrite(big.data(), 10, 10, f), 10u);
  // The pending bytes, then the new ones, without copying them into the buffer.
  ASSERT_EQ(d.writes.size(), 2u);
  EXPECT_EQ(d.writes[0], 3u);
  EXPECT_EQ(d.writes[1], 100u);
  EXPECT_EQ(d.written, "abc" + big);
  qx_fclose(f);
}

TEST(QxStream, ShortDriverWritesAreOfferedAgain) {
  FakeDev d;
  d.max_write = 3;
  qxfile_t *f = qxtest::fake_stream(d, "w", 4);
  // The driver takes at most 3 bytes a call, so the rest is offered again until all 10 are gone.
  EXPECT_EQ(qx_fwrite("0123456789", 1, 10, f), 10u);
  EXPECT_EQ(d.written, "0123456789");
  qx_fclose(f);
  FakeDev z;
  z.max_write = 0;  // takes nothing: an error, not an endless loop
  f = qxtest::fake_stream(z, "w", 4);
  EXPECT_EQ(qx_fwrite("0123456789", 1, 10, f), 0u);
  EXPECT_EQ(qx_ferror(f), 1);
  qx_fclose(f);
}

TEST(QxStream, FailedWriteReportsBytesTaken) {
  FakeDev d;
  d.max_write = 4;
  d.fail_write_at = 1;
  qxfile_t *f = qxtest::fake_stream(d, "w", 4);
  EXPECT_EQ(qx_fwrite("abcdefghij", 2, 5, f), 2u);  // 4 bytes taken: two whole items
  EXPECT_EQ(qx_ferror(f), 1);
  // After a failure nothing stays pending: the six bytes not taken are dropped and not tried
  // again.
  EXPECT_EQ(f->wpos, nullptr);
  qx_fclose(f);
  FakeDev e;
  e.fail_write_at = -2;
  f = qxtest::fake_stream(e, "w", 64);
  EXPECT_EQ(qx_fprintf(f, "%s", "hello"), 5);  // buffered: not yet refused
  EXPECT_NE(qx_fclose(f), 0);                   // the last flush fails: so does the close
  FakeDev g;
  g.fail_write_at = -2;
  f = qxtest::fake_stream(g, "w", 64);
  qx_fputc('x', f);
  EXPECT_EQ(qx_fflush(f), -1);
  EXPECT_EQ(qx_fclose(f), 0);  // nothing is left to write
}

TEST(QxStream, PrintfReportsLengthOrRefusal) {
  FakeDev d;
  qxfile_t *f = qxtest::fake_stream(d, "w", 4);
  EXPECT_EQ(qx_fprintf(f, "n=%d", 42), 4);
  // An empty result is a success of length 0, distinct from the -1 of a refusal.
  EXPECT_EQ(qx_fprintf(f, "%s", ""), 0);
  d.fail_write_at = -2;
  // Ten bytes do not fit into the buffer of 4, so the driver's refusal is seen in this call and
  // not at a later flush.
  EXPECT_EQ(qx_fprintf(f, "%s", "0123456789"), -1);
  qx_fclose(f);
}

TEST(QxStream, CloseFlushesStreamsThatDoNotOwnTheirHandle) {
  FakeDev d;
  qxfile_t *f = qxtest::fake_stream(d, "w", 64, /*owned=*/0);
  EXPECT_EQ(qx_fwrite("pending", 1, 7, f), 7u);
  EXPECT_EQ(qx_fclose(f), 0);
  EXPECT_EQ(d.written, "pending");
  EXPECT_EQ(d.closes, 0);
  FakeDev o;
  f = qxtest::fake_stream(o, "w", 64);
  qx_fclose(f);
  // An owned handle is closed once, even though nothing was written.
  EXPECT_EQ(o.closes, 1);
}

TEST(QxStream, FlushAllReportsAnyFailure) {
  FakeDev good, bad;
  bad.fail_write_at = -2;
  qxfile_t *a = qxtest::fake_stream(good, "w", 64);
  qxfile_t *b = qxtest::fake_stream(bad, "w", 64);
  FakeDev rd;
  rd.data = "r";
  qxfile_t *c = qxtest::fake_stream(rd, "r", 64);
  EXPECT_FALSE(qxfile_list_has(c));
  qx_fwrite("A", 1, 1, a);
  qx_fwrite("B", 1, 1, b);
  // The failure of b must not end the walk: "A" has to be written whichever stream comes first.
  EXPECT_EQ(qx_fflush(nullptr), -1);
  EXPECT_EQ(good.written, "A");
  qx_clearerr(b);
  // The driver of b still refuses every write, but the failed flush dropped its byte, so there is
  // nothing left to fail on.
  EXPECT_EQ(qx_fflush(nullptr), 0);
  qx_fclose(a);
  qx_fclose(b);
  qx_fclose(c);
}

TEST(QxStream, LfToCrLfWriter) {
  FakeDev d;
  qxfile_t *f = qxtest::fake_stream(d, "wb", 16);
  f->flags |= QXF_CRLF;
  // The result counts the caller's 4 bytes, though 6 reach the driver with the added CRs.
  EXPECT_EQ(qx_fwrite("a\nb\n", 1, 4, f), 4u);
  EXPECT_EQ(qx_fflush(f), 0);
  EXPECT_EQ(d.written, "a\r\nb\r\n");
  std::string many(10000, '\n');  // staged in chunks of about 8 KiB
  // Each LF becomes two bytes, which gives the 20000 on top of the 6 above. This is far more than
  // the buffer of 16, so it goes out without a flush.
  EXPECT_EQ(qx_fwrite(many.data(), 1, many.size(), f), many.size());
  EXPECT_EQ(d.written.size(), 6u + 20000u);
  qx_fclose(f);
}

TEST(QxStream, SetvbufTypes) {
  FakeDev d;
  qxfile_t *f = qxtest::fake_stream(d, "w", 64);
  EXPECT_EQ(qx_setvbuf(f, nullptr, 3, 0), -1);
  // The stream goes on using this memory after the call, so it has to outlive that use.
  static char user[24];
  EXPECT_EQ(qx_setvbuf(f, user, QX_IOFBF, sizeof user), 0);
  // The first 8 of the 24 bytes are set aside for push-back, which leaves 16 for the buffer.
  EXPECT_EQ(f->buf, reinterpret_cast<uint8_t *>(user) + 8);
  EXPECT_EQ(f->buf_size, 16u);
  EXPECT_NE(f->flags & QXF_USER_BUF, 0u);
  EXPECT_EQ(qx_fwrite("0123456789", 1, 10, f), 10u);
  EXPECT_TRUE(d.written.empty());
  // The ten pending bytes lie in the old buffer, so they are written before it is given up.
  EXPECT_EQ(qx_setbuffer(f, nullptr, 0), 0);  // unbuffered: every write goes out at once
  EXPECT_EQ(d.written, "0123456789");
  EXPECT_EQ(f->buf_size, 0u);
  EXPECT_EQ(qx_fputc('z', f), 'z');
  EXPECT_EQ(d.written, "0123456789z");
  qx_fclose(f);
}

TEST(QxStream, UnbufferedReadsAndPushBack) {
  FakeDev d;
  d.data = "hello";
  qxfile_t *f = qxtest::fake_stream(d, "rb", 64);
  ASSERT_EQ(qx_setvbuf(f, nullptr, QX_IONBF, 0), 0);
  EXPECT_EQ(qx_fgetc(f), 'h');
  // Without a buffer the driver is asked for just the byte wanted, so nothing is read ahead.
  EXPECT_EQ(d.reads.back(), 1u);
  // Only the 8 bytes reserved for push-back are there now, so the ninth is refused.
  for (int i = 0; i < 8; i++) EXPECT_EQ(qx_ungetc('0' + i, f), '0' + i);
  EXPECT_EQ(qx_ungetc('x', f), -1);
  char buf[16];
  // The pushed bytes come first, newest to oldest, and "ello" follows from the driver: 8 + 4 = 12.
  EXPECT_EQ(qx_fread(buf, 1, 12, f), 12u);
  EXPECT_EQ(std::string(buf, 12), "76543210ello");
  qx_fclose(f);
}

TEST(QxStream, ReopenMovesTheNewFileIntoTheStream) {
  TempDir d;
  std::string a = d / "a", b = d / "b";
  FakeDev dev;
  qxfile_t *f = qxtest::fake_stream(dev, "w", 64, /*owned=*/0);
  qx_fwrite("old", 1, 3, f);
  qxfile_t *r = qx_freopen(b.c_str(), "w", f);
  // The same pointer comes back, so copies held elsewhere stay valid. Pending text goes to the old
  // device first.
  ASSERT_EQ(r, f);
  EXPECT_EQ(dev.written, "old");
  EXPECT_EQ(dev.closes, 0);  // the borrowed handle is not closed
  // The new file was opened by the library, so the stream owns its handle although the old one was
  // borrowed.
  EXPECT_EQ(f->owned, 1);
  EXPECT_EQ(qx_fwrite("new", 1, 3, f), 3u);
  EXPECT_EQ(qx_fclose(f), 0);
  EXPECT_EQ(qxtest::read_file(b), "new");
  // A read-only stream reopened for writing joins the list of writable streams.
  qxtest::write_file(a, "x");
  f = qx_fopen(a.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(qxfile_list_has(f));
  ASSERT_EQ(qx_freopen(b.c_str(), "a", f), f);
  EXPECT_TRUE(qxfile_list_has(f));
  qx_fwrite("+", 1, 1, f);
  // The stream is reached through the list, so this works only if the reopening added it.
  EXPECT_EQ(qx_fflush(nullptr), 0);
  EXPECT_EQ(qxtest::read_file(b), "new+");
  qx_fclose(f);
  f = qx_fopen(a.c_str(), "r");
  EXPECT_EQ(qx_freopen((d / "missing/dir/x").c_str(), "r", f), nullptr);
  EXPECT_EQ(qx_freopen(nullptr, "r", qx_fopen(a.c_str(), "r")), nullptr);
}

TEST(QxStream, NullStreamEndsTheProcess) {
  // The call runs in a child process, so the test survives. The pattern must appear in what the
  // child prints on its error output.
  EXPECT_DEATH(qx_fgetc(nullptr), "f!=NULL");
  // A zeroed block of full header size: the magic can be read but does not match.
  char fake[sizeof(qxfile_t)] = {};
  EXPECT_DEATH(qx_fgetc(reinterpret_cast<qxfile_t *>(fake)), "f->magic==VFILE_MAGIC");
}

}  // namespace
