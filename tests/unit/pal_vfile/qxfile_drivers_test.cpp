// Drivers, opening by name, volumes and archive paths, the standard streams,
// the block size and the small calls over streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "libpal/basic/verror.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/vfile/qxfile.h"
#include "pal_file/file_test_util.h"
#include "pal_vfile/fake_drv.h"

using qxtest::TempDir;

namespace {

// Reads from the current position until a call delivers nothing. That happens at the end of file
// and on an error alike, so a caller that cares asks qx_feof or qx_ferror afterwards. Appending by
// count keeps NUL bytes.
std::string read_all(qxfile_t *f) {
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = qx_fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

TEST(QxDrivers, TableLookup) {
  // Ids 0 to 4 have a driver. The ids on both sides of that range give null, and opening by an
  // unknown id fails in the same way.
  for (int id = 0; id < 5; id++) EXPECT_NE(qxfile_drv_get(id), nullptr) << id;
  EXPECT_EQ(qxfile_drv_get(5), nullptr);
  EXPECT_EQ(qxfile_drv_get(-1), nullptr);
  EXPECT_EQ(qx_fopen_drv_id(7, "x", "r", 32), nullptr);
}

TEST(QxDrivers, MemoryText) {
  // No length is passed to qx_fmemopen, so the content ends before the NUL: 11 bytes.
  static const char text[] = "hello world";
  qxfile_t *f = qx_fmemopen(text);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->flags & QXF_NO_WRITE, 0u);
  EXPECT_EQ(read_all(f), "hello world");
  EXPECT_EQ(qx_fseek(f, 6, 0), 0);
  // The zeroed array supplies the terminator that qx_fread does not write.
  char b[8] = {};
  EXPECT_EQ(qx_fread(b, 1, 5, f), 5u);
  EXPECT_STREQ(b, "world");
  EXPECT_EQ(qx_fseek(f, 100, 0), 0);  // past the end: reads give end of file
  EXPECT_EQ(qx_fgetc(f), -1);
  EXPECT_EQ(qx_feof(f), 1);
  EXPECT_EQ(qx_fseek(f, -5, 0), -1);
  // Counted from the end: 11 - 5 = 6, the 'w' of "world".
  EXPECT_EQ(qx_fseek(f, -5, 2), 0);
  EXPECT_EQ(qx_fgetc(f), 'w');
  EXPECT_EQ(qx_fileno(f), -1);
  EXPECT_EQ(qx_fclose(f), 0);

  // The driver refuses a position below 0 and keeps the one it had.
  const qxfile_drv_t *drv = qxfile_drv_get(QX_DRV_MEM);
  // The driver is called directly here, with no stream buffer in between. A handle of 0 means that
  // the open failed.
  uintptr_t h = drv->open(0, text, 1, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(drv->seek(h, 3, 0), 3);
  // 3 - 5 and 11 - 20 are both negative. The seek by 0 from the current position then reads back
  // the old position, 3.
  EXPECT_EQ(drv->seek(h, -5, 1), -1);
  EXPECT_EQ(drv->seek(h, -20, 2), -1);
  EXPECT_EQ(drv->seek(h, 0, 1), 3);
  EXPECT_EQ(drv->read(h, b, 2, 0), 2);
  EXPECT_EQ(drv->write, nullptr);
  drv->close(h);

  // Writing reaches a driver without write: error flag, nothing taken, process goes on.
  f = qx_fopen_drv_id(QX_DRV_MEM, text, "r+", 32);
  ASSERT_NE(f, nullptr);
  // The byte goes no further than the stream's buffer, so this call succeeds. The driver is first
  // needed by the flush, which reports the failure.
  EXPECT_EQ(qx_fwrite("x", 1, 1, f), 1u);  // buffered
  EXPECT_EQ(qx_fflush(f), -1);
  EXPECT_EQ(qx_ferror(f), 1);
  qx_fclose(f);
}

TEST(QxDrivers, TemporaryFileInTmpdir) {
  TempDir d;
  const char *old = getenv("TMPDIR");
  // The text is copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  // A directory that does not exist gives null, so there is no silent fallback to another place.
  setenv("TMPDIR", "/nonexistent/qxtmp", 1);
  EXPECT_EQ(qx_tmpfile(), nullptr);
  setenv("TMPDIR", d.path().c_str(), 1);
  qxfile_t *f = qx_tmpfile();
  // The variable is put back before the first ASSERT, which would leave the test early and let the
  // changed value leak into later tests.
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags & (QXF_NO_READ | QXF_NO_WRITE), 0u);
  struct stat fst, dst;
  ASSERT_EQ(fstat(qx_fileno(f), &fst), 0);
  ASSERT_EQ(stat(d.path().c_str(), &dst), 0);
  // With no name to look up, the device number is what ties the file to the chosen directory.
  EXPECT_EQ(fst.st_dev, dst.st_dev);
  EXPECT_EQ(fst.st_nlink, 0u);  // no name left behind
  EXPECT_EQ(qx_fprintf(f, "line %d\n", 1), 7);
  // The seek sits between writing and reading: it writes the buffered line out and goes back to
  // its start.
  EXPECT_EQ(qx_fseek(f, 0, 0), 0);
  char buf[16] = {};
  EXPECT_STREQ(qx_fgets(buf, sizeof buf, f), "line 1\n");
  EXPECT_EQ(qx_fclose(f), 0);
}

TEST(QxDrivers, CommandOutput) {
  qxfile_t *f = qx_popen("echo hi", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), "hi\n");
  // A pipe cannot be rewound, yet after the whole output was read position 1 gives 'i' again. The
  // output is therefore kept, and seeking works on the kept bytes.
  EXPECT_EQ(qx_fseek(f, -5, 0), -1);
  EXPECT_EQ(qx_fseek(f, 1, 0), 0);
  EXPECT_EQ(qx_fgetc(f), 'i');
  EXPECT_EQ(qx_pclose(f), 0);

