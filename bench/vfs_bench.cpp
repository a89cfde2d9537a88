// Reading a large file through a file-driver mount of the virtual file
// system against plain reads of the same file: whole-file reads in 256 KiB
// blocks (the mount's plain read, a qxfile stream on a volume path) and
// small positional reads through the mount's read window.
// Usage: vfs_bench [scale, default 1 = a 200 MB file]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "libpal/os/posix/os_file.h"
#include "libpal/vfile/qxfile.h"
#include "libvfs/vfs.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

template <typename F>
double best(F fn) {
  double b = 1e9;
  for (int i = 0; i < 3; i++) {
    double t0 = now();
    fn();
    double t = now() - t0;
    // The shortest of the three runs is kept, which filters out runs slowed by other load.
    if (t < b) b = t;
  }
  return b;
}

void row(const char *what, double ours, double peer, const char *peer_name) {
  printf("%-40s qxsh %8.3f s   %-18s %8.3f s   ratio %.2f\n", what, ours, peer_name, peer, ours / peer);
}

// Each timed function stores its byte count here; a volatile store can't be dropped, so the
// counting stays in.
volatile size_t g_sink;

}  // namespace

int main(int argc, char **argv) {
  double scale = argc > 1 ? atof(argv[1]) : 1.0;
  size_t mb = (size_t)(200 * scale);
  // A small scale such as 0.001 truncates to 0 MB, as does text that atof can't read; at least one
  // block is written so there is something to read.
  if (mb == 0) mb = 1;
  char dir_tmpl[] = "/var/tmp/qxvfs.XXXXXX";
  if (mkdtemp(dir_tmpl) == nullptr) return 1;
  std::string dir = dir_tmpl, path = dir + "/big";
  {
    // Writing the file just before the runs is what puts its pages in the cache. The inner scope
    // frees the 1 MiB block before any timing.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<unsigned char> block(1 << 20);
    std::mt19937 gen(1);
    for (auto &b : block) b = (unsigned char)gen();
    for (size_t i = 0; i < mb; i++)
      if (write(fd, block.data(), block.size()) != (ssize_t)block.size()) return 1;
    close(fd);
  }
  printf("reading a %zu MB file (in the page cache), best of 3\n", mb);
  const size_t kBlock = 256 << 10;
  // Every reader below fills this one buffer, so all of them copy into the same memory.
  std::vector<char> buf(kBlock);
  auto plain = [&] {
    int fd = open(path.c_str(), O_RDONLY);
    size_t total = 0;
    for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;) total += (size_t)n;
    close(fd);
    g_sink = total;
  };
  // Measured once and used again as the peer in two of the rows below.
  double plain_t = best(plain);

  vfs_qxfile_install();
  // The mounted directory is the root of the mount, so the file is opened as "big" with no
  // directory. The mount stays up for the positional reads further down.
  vfs_mount_t *m = vfs_mount(dir.c_str(), nullptr);
  row("mount: vfs_read, 256 KiB blocks", best([&] {
        vfs_handle_t *f = vfs_open(m, "big", OS_FILE_RDONLY);
        size_t total = 0;
        for (ssize_t n; (n = vfs_read(f, buf.data(), buf.size())) > 0;) total += (size_t)n;
        vfs_close(f);
        g_sink = total;
      }),
      plain_t, "read(2)");

  char vol[4096];
  if (qxfile_vfs_mount(dir.c_str(), vol) != 0) return 1;
  // The volume name comes back in vol, so this path can be built only after the mount has
  // succeeded.
  std::string vpath = std::string(vol) + ":/big";
  // One function reads both the ordinary and the volume path, so a difference in time comes from
  // the route and not from the loop.
  auto stream_read = [&](const std::string &p) {
    qxfile_t *f = qx_fopen(p.c_str(), "rb");
    size_t total = 0;
    for (size_t n; (n = qx_fread(buf.data(), 1, buf.size(), f)) > 0;) total += n;
    qx_fclose(f);
    g_sink = total;
  };
  double plain_stream = best([&] { stream_read(path); });
  row("qxfile stream on the volume path", best([&] { stream_read(vpath); }), plain_t, "read(2)");
  // Times the volume path again, now against the same stream on an ordinary path, which shows the
  // cost of the volume without that of the stream layer. Our time can differ slightly from the row
  // before, as it is a new measurement.
  row("qxfile stream on the volume path", best([&] { stream_read(vpath); }), plain_stream, "qxfile plain path");

  // 4 KiB positional reads in order: the window turns them into 2 MiB reads.
  const size_t kSmall = 4096, total = mb << 20;
  row("mount: vfs_pread, 4 KiB in order", best([&] {
        vfs_handle_t *f = vfs_open(m, "big", OS_FILE_RDONLY);
        size_t got = 0;
        // The file size is a whole number of MiB, so every 4 KiB read is a full one; 200 MB takes
        // 51,200 calls.
        for (size_t off = 0; off < total; off += kSmall) got += (size_t)vfs_pread(f, buf.data(), kSmall, (int64_t)off);
        vfs_close(f);
        g_sink = got;
      }),
      best([&] {
        int fd = open(path.c_str(), O_RDONLY);
        size_t got = 0;
        // The peer makes one system call for each 4 KiB, with no window in between.
        for (size_t off = 0; off < total; off += kSmall) got += (size_t)pread(fd, buf.data(), kSmall, (off_t)off);
        close(fd);
        g_sink = got;
      }),
      "pread(2)");
  // Both mounts are taken down before the library is closed. The file goes before its directory,
  // since rmdir removes only an empty one.
  qxfile_vfs_umount(vol);
  vfs_umount(m);
  libvfs_exit();
  unlink(path.c_str());
  rmdir(dir.c_str());
  return 0;
}
