// Process helpers: the root test, device descriptions from the kernel's
// device attributes, keyed values of a command's output, record locks,
// user and group ids, command lines from vectors and memory facts.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_proc.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_cmdline.h"
#include "libpal/string/str_size.h"
#include "libpal/string/str_tools.h"
#include "liblog/log2.h"

// Answers questions about the system and wraps a few calls, turning failures into plain results
// such as -1, 0 or an empty text. os_dev_info relies on read_attr giving an empty string for a
// missing file, which lets it go on to the parent disk. get_popen_val collects a child's whole
// output and closes the child before it looks at the lines. Locking and unlocking share set_lock,
// which repeats interrupted calls. The root test goes by the effective user id, so it follows a
// temporary change of privileges.
bool os_is_root() { return geteuid() == 0; }

// The first line of a small attribute file, trailing blanks removed.
static std::string read_attr(const std::string &path) {
  FILE *fp = fopen(path.c_str(), "re");
  if (fp == nullptr) return {};
  char line[256] = "";
  if (fgets(line, sizeof line, fp) == nullptr) line[0] = 0;
  fclose(fp);
  std::string s = line;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t lead = s.find_first_not_of(" \t");
  return lead == std::string::npos ? std::string() : s.substr(lead);
}

int os_dev_info(void *ignored, char *out, size_t size, const char *device) {
  (void)ignored;
  if (out == nullptr || size == 0) return 0;
  out[0] = 0;
  if (device == nullptr) return 0;
  if (strcmp(device, "/dev/mem") == 0 || strcmp(device, "/dev/pmem") == 0 || strcmp(device, "/dev/ram") == 0) {
    str_safecopy2(out, size, "PhysicalMemory");
    return 0;
  }
  const char *name = strncmp(device, "/dev/", 5) == 0 ? device + 5 : device;
  // The name becomes part of a path, so one that could lead out of the block device directory
  // leaves out empty.
  if (*name == 0 || strchr(name, '/') || strstr(name, "..")) return 0;
  // A partition has no device attributes of its own: its disk's are one up.
  std::string base = "/sys/class/block/" + std::string(name);
  std::string model = read_attr(base + "/device/model");
  std::string serial = read_attr(base + "/device/serial");
  if (model.empty() && serial.empty()) {
    // The entries are symbolic links, and ".." is taken from the link's target: for sda1 that lies
    // inside the directory of sda, so this reads sda's attributes.
    model = read_attr(base + "/../device/model");
    serial = read_attr(base + "/../device/serial");
  }
  if (serial.size() > 63) serial.resize(63);
  str_safecopy2(out, size, model.c_str());
  // A serial without a model gives a text that starts with the bar, such as "|S123".
  if (!serial.empty()) strcat_printf2(out, size, "|%s", serial.c_str());
  return 0;
}

char *get_popen_val(const char *cmd, const char *key, char *out, size_t size) {
  if (out == nullptr || size == 0 || key == nullptr) return nullptr;
  out[0] = 0;
  os_popen_t *p = os_popen(cmd, "r");
  if (p == nullptr) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "os_popen error: ");
    return nullptr;
  }
  char *text = nullptr;
  // The error text is not wanted, but its pipe is drained all the same, so a child with much to
  // say there cannot stall.
  os_popen_get_out_err(p, &text, nullptr, nullptr, nullptr);
  os_pclose(p);
  std::string want = key;
  str_trim(want.data());
  // Trimming works on the characters only; this brings the string's size back in line with them.
  want.resize(strlen(want.c_str()));
  for (char *line = text; line && *line;) {
    char *end = strchr(line, '\n');
    if (end) *end = 0;
    if (char *hash = strchr(line, '#')) {
      *hash = 0;
      // The first '#' splits the line and the first match wins: with key "size", the line " 42 #
      // size" puts "42" into out.
      if (strcmp(str_trim(hash + 1), want.c_str()) == 0) {
        str_safecopy2(out, size, str_trim(line));
        break;
      }
    }
    line = end ? end + 1 : nullptr;
  }
  os_free(text);
  return out;
}

FILE *os_fopen(const char *path, const char *mode) { return path && mode ? fopen(path, mode) : nullptr; }

static int set_lock(int fd, int cmd, short type, int64_t offset, int64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = (off_t)offset;
  // A length of 0 reaches to the end of the file, however far it grows.
  fl.l_len = (off_t)length;
  for (;;) {
    if (fcntl(fd, cmd, &fl) == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int os_file_lock_range(int fd, uint32_t flags, int64_t offset, int64_t length) {
  // Flags 0x11 ask for a read lock without waiting, and 0 for a write lock that waits.
  short type = (flags & 0xf) == 1 ? F_RDLCK : F_WRLCK;
  return set_lock(fd, (flags & 0x10) ? F_SETLK : F_SETLKW, type, offset, length);
}

int os_file_unlock_range(int fd, uint32_t ignored, int64_t offset, int64_t length) {
  (void)ignored;
  return set_lock(fd, F_SETLKW, F_UNLCK, offset, length);
}

int os_get_uid(const char *user) {
  if (user == nullptr) return -1;
  std::vector<char> buf(16384);
  struct passwd pw, *res = nullptr;
  // An unknown user is no error for getpwnam_r: it returns 0 and leaves res null, so both must be
  // tested.
  if (getpwnam_r(user, &pw, buf.data(), buf.size(), &res) != 0 || res == nullptr) return -1;
  return (int)pw.pw_uid;
}

int os_get_admin_gid() {
  std::vector<char> buf(16384);
  struct group gr, *res = nullptr;
  if (getgrnam_r("admin", &gr, buf.data(), buf.size(), &res) != 0 || res == nullptr) return -1;
  return (int)gr.gr_gid;
}

int os_argv_to_cmdline(int argc, char *const argv[], char *buf, size_t size) {
  char line[4096];
  if (buf == nullptr || size == 0) return -1;
  buf[0] = 0;
  // The line is built aside first, so when it exceeds 4096 bytes buf stays empty, however large it
  // is.
  if (str_argv_to_cmdline(argc, argv, line, sizeof line) < 0) return -1;
  if (str_safecopy(buf, size, line) != 0) return -1;
  return (int)strlen(buf);
}

uint64_t os_phys_mem() {
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it cannot tell, which must not enter the product; the factors are
  // widened first so that it is computed in 64 bits.
  return pages > 0 && page > 0 ? (uint64_t)pages * (uint64_t)page : 0;
}

const char *os_mem_info_str() {
  // One buffer serves all callers: the next call writes over the text, so whoever needs it longer
  // must copy it.
  static char text[64];
  char size[32];
  str_size_fmt(os_phys_mem(), 0, size, sizeof size);
  long page = sysconf(_SC_PAGESIZE);
  str_sprintf_s2(text, sizeof text, "%s PS=%u", size, (unsigned)(page > 0 ? page : 0));
  return text;
}