  f = qx_popen("echo oops >&2; exit 3", "r");  // only error output: that is the content
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), "oops\n");
  // The result is the command's exit code, 3, and not the raw status of wait, which would carry it
  // in a higher byte.
  EXPECT_EQ(qx_pclose(f), 3);

  // Much on both pipes, error output first: no stall, the content is the output.
  f = qx_popen("head -c 200000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o", "r");
  ASSERT_NE(f, nullptr);
  std::string out = read_all(f);
  // The size together with the search for another letter shows that no 'e' from the error output
  // got mixed in.
  EXPECT_EQ(out.size(), 300000u);
  EXPECT_EQ(out.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(qx_pclose(f), 0);

  f = qx_popen("true", "w");  // runs, but the stream refuses reads and writes
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qx_fgetc(f), -1);
  EXPECT_EQ(qx_ferror(f), 1);
  // Clears the flag left by the refused read before writing is tried. The byte is accepted into
  // the buffer and the flush reports the refusal.
  qx_clearerr(f);
  qx_fputc('x', f);
  EXPECT_EQ(qx_fflush(f), -1);
  qx_pclose(f);
  EXPECT_EQ(qx_popen("true", "x"), nullptr);
}

TEST(QxDrivers, Descriptor) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  qxfile_t *w = qx_fdopen(p[1], "w");
  qxfile_t *r = qx_fdopen(p[0], "r");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(r, nullptr);
  // The handle is the descriptor plus 1, so descriptor 0 does not look like the failure handle 0.
  // qx_fileno takes the 1 off again.
  EXPECT_EQ(w->handle, (uintptr_t)p[1] + 1);
  EXPECT_EQ(qx_fileno(r), p[0]);
  // The 15 bytes fit into the pipe's own buffer, so one thread can write first and read later
  // without blocking.
  EXPECT_EQ(qx_fputs_nl("through a pipe", w), '\n');
  EXPECT_EQ(qx_fclose(w), 0);  // owned: the write end is closed, so the reader sees the end
  EXPECT_EQ(read_all(r), "through a pipe\n");
  EXPECT_EQ(qx_feof(r), 1);
  EXPECT_EQ(qx_fclose(r), 0);
  EXPECT_EQ(qx_fdopen(-1, "r"), nullptr);
}

