// File-system queries: type names of file-system magic numbers, the mount
// point of a path from the process's mount table, volume facts, and the
// nearest existing ancestor of a path.
#include "libpal/os/posix/os_mount.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "libpal/os/posix/os_fs_int.h"
#include "libpal/string/str_bound.h"
#include "liblog/log2.h"

namespace {

// Answers questions about the volume behind a path. os_get_vol_info ties the parts together:
// os_path_exist_parent finds a path that exists, os_get_mount_point turns it into a mount
// directory, statfs reads the numbers, and os_fs_type names the type by binary search in a
// constant table. os_statvfs stands apart and copies the system's record into one with fixed
// 64-bit fields. Failures come back as -1.
struct fs_name_t {
  uint32_t magic;
  const char *name;
};

// Magic numbers of the kernel's file-system types, sorted by number.
constexpr fs_name_t kFsNames[] = {
    {0x2f, "QNX4"},
    {0x187, "AUTOFS"},
    {0x137f, "MINIX"},
    {0x138f, "MINIX"},
    {0x1cd1, "DEVPTS"},
    {0x2468, "MINIX2"},
    {0x2478, "MINIX2"},
    {0x3434, "NILFS"},
    {0x4d44, "MSDOS"},
    {0x4d5a, "MINIX3"},
    {0x517b, "SMB"},
    {0x564c, "NCP"},
    {0x6969, "NFS"},
    {0x72b6, "JFFS2"},
    {0x9660, "ISOFS"},
    {0x9fa0, "PROC"},
    {0x9fa1, "OPENPROM"},
    {0x9fa2, "USBDEVICE"},
    {0xadf5, "ADFS"},
    {0xadff, "AFFS"},
    {0xef53, "EXT4"},
    {0xf15f, "ECRYPTFS"},
    {0x27e0eb, "CGROUP"},
    {0x414a53, "EFS"},
    {0xc0ffee, "HOSTFS"},
    {0x1021994, "TMPFS"},
    {0x1021997, "V9FS"},
    {0x7655821, "RDTGROUP"},
    {0x9041934, "ANON"},
    {0xbad1dea, "FUTEXFS"},
    {0x11307854, "MTD"},
    {0x13661366, "BALLOON"},
    {0x15013346, "UDF"},
    {0x2011bab0, "exfat"},
    {0x28cd3d45, "CRAMFS"},
    {0x2fc12fc1, "ZFS"},
    {0x42494e4d, "BINFMTFS"},
    {0x43415d53, "SMACK"},
    {0x453dcd28, "CRAMFS"},
    {0x50495045, "PIPEFS"},
    {0x52654973, "REISERFS"},
    {0x5346414f, "AFS"},
    {0x5346544e, "ntfs"},
    {0x534f434b, "SOCKFS"},
    {0x564f4654, "vfat"},
    {0x57ac6e9d, "STACK"},
    {0x58295829, "ZSMALLOC"},
    {0x5a3c69f0, "AAFS"},
    {0x6165676c, "PSTOREFS"},
    {0x62646576, "BDEVFS"},
    {0x62656572, "SYSFS"},
    {0x63677270, "CGROUP2"},
    {0x64626720, "DEBUGFS"},
    {0x64646178, "DAXFS"},
    {0x65735546, "VMHGFS-FUSE"},
    {0x68191122, "QNX6"},
    {0x6b414653, "AFS"},
    {0x6e736673, "NSFS"},
    {0x73636673, "SECURITYFS"},
    {0x73717368, "SQUASHFS"},
    {0x73727279, "BTRFS"},
    {0x73757245, "CODA"},
    {0x7461636f, "OCFS2"},
    {0x74726163, "TRACEFS"},
    {0x794c7630, "OVERLAYFS"},
    {0x858458f6, "RAMFS"},
    {0x9123683e, "BTRFS"},
    {0x958458f6, "HUGETLBFS"},
    {0xabba1974, "XENFS"},
    {0xcafe4a11, "BPF"},
    {0xde5e81e4, "EFIVARFS"},
    {0xf2f52010, "F2FS"},
    {0xf97cff8c, "SELINUX"},
    {0xf995e849, "HPFS"},
};

constexpr bool sorted_by_magic() {
  // Equal neighbours fail too, so a number can have only one row.
  for (size_t i = 1; i < sizeof kFsNames / sizeof kFsNames[0]; i++)
    if (kFsNames[i - 1].magic >= kFsNames[i].magic) return false;
  return true;
}
static_assert(sorted_by_magic(), "the magic table must stay sorted");

// A mount table field with its octal escapes ("\040" for a blank) decoded.
std::string unescape(const char *s, size_t n) {
  auto oct = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < n; i++) {
    // All three digits must lie within the n characters; otherwise the backslash is copied as it
    // stands. For "\040" the value is 0 * 64 + 4 * 8 + 0 = 32, a blank.
    if (s[i] == '\\' && i + 3 < n && oct(s[i + 1]) && oct(s[i + 2]) && oct(s[i + 3])) {
      out += (char)(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// True when dir is path itself or one of its ancestors, component-wise.
bool is_under(const std::string &path, const std::string &dir) {
  // The root needs its own case: its slash is already part of the prefix, so the test below would
  // look for a second one.
  if (dir == "/") return true;
  // The character after the prefix must end a component: "/mnt/ab" starts with "/mnt/a", but a 'b'
  // follows, so it is not under it.
  return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

}  // namespace

const char *os_fs_type(uint64_t magic) {
  auto end = std::end(kFsNames);
  // Finds the first row not below magic, which may be a different number: 0x6968 lands on the
  // 0x6969 row, hence the equality test after it.
  auto it = std::lower_bound(std::begin(kFsNames), end, magic,
                             [](const fs_name_t &row, uint64_t m) { return row.magic < m; });
  if (it != end && it->magic == magic) return it->name;
  PL_LOG(LOG_LV_VERB, "pal", "unkown fs_type=0x%x\n", (unsigned)magic);
  return "UNKOWN";
}

// The mount point of the longest mounted directory that holds the path; of
// two mounts on one directory the later one, which hides the earlier.
int os_get_mount_point(const char *path, char *out, size_t size) {
  if (path == nullptr || out == nullptr || size == 0) {
    errno = EINVAL;
    return -1;
  }
  out[0] = 0;
  // Links are resolved first, because the mount table is matched by text. The path must exist, and
  // the returned heap string is freed here.
  char *real = realpath(path, nullptr);
  if (real == nullptr) return -1;
  std::string rp = real;
  free(real);
  FILE *fp = fopen("/proc/self/mountinfo", "re");
  if (fp == nullptr) return -1;
  std::string best;
  char *line = nullptr;
  size_t cap = 0;
  while (getline(&line, &cap, fp) > 0) {
    // Fields: id, parent id, major:minor, root, mount point, ...
    const char *p = line;
    // Steps over four blanks: in "25 1 8:2 / /home rw" p ends at "/home". A line with fewer fields
    // leaves p null and is skipped.
    for (int field = 0; field < 4 && p; field++) {
      p = strchr(p, ' ');
      if (p) p++;
    }
    if (p == nullptr) continue;
    size_t n = strcspn(p, " \n");
    std::string mp = unescape(p, n);
    // Every match is a prefix of rp, so longer means deeper and equal length means the same
    // directory; >= lets the later line win.
    if (!mp.empty() && is_under(rp, mp) && mp.size() >= best.size()) best = mp;
  }
  // getline reuses and grows this one buffer, so it is freed once, after the loop.
  free(line);
  fclose(fp);
  if (best.empty()) {
    errno = ENOENT;
    return -1;
  }
  return str_safecopy(out, size, best.c_str()) == 0 ? 0 : -1;
}

int os_path_exist_parent(const char *path, char *out) {
  if (out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  out[0] = 0;
  if (path == nullptr || !fs_path_norm(path, out)) return -1;
  std::string p = out;
  // Noted before cutting, since "/x" and "x" both shrink to an empty string.
  const bool absolute = !p.empty() && p[0] == '/';
  // With a trailing slash left on, the first cut would remove only the slash and no component.
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  // With only "/a" present, "/a/b/c" goes to "/a/b" and then "/a". An error other than ENOENT,
  // such as EACCES, also stops the cutting and keeps the path reached.
  while (!p.empty() && p != "/" && access(p.c_str(), F_OK) != 0 && errno == ENOENT) {
    size_t sep = p.rfind('/');
    p.resize(sep == std::string::npos ? 0 : sep);
  }
  if (p.empty()) p.assign(1, absolute ? '/' : '.');
  memcpy(out, p.c_str(), p.size() + 1);
  return 0;
}

int os_get_vol_info(const char *path, os_vol_info_t *out) {
  if (out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  char near[4096], mp[4096];
  if (os_path_exist_parent(path, near) != 0) return -1;
  // Without a mount point the existing ancestor serves instead, as statfs accepts any path on the
  // volume.
  if (os_get_mount_point(near, mp, sizeof mp) != 0) str_safecopy(mp, sizeof mp, near);
  PL_LOG(LOG_LV_DBG, "pal", "path=[%s] mpath=[%s]", path, mp);
  struct statfs fs;
  if (statfs(mp, &fs) != 0) return -1;
  // Cleared only after statfs has succeeded, so a failure leaves the caller's record untouched.
  memset(out, 0, sizeof *out);
  out->flags = 0;
  out->name_max = 255;
  // Both factors are widened before multiplying: 4096 * 2000000 is 8192000000, more than 32 bits
  // hold.
  out->avail = (uint64_t)fs.f_bsize * (uint64_t)fs.f_bavail;
  out->free = (uint64_t)fs.f_bsize * (uint64_t)fs.f_bfree;
  out->total = (uint64_t)fs.f_bsize * (uint64_t)fs.f_blocks;
  // The inner cast drops the sign extension that a magic such as 0x9123683e gets where f_type is a
  // signed 32-bit field; with it the table lookup would miss.
  str_safecopy2(out->fs_type, sizeof out->fs_type, os_fs_type((uint64_t)(uint32_t)fs.f_type));
  return 0;
}

// blocks, bfree and bavail count units of frsize, not bsize, and are copied without scaling.
void os_statvfs_from_native(const struct statvfs *in, os_statvfs_t *out) {
  out->bsize = in->f_bsize;
  out->frsize = in->f_frsize;
  out->blocks = in->f_blocks;
  out->bfree = in->f_bfree;
  out->bavail = in->f_bavail;
  out->files = in->f_files;
  out->ffree = in->f_ffree;
  out->favail = in->f_favail;
  out->fsid = in->f_fsid;
  out->flag = in->f_flag;
  out->namemax = in->f_namemax;
}

int os_statvfs(const char *path, os_statvfs_t *out) {
  struct statvfs st;
  if (path == nullptr || out == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (statvfs(path, &st) != 0) return -1;
  os_statvfs_from_native(&st, out);
  return 0;
}
