// The archive driver: read-only mounts of ZIP and other archives, from files
// or from memory images, served by the system's PhysicsFS.
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <cstring>

#include <physfs.h>

#include "libpal/memory/os_malloc.h"
#include "libpal/network/url.h"
#include "libpal/string/path.h"
#include "libpal/string/str_tools_ascii.h"
#include "liblog/log2.h"
#include "libvfs/drv_physfs_mem.h"
#include "libvfs/vfs_int.h"

namespace {

// Numbers the mount points "/N"; never reset, so a restarted file system
// never meets a stale number.
int g_mount_counter;

// PhysicsFS keeps one entry per archive name: mounting a name again is a
// no-op there. Mounts of one archive share its mount point and the last
// unmount removes it.
struct shared_t {
  // The N of the mount point "/N"; every mount that shares the archive copies it into its own
  // ar_mnt_t.
  int number;
  int refs;
};
// Guards g_shared and g_mount_counter. Mount and unmount hold it across their PhysicsFS calls too,
// so the map and the library's list of archives change together.
std::mutex g_share_lock;
// Created by the first mount and deleted by ar_exit, so it can be null and ar_umount has to test
// it.
std::map<std::string, shared_t> *g_shared;

struct ar_mnt_t {
  int kind;  // 1
  verror_t *err;
  int number;
  PHYSFS_Io *mem_io;  // a memory image's stream, or null
  char name[PL_MAX_PATH];  // the archive name PhysicsFS knows it by
};

struct ar_file_t {
  int kind;  // 2
  // Errors of reads, writes and seeks are recorded through this pointer, so a file must be closed
  // before ar_umount frees its mount.
  ar_mnt_t *m;
  PHYSFS_File *file;
};

const char *last_error() { return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()); }

// Call it straight after the failing PhysicsFS call: fetching the last error code also clears it.
void *set_err(ar_mnt_t *m) {
  VERROR_SET(m->err, VERR_GENERAL_FAILURE, "%s", last_error());
  return nullptr;
}

int ar_init() {
  if (!PHYSFS_init(nullptr)) {
    PL_LOG(LOG_LV_ERR, VFS_TAG, "error: %s", last_error());
    return -1;
  }
  return 0;
}

int ar_exit() {
  PHYSFS_deinit();
  std::lock_guard<std::mutex> g(g_share_lock);
  delete g_shared;
  g_shared = nullptr;
  return 0;
}

// Compares the end of the path with each extension PhysicsFS supports, ignoring case. For "a.zip",
// n is 5 and e is 3, so path[1] must be the dot and "zip" must follow. Requiring n > e keeps that
// index from falling below zero.
bool ends_with_type(const char *path) {
  size_t n = strlen(path);
  for (const PHYSFS_ArchiveInfo **t = PHYSFS_supportedArchiveTypes(); t && *t; t++) {
    size_t e = strlen((*t)->extension);
    if (n > e && path[n - e - 1] == '.' && qx_ascii::icmp(path + n - e, (*t)->extension) == 0) return true;
  }
  return false;
}

// Returns 0 to claim the URL, either for a known archive extension or for an explicit
// mount_fs=physfs in the query, which lets an archive with an unusual name be mounted.
int ar_probe(const char *url) {
  char path[URL_PART_SIZE];
  if (url_get_path(url, path) == 0 && path[0] && ends_with_type(path)) return 0;
  char fs[256];
  url_get_query(url, "mount_fs", "", fs, sizeof fs);
  return strcmp(fs, "physfs") == 0 ? 0 : -1;
}