TEST(QxOpen, NameEndsAtQueryOrFragment) {
  TempDir d;
  struct {
    std::string name, file;
  } rows[] = {
      {d / "a#b", d / "a"},
      {d / "c?x=1", d / "c"},
      {"  " + (d / "e"), d / "e"},
      {d.path() + "\\f", d / "f"},
      {"file://" + (d / "g"), d / "g"},
  };
  for (auto &r : rows) {
    qxfile_t *f = qx_fopen(r.name.c_str(), "w");
    ASSERT_NE(f, nullptr) << r.name;
    qx_fputs_nl("x", f);
    EXPECT_EQ(qx_fclose(f), 0);
    // The file is read back by its expected path without the stream code, so a wrongly parsed name
    // shows up as missing content.
    EXPECT_EQ(qxtest::read_file(r.file), "x\n") << r.name;
  }
  // Cutting at the '?' leaves an empty name.
  EXPECT_EQ(qx_fopen("?only=query", "r"), nullptr);
  // The first row created this file, so these two refusals come from the mode "q" and the share
  // value 20, not from a missing file.
  EXPECT_EQ(qx_fopen((d / "a").c_str(), "q"), nullptr);
  EXPECT_EQ(qx_fsopen((d / "a").c_str(), "r", 20), nullptr);
  EXPECT_EQ(qx_fopen((d / "none").c_str(), "r"), nullptr);
}

TEST(QxOpen, KeyWithoutCipherIsRefused) {
  TempDir d;
  // The refusal is logged, and the log must give the reason without showing the key.
  testing::internal::CaptureStderr();
  EXPECT_EQ(qx_fopen((d / "k?alg=sm4&key=secret").c_str(), "w"), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("secret"), std::string::npos) << err;
  EXPECT_NE(err.find("no cipher"), std::string::npos) << err;
  EXPECT_FALSE(qxtest::exists(d / "k"));  // refused before anything was created
  qxfile_t *f = qx_fopen((d / "k?key=").c_str(), "w");  // an empty key asks for nothing
  ASSERT_NE(f, nullptr);
  qx_fclose(f);
}

// Holds what record_open was last called with. It has to be global because a driver is a table of
// plain functions with no place for a test's own context.
struct Opened {
  std::string path;
  uint32_t flags = 0;
  std::string spare;
};
Opened g_opened;
// Serves as the device for every stream opened through record_open. Each open resets it, so two
// such streams must not be open at the same time.
qxtest::FakeDev g_opened_dev;

uintptr_t record_open(uintptr_t, const char *path, uint32_t flags, uintptr_t spare) {
  g_opened.path = path;
  g_opened.flags = flags;
  g_opened.spare = spare ? reinterpret_cast<const char *>(spare) : "";
  g_opened_dev = qxtest::FakeDev();
  g_opened_dev.data = "from the replacement";
  return reinterpret_cast<uintptr_t>(&g_opened_dev);
}

TEST(QxOpen, ExplicitDriverAndTypeQuery) {
  // A copy of the fake table, so that replacing open leaves kFakeDrv as it is for other tests.
  qxfile_drv_t rec = qxtest::kFakeDrv;
  rec.open = record_open;
  qxfile_t *f = qx_fopen_drv("some/name?type=zip&x=1", "rb", &rec);
  ASSERT_NE(f, nullptr);
  // The type query stays in the path given to the driver and the rest is cut at the '&'. The value
  // alone, "zip", arrives separately as the last argument.
  EXPECT_EQ(g_opened.path, "some/name?type=zip");
  EXPECT_NE(g_opened.flags & QXO_TYPE, 0u);
  // The low bits are 0x1 | 0x600, the same that qxfile_parse_mode gives for "r" with share 48.
  EXPECT_EQ(g_opened.flags & 0xfff, 0x601u);
  EXPECT_EQ(g_opened.spare, "zip");
  qx_fclose(f);
  // The OS file driver's operations can be replaced and restored.
  qxfile_drv_file_set_ops(&rec);
  f = qx_fopen("anything", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), "from the replacement");
  qx_fclose(f);
  // The replacement holds for the whole process and rec is local, so it has to be undone before
  // the test returns. The failing open below shows that real files are used again.
  qxfile_drv_file_set_ops(nullptr);
  EXPECT_EQ(qx_fopen("/nonexistent/anything", "rb"), nullptr);
}

// ---- volumes and archives over a recording virtual file system ----

struct VfsLog {
  // One text per mount, unmount and open, in order, so a test can compare a whole sequence.
  // Closing a file is not recorded.
  std::vector<std::string> calls;
  // The next mount handle. It starts above 0, since 0 reports a failed mount.
  uintptr_t next = 100;
  // The devices now open, by handle, so that vfs_close can free them.
  std::map<uintptr_t, qxtest::FakeDev *> files;
};
VfsLog g_vfs;

// A path with "bad" in it fails before a number is taken or a call recorded. Failed mounts thus
// leave no gap in the handles and no trace in the log.
uintptr_t vfs_mount(const char *path, verror_t *err) {
  if (strstr(path, "bad")) {
    VERROR_SET(err, -2, "cannot mount");
    return 0;
  }
  uintptr_t m = g_vfs.next++;
  g_vfs.calls.push_back("mount " + std::to_string(m) + " " + path);
  return m;
}

int vfs_umount(uintptr_t m) {
  g_vfs.calls.push_back("umount " + std::to_string(m));
  return 0;
}

// The call is recorded before the "missing" check, so failed opens show in the log. The content is
// the mount handle and the path, for example "100:/a/b", which lets a reader see which mount
// served the file and under what name.
uintptr_t vfs_open(uintptr_t m, const char *path, uint32_t, uintptr_t) {
  g_vfs.calls.push_back("open " + std::to_string(m) + " " + path);
  if (strstr(path, "missing")) return 0;
  auto *d = new qxtest::FakeDev;
  d->data = std::to_string(m) + ":" + path;
  g_vfs.files[reinterpret_cast<uintptr_t>(d)] = d;
  return reinterpret_cast<uintptr_t>(d);
}

int vfs_close(uintptr_t h) {
  // An unknown handle would add a null entry here, which delete ignores and the erase removes
  // again.
  delete g_vfs.files[h];
  g_vfs.files.erase(h);
  return 0;
}

// The entries go by position: mount, unmount, open, close, seek, read, write. The null for write
// makes these files read-only.
const qxfile_drv_t kVfsDrv = {vfs_mount,          vfs_umount, vfs_open, vfs_close, qxtest::fake_seek,
                              qxtest::fake_read, nullptr,    nullptr,  0};

// A failed open gives a marker text instead of an empty string, so it cannot be mistaken for an
// empty file.
std::string slurp(const char *name) {
  qxfile_t *f = qx_fopen(name, "rb");
  if (f == nullptr) return "<null>";
  std::string s = read_all(f);
  qx_fclose(f);
  return s;
}