void *ar_mount(const char *url, int, verror_t *err, vfs_mount_t *) {
  char point[32];
  url_t u;
  char store[URL_STORE_SIZE];
  if (url_parser(&u, store, url) != 0) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "url [%s] invalid", url);
    return nullptr;
  }
  auto *m = static_cast<ar_mnt_t *>(os_malloc0(sizeof(ar_mnt_t)));
  if (m == nullptr) {
    VERROR_SET(err, VERR_NO_MEMORY, "%s", "");
    return nullptr;
  }
  m->kind = 1;
  m->err = err;
  // Held from the lookup to the insertion, so two threads mounting the same archive can't both
  // miss the entry and register it twice.
  std::lock_guard<std::mutex> g(g_share_lock);
  if (g_shared == nullptr) g_shared = new std::map<std::string, shared_t>;
  int n = g_mount_counter;
  snprintf(point, sizeof point, "/%d", n);
  int ok;
  if (strcmp(u.protocol, "mem") != 0) {
    snprintf(m->name, sizeof m->name, "%s", u.path);
    auto it = g_shared->find(m->name);
    // Already mounted: take a reference and reuse its number without calling PhysicsFS. If "x.zip"
    // got 0, a second mount of it also gets 0 with refs at 2, and the next new archive gets 1.
    if (it != g_shared->end()) {
      it->second.refs++;
      m->number = it->second.number;
      return m;
    }
    ok = PHYSFS_mount(m->name, point, 1);
  } else {
    void *addr;
    size_t size;
    if (url_mem_parse(url, &addr, &size) != 0) {
      VERROR_SET(err, VERR_INVALID_PARAMETER, "url [%s] invalid", url);
      os_free(m);
      return nullptr;
    }
    char type[256];
    url_get_query(url, "ftype", "zip", type, sizeof type);
    // The counter makes the name distinct among memory images, and the type serves as the
    // extension by which PhysicsFS picks an archiver first. With n = 5 and no ftype, the name is
    // "5.zip".
    snprintf(m->name, sizeof m->name, "%d.%s", n, type);
    // A stream of our own: the library's memory mount never frees its stream.
    m->mem_io = mem_io_new(addr, size);
    ok = m->mem_io && PHYSFS_mountIo(m->mem_io, m->name, point, 1);
  }
  // On failure nothing was entered in the map and the counter has not moved, so the next attempt
  // reuses the number. The stream is null for file archives, which mem_io_free accepts.
  if (!ok) {
    VERROR_SET(err, VERR_GENERAL_FAILURE, "%s", m->mem_io ? last_error() : "out of memory");
    mem_io_free(m->mem_io);
    os_free(m);
    return nullptr;
  }
  m->number = n;
  (*g_shared)[m->name] = shared_t{n, 1};
  g_mount_counter++;
  return m;
}

// Drops one reference and unmounts the archive from PhysicsFS when none is left. The handle itself
// is freed and 0 returned whether or not PhysicsFS agrees to the unmount.
int ar_umount(void *h) {
  auto *m = static_cast<ar_mnt_t *>(h);
  std::lock_guard<std::mutex> g(g_share_lock);
  // Starts true so that a handle without a map entry still reaches the unmount.
  bool last = true;
  if (g_shared) {
    auto it = g_shared->find(m->name);
    if (it != g_shared->end()) {
      last = --it->second.refs == 0;
      if (last) g_shared->erase(it);
    }
  }
  if (last) {
    if (PHYSFS_unmount(m->name))
      mem_io_free(m->mem_io);
    else  // still in use: the stream must outlive it
      PL_LOG(LOG_LV_ERR, VFS_TAG, "unmount2 [%s] error: %s", m->name, last_error());
  }
  os_free(m);
  return 0;
}

int ar_query(void *, int *out) {
  if (out) *out = 0;
  return 0;
}

// Builds the PhysicsFS path from the mount's number and the URL's path: number 3 and "a/b.txt"
// give "/3/a/b.txt". The open flags are ignored, and every handle is opened for reading.
void *ar_open(void *h, const char *path, uint32_t, vfs_handle_t *) {
  auto *m = static_cast<ar_mnt_t *>(h);
  char inner[URL_PART_SIZE], full[URL_PART_SIZE + 32];
  if (url_get_path(path, inner) != 0) inner[0] = 0;
  // snprintf returns the length the whole path needs, so this also catches a path that would pass
  // the limit.
  if (snprintf(full, sizeof full, "/%d/%s", m->number, inner) >= PL_MAX_PATH) {
    VERROR_SET(m->err, VERR_GENERAL_FAILURE, "%s", "path too long");
    errno = ENAMETOOLONG;
    return nullptr;
  }
  path_fix_dos(full);
  PHYSFS_File *pf = PHYSFS_openRead(full);
  if (pf == nullptr) {
    // Fetched once and kept, because the fetch clears it; both the message and the errno below
    // depend on it.
    PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
    VERROR_SET(m->err, VERR_GENERAL_FAILURE, "%s", PHYSFS_getErrorByCode(code));
    // Callers that report errno see why the open failed.
    errno = code == PHYSFS_ERR_NOT_FOUND ? ENOENT : EIO;
    return nullptr;
  }
  auto *f = static_cast<ar_file_t *>(os_malloc0(sizeof(ar_file_t)));
  if (f == nullptr) {
    // Without this close the PhysicsFS handle would leak, and an open file would block the later
    // unmount.
    PHYSFS_close(pf);
    return nullptr;
  }
  f->kind = 2;
  f->m = m;
  f->file = pf;
  return f;
}