TEST(QxVolumes, NumberedVolumes) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(qx_fopen("0:/x", "r"), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  // An index has to be below the count, so with no volume mounted even 0 is refused.
  EXPECT_NE(err.find("vol_idx=0 > max_vol_count=0"), std::string::npos) << err;

  qxfile_vfs_set_drv(&kVfsDrv);
  char name[4096];
  // The mount fills name with the volume's index as text. Handles 100 and 101 thus become volumes
  // "0" and "1".
  ASSERT_EQ(qxfile_vfs_mount("first.zip", name), 0);
  EXPECT_STREQ(name, "0");
  ASSERT_EQ(qxfile_vfs_mount("second.zip?key=s3cret", name), 0);
  EXPECT_STREQ(name, "1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(qxfile_vfs_mount("bad.zip?key=s3cret", name), -1);
  err = testing::internal::GetCapturedStderr();
  // The value of the key is replaced by "_" in the message.
  EXPECT_NE(err.find("mount [bad.zip?key=_] error: cannot mount"), std::string::npos) << err;

  EXPECT_EQ(slurp("0:/a/b"), "100:/a/b");
  // Only the "1:" is taken off. The backslash reaches the driver unchanged.
  EXPECT_EQ(slurp("1:\\c"), "101:\\c");
  qxfile_t *f = qx_fopen("0:/keep", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->flags & QXF_VOLUME, 0u);
  // The stream keeps the mount handle, 100, and not the index 0, which can change when a volume is
  // unmounted.
  EXPECT_EQ(f->volume, 100u);
  g_vfs.calls.clear();
  qx_fclose(f);
  EXPECT_TRUE(g_vfs.calls.empty());  // a volume stays mounted
  testing::internal::CaptureStderr();
  EXPECT_EQ(slurp("5:/x"), "<null>");
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("vol_idx=5 > max_vol_count=2"), std::string::npos) << err;
  EXPECT_EQ(slurp("0:/missing"), "<null>");

  // Unmounting volume 0 moves volume 1 down to 0.
  EXPECT_EQ(qxfile_vfs_umount("9"), -1);
  EXPECT_EQ(qxfile_vfs_umount("-1"), -1);
  EXPECT_EQ(qxfile_vfs_umount("x"), -1);
  EXPECT_EQ(qxfile_vfs_umount("0"), 0);
  // Mount 101 now answers to "0". A volume name kept from before an unmount may therefore mean
  // another volume, or none.
  EXPECT_EQ(slurp("0:/q"), "101:/q");

  // Emptied slots are refused, and the next mount takes the first of them.
  qxfile_vfs_umount_all();
  EXPECT_EQ(slurp("0:/q"), "<null>");
  ASSERT_EQ(qxfile_vfs_mount("again.zip", name), 0);
  EXPECT_STREQ(name, "0");
  // The handle is 102 because the failed mount of bad.zip used no number.
  EXPECT_EQ(slurp("0:/r"), "102:/r");
  qxfile_vfs_umount_all();
  qxfile_vfs_reset_drv();
}

TEST(QxVolumes, ArchivePaths) {
  TempDir d;
  qxfile_vfs_set_drv(&kVfsDrv);
  g_vfs.calls.clear();
  // Fixes the handles for this test, whatever ran before it.
  g_vfs.next = 200;
  // The path is split after the archive's suffix, which matches in either case. The separator is
  // dropped, so the driver sees "b/c", while a numbered volume passes "/a/b" with its slash.
  EXPECT_EQ(slurp("dir/a.ZIP/b/c"), "200:b/c");
  // The mount belongs to the one stream and ends with it, unlike a numbered volume.
  std::vector<std::string> want = {"mount 200 dir/a.ZIP", "open 200 b/c", "umount 200"};
  EXPECT_EQ(g_vfs.calls, want);

  g_vfs.calls.clear();
  // The ".zip" in "x.zipq" is followed by a letter, so the search goes on to ".7z". A backslash
  // ends the archive's name too.
  EXPECT_EQ(slurp("x.zipq/y.7z\\z"), "201:z");
  want = {"mount 201 x.zipq/y.7z", "open 201 z", "umount 201"};
  EXPECT_EQ(g_vfs.calls, want);

  g_vfs.calls.clear();
  EXPECT_EQ(slurp("in.zip/missing"), "<null>");
  // The mount succeeded before the open failed, so it must be undone on the error path or it would
  // stay behind.
  want = {"mount 202 in.zip", "open 202 missing", "umount 202"};
  EXPECT_EQ(g_vfs.calls, want);

  g_vfs.calls.clear();
  EXPECT_EQ(slurp("bad.zip/x"), "<null>");
  EXPECT_TRUE(g_vfs.calls.empty());

  // ".zip" followed by a letter and no ".7z": an ordinary file.
  std::string plain = d / "a.zipx";
  qxtest::write_file(plain + "", "plain file");
  g_vfs.calls.clear();
  EXPECT_EQ(slurp(plain.c_str()), "plain file");
  EXPECT_TRUE(g_vfs.calls.empty());

  // Without the virtual file system an archive path is a plain name.
  qxfile_vfs_reset_drv();
  EXPECT_EQ(slurp((d / "no.zip/x").c_str()), "<null>");
  EXPECT_TRUE(g_vfs.calls.empty());
}

// ---- standard streams ----

std::string g_out;
// Stands in for the write procedure. It ignores its handle, so any number will do, and takes
// everything offered.
ssize_t capture(os_handle_t, const void *data, size_t len) {
  g_out.append(static_cast<const char *>(data), len);
  return (ssize_t)len;
}
// The handle is the address of a std::string, and delivered bytes are erased from it. Once it is
// empty the result is 0, which the stream sees as end of file.
ssize_t feed(os_handle_t h, void *buf, size_t len) {
  auto *src = reinterpret_cast<std::string *>(h);
  size_t n = src->size() < len ? src->size() : len;
  memcpy(buf, src->data(), n);
  src->erase(0, n);
  return (ssize_t)n;
}

TEST(QxStd, StandardStreams) {
  ASSERT_NE(qx_stdin, nullptr);
  ASSERT_NE(qx_stdout, nullptr);
  ASSERT_NE(qx_stderr, nullptr);
  EXPECT_EQ(qx_stdout->owned, 0);
  EXPECT_EQ(qx_stdout->drv, qxfile_drv_get(QX_DRV_FILE));
  EXPECT_EQ(qx_stdout->handle, reinterpret_cast<uintptr_t>(os_file_get_std(1)));
  EXPECT_NE(qx_stdin->flags & QXF_NO_WRITE, 0u);
  // -1 means that no character triggers a write, which is why the newlines printed below do not
  // send anything out.
  EXPECT_EQ(qx_stdout->lbf, -1);
  EXPECT_EQ(qx_fileno(qx_stdout), 1);

  // Through replaced procedures of the standard file objects, as a pipeline does.
  g_out.clear();
  std::string input = "typed\n";
  ASSERT_TRUE(os_file_set_std_fd_proc(os_file_get_std(1), 9, nullptr, capture));
  ASSERT_TRUE(os_file_set_std_fd_proc(os_file_get_std(0), reinterpret_cast<os_handle_t>(&input), feed, nullptr));
  EXPECT_EQ(qx_printf("x=%d\n", 1), 4);
  EXPECT_EQ(qx_puts("y"), '\n');
  EXPECT_EQ(qx_putchar('z'), 'z');
  EXPECT_TRUE(g_out.empty());  // fully buffered
  EXPECT_EQ(qx_fflush(qx_stdout), 0);
  EXPECT_EQ(g_out, "x=1\ny\nz");
  char line[16];
  EXPECT_STREQ(qx_gets(line, sizeof line), "typed\n");
  EXPECT_EQ(qx_getchar(), -1);

  // Closing a standard stream clears its pointer; the set-up makes it again.
  g_out.clear();
  qx_fputs_nl("last words", qx_stdout);
  EXPECT_EQ(qx_fclose(qx_stdout), 0);
  EXPECT_EQ(qx_stdout, nullptr);
  EXPECT_EQ(g_out, "last words\n");  // pending output is written although not owned
  // qx_getchar ran into the end of file above, and that flag would otherwise stay on a stream
  // other tests share.
  qx_clearerr(qx_stdin);
  qxfile_init_std_env();
  ASSERT_NE(qx_stdout, nullptr);
  // The output still reaches capture, because the procedures were replaced on the file object and
  // not on the stream that was closed.
  qx_printf("again");
  qx_fflush(qx_stdout);
  EXPECT_EQ(g_out, "last words\nagain");
  // input is a local string, so the standard input must stop pointing at it.
  os_file_reset_std_fd_proc();

  // Another file object as the handle of the standard output.
  TempDir d;
  std::string p = d / "redirect";
  os_file_t *obj = os_file_open(p.c_str(), OS_FILE_WRONLY | OS_FILE_CREATE);
  ASSERT_EQ(qxfile_set_std_handle(1, obj), 0);
  qx_printf("to a file");
  // Flushes while obj is still the handle. The old handle is then put back before obj is closed,
  // so the stream does not refer to a closed object.
  qx_fflush(qx_stdout);
  EXPECT_EQ(qxfile_set_std_handle(1, os_file_get_std(1)), 0);
  os_file_close(obj);
  EXPECT_EQ(qxtest::read_file(p), "to a file");
  EXPECT_EQ(qxfile_set_std_handle(3, obj), -1);
}