int ar_close(void *h) {
  auto *f = static_cast<ar_file_t *>(h);
  PHYSFS_close(f->file);
  os_free(f);
  return 0;
}

ssize_t ar_read(void *h, void *buf, size_t len, int64_t off) {
  auto *f = static_cast<ar_file_t *>(h);
  // An offset of -1 reads on from the current position. Any other offset moves the handle first,
  // so a positional read also changes where the next sequential one starts.
  if (off != -1 && (off < 0 || !PHYSFS_seek(f->file, (PHYSFS_uint64)off))) {
    set_err(f->m);
    return -1;
  }
  PHYSFS_sint64 n = PHYSFS_readBytes(f->file, buf, len);
  if (n < 0) set_err(f->m);
  return n < 0 ? -1 : (ssize_t)n;
}

// Handles come from ar_open, which opens for reading only, so PhysicsFS refuses the write and the
// refusal is recorded as the mount's error.
ssize_t ar_write(void *h, const void *buf, size_t len, int64_t off) {
  auto *f = static_cast<ar_file_t *>(h);
  if (off != -1 && (off < 0 || !PHYSFS_seek(f->file, (PHYSFS_uint64)off))) {
    set_err(f->m);
    return -1;
  }
  PHYSFS_sint64 n = PHYSFS_writeBytes(f->file, buf, len);
  if (n < 0) set_err(f->m);
  return n < 0 ? -1 : (ssize_t)n;
}

// Every origin works: the current position comes from PhysicsFS's tell and
// the end from the member's length, so a stream can always tell its place.
int64_t ar_lseek(void *h, int64_t off, int whence) {
  auto *f = static_cast<ar_file_t *>(h);
  // Origin 0 keeps this base. For a member of 100 bytes, whence 2 with off -10 gives 100 - 10 =
  // 90.
  int64_t base = 0;
  if (whence == 1)
    base = PHYSFS_tell(f->file);
  else if (whence == 2)
    base = PHYSFS_fileLength(f->file);
  else if (whence != 0) {
    VERROR_SET(f->m->err, VERR_GENERAL_FAILURE, "%s", "invalid whence");
    return -1;
  }
  // Tell and length report failure as -1, which must not be mixed into the sum below.
  if (base < 0) {
    set_err(f->m);
    return -1;
  }
  int64_t pos = base + off;
  if (pos < 0) {
    VERROR_SET(f->m->err, VERR_GENERAL_FAILURE, "%s", "seek before the start");
    return -1;
  }
  if (!PHYSFS_seek(f->file, (PHYSFS_uint64)pos)) {
    set_err(f->m);
    return -1;
  }
  return pos;
}

int ar_fstat(void *h, os_stat_t *) {
  VERROR_SET(static_cast<ar_file_t *>(h)->m->err, VERR_NOT_SUPPORTED, "%s", "");
  return -1;
}

void *ar_opendir(void *h, const char *, const char *, vfs_handle_t *) {
  VERROR_SET(static_cast<ar_mnt_t *>(h)->err, VERR_NOT_SUPPORTED, "%s", "");
  return nullptr;
}

os_dirent_t *ar_readdir(void *) { return nullptr; }
int ar_closedir(void *) { return -1; }

// Answers only the file-system kind; other commands get -1 with no error recorded. The result is
// written as a plain int, which matches the record vfs_get_fs_type passes.
int ar_ioctl(void *, int cmd, void *arg, int) {
  if (cmd != VFS_CMD_FS_TYPE || arg == nullptr) return -1;
  *static_cast<int *>(arg) = VFS_FS_ARCHIVE;
  return 0;
}

// The entries are positional and must keep the field order of vfs_drv_t. A null marks an operation
// this driver leaves out.
const vfs_drv_t kArchiveDrv = {
    VFS_DRV_PHYSFS, "physfs",  ar_init,  ar_exit,    ar_probe,   ar_mount, ar_umount, nullptr,  ar_query,
    ar_open,        nullptr,   nullptr,  ar_close,   ar_read,    ar_write, nullptr,   ar_lseek, ar_fstat,
    nullptr,        nullptr,   nullptr,  ar_opendir, ar_readdir, nullptr,  nullptr,   ar_closedir, ar_ioctl,
};

}  // namespace

const vfs_drv_t *vfs_drv_physfs() { return &kArchiveDrv; }