// ---- block size and small calls ----

TEST(QxCalls, BlockSize) {
  // The block size is a setting for the whole process and is put back at the end.
  uint32_t old = qxfile_get_rw_bsize();
  testing::internal::CaptureStderr();
  // A small size is logged as doubtful but still taken, as the next stream's buffer shows.
  EXPECT_EQ(qxfile_set_rw_bsize(4096), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bs=4096 error: may too small"), std::string::npos) << err;
  qxfile_t *f = qx_fmemopen("x");
  EXPECT_EQ(f->buf_size, 4096u);
  qx_fclose(f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qxfile_set_rw_bsize(2097152), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("may too small"), std::string::npos);
  f = qx_fmemopen("x");
  EXPECT_EQ(f->buf_size, 2097152u);
  qx_fclose(f);
  qxfile_set_rw_bsize(old);
}

// The result is 0 with and without a mark, so it does not tell whether one was skipped. Bytes that
// turn out not to be a full mark are given back: "short" holds two of its three bytes and still
// starts with 0xEF.
TEST(QxCalls, SkipUtf8Bom) {
  TempDir d;
  qxtest::write_file(d / "bom", "\xEF\xBB\xBFx");
  qxtest::write_file(d / "plain", "abc");
  qxtest::write_file(d / "short", "\xEF\xBB");
  qxfile_t *f = qx_fopen((d / "bom").c_str(), "r");
  EXPECT_EQ(qx_fskip_utf8_bom(f), 0);
  EXPECT_EQ(qx_fgetc(f), 'x');
  qx_fclose(f);
  f = qx_fopen((d / "plain").c_str(), "r");
  EXPECT_EQ(qx_fskip_utf8_bom(f), 0);
  EXPECT_EQ(qx_fgetc(f), 'a');
  qx_fclose(f);
  f = qx_fopen((d / "short").c_str(), "rb");
  EXPECT_EQ(qx_fskip_utf8_bom(f), 0);
  EXPECT_EQ(qx_fgetc(f), 0xEF);
  qx_fclose(f);
}

TEST(QxCalls, Mkstemp) {
  TempDir d;
  std::string five = d / "tmpXXXXX";
  // qx_mkstemp writes the name into its argument, so it needs a writable copy with its own NUL.
  std::vector<char> t5(five.begin(), five.end());
  t5.push_back(0);
  EXPECT_EQ(qx_mkstemp(t5.data()), nullptr);
  // Five X are too few, and the refused template is left untouched.
  EXPECT_EQ(std::string(t5.data()), five);
  std::string six = d / "tmpXXXXXX";
  std::vector<char> a(six.begin(), six.end()), b;
  a.push_back(0);
  // Both calls start from the same template, so different names must come from the calls
  // themselves.
  b = a;
  qxfile_t *fa = qx_mkstemp(a.data());
  qxfile_t *fb = qx_mkstemp(b.data());
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(fb, nullptr);
  EXPECT_NE(std::string(a.data()), six);
  EXPECT_NE(std::string(a.data()), std::string(b.data()));
  // The search starts at the six replaced characters, because the directory part may hold others.
  EXPECT_EQ(std::string(a.data()).find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", six.size() - 6),
            std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(a.data(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The stream is write-only, so the content is checked through the name after closing.
  EXPECT_NE(fa->flags & QXF_NO_READ, 0u);
  qx_fputs_nl("unique", fa);
  qx_fclose(fa);
  qx_fclose(fb);
  EXPECT_EQ(qxtest::read_file(a.data()), "unique\n");
}

}  // namespace
