// The user and group reader: lines of "/etc/passwd" and "/etc/group" split
// at ":" with blanks trimmed, built into the system's record layouts inside
// one arena block per database, and the lookups and lists built on them.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "applets/libbb/bb_io.h"
#include "applets/libbb/bb_pwd.h"
#include "applets/libbb/bb_pwd_int.h"
#include "applets/libbb/bb_str.h"
#include "applets/libbb/libbb.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/vfile/qxfile.h"

namespace {

// Serves both databases with one set of helpers, driven by the paths and field layouts in g_desc.
// A lookup opens the file afresh, next_line finds the matching text, and build turns it into a
// record whose strings point into the same block. store keeps that block as its database's latest
// result, so a returned record or name lasts until the next one is stored there or the arena is
// reset. bb_getpwent reads through its own stream in g_db, so lookups do not move its position.
// bb_getpwnam_r builds into the caller's buffer instead.
enum { kPasswd = 0, kGroup = 1 };

struct db_desc {
  const char *file;
  const char *kinds;  // one letter per field: S text not empty, s text, I number, m member list
};
// A letter's position is the field's index in the line, so a user line has seven fields and a
// group line four.
db_desc g_desc[2] = {{"/etc/passwd", "SsIIsss"}, {"/etc/group", "SsIm"}};

// What belongs to the arena: the sequential streams and the last results.
struct db_state {
  qxfile_t *stream = nullptr;
  void *result = nullptr;
};
db_state g_db[2];

// Streams need a real close, while the result pointers are just dropped, as their blocks belong to
// the arena.
void forget_state() {
  for (auto &d : g_db) {
    if (d.stream) qx_fclose(d.stream);
    d = {};
  }
}

db_state &state(int db) {
  // The static initialiser registers the hook once, on the first call. Code that stores into g_db
  // goes through here, so the hook is in place before there is anything to forget.
  static bool hooked = bb_lbuf_on_reset(forget_state) == 0;
  (void)hooked;
  return g_db[db];
}

size_t field_count(int db) { return strlen(g_desc[db].kinds); }

// Splits text at sep in place, trimming blanks around every field; the
// number of fields. ends[i] points at the NUL ending field i.
int tokenize(char *text, char sep, char **fields, int max) {
  int n = 0;
  char *p = text;
  for (;;) {
    char *start = p;
    while (*p && *p != sep) p++;
    // Noted before the separator is overwritten, because afterwards every field would look like
    // the last one.
    bool last = *p == '\0';
    *p = '\0';
    char *s = start, *e = p;
    while (*s == ' ' || *s == '\t') s++;
    while (e > s && (e[-1] == ' ' || e[-1] == '\t')) e--;
    // The trimmed text moves back to the field's start: "root : x" split at ":" gives "root" and
    // "x". p still stands on the old separator, so the next field is not disturbed.
    memmove(start, s, (size_t)(e - s));
    start[e - s] = '\0';
    // Fields past max are counted but not stored, which lets the caller notice a line with too
    // many.
    if (n < max) fields[n] = start;
    n++;
    if (last) break;
    p++;
  }
  return n;
}

// The record of one line, built into out (size bytes), or null: errno
// ERANGE when out is too small, else as the fields left it.
void *build(int db, const char *line, size_t len, char *out, size_t size) {
  // The line must already have the database's field count, as next_line checks, since the loop
  // below reads one entry of f for each letter.
  const char *kinds = g_desc[db].kinds;
  size_t rec = db == kPasswd ? sizeof(struct passwd) : sizeof(struct group);
  size_t commas = 0;
  // Commas anywhere in the line are counted, which can only overestimate the number of members.
  for (size_t i = 0; i < len; i++) commas += line[i] == ',';
  // The block holds the record, then the text, then the member pointers at the next aligned
  // offset. With a 32-byte record and 8-byte pointers, the 9 characters of "a:x:5:b,c" start at 32
  // and the pointers at 48; one comma asks for four of them, so need is 80.
  size_t text_at = rec, ptr_at = (text_at + len + 1 + alignof(char *) - 1) / alignof(char *) * alignof(char *);
  size_t need = db == kGroup ? ptr_at + (commas + 3) * sizeof(char *) : text_at + len + 1;
  if (need > size) {
    errno = ERANGE;
    return nullptr;
  }
  memset(out, 0, rec);
  char *text = out + text_at;
  memcpy(text, line, len);
  text[len] = '\0';
  char *f[8];
  tokenize(text, ':', f, 8);
  errno = 0;
  auto *pw = reinterpret_cast<struct passwd *>(out);
  auto *gr = reinterpret_cast<struct group *>(out);
  for (size_t i = 0; kinds[i]; i++) {
    char *v = f[i];
    switch (kinds[i]) {
      case 'S':
        if (*v == '\0') errno = EINVAL;
        [[fallthrough]];
      case 's':
        if (db == kPasswd) {
          // Indexed by field number; the two null entries are the numeric fields, which the 'I'
          // case handles.
          char **slots[] = {&pw->pw_name, &pw->pw_passwd, nullptr, nullptr, &pw->pw_gecos, &pw->pw_dir, &pw->pw_shell};
          *slots[i] = v;
        } else {
          char **slots[] = {&gr->gr_name, &gr->gr_passwd};
          *slots[i] = v;
        }
        break;
      case 'I': {
        uint32_t n = bb_strto_ul(v, nullptr, 10);  // resets errno first
        if (db == kPasswd)
          (i == 2 ? (void)(pw->pw_uid = n) : (void)(pw->pw_gid = n));
        else
          gr->gr_gid = n;
        break;
      }
      case 'm': {
        auto **mem = reinterpret_cast<char **>(out + ptr_at);
        char *m[1];
        size_t k = 0;
        char *p = v;
        while (*p) {
          char *comma = strchr(p, ',');
          if (comma) *comma = '\0';
          // With NUL as separator nothing is split, so this only trims the blanks around one
          // member.
          tokenize(p, '\0', m, 1);
          // Empty members are left out: "a, ,b" yields a and b.
          if (*m[0]) mem[k++] = m[0];
          if (!comma) break;
          p = comma + 1;
        }
        // An empty list still gets its terminator, so gr_mem is never null in a built group and
        // bb_group_list can walk it without a test.
        mem[k] = nullptr;
        gr->gr_mem = mem;
        break;
      }
    }
  }
  return errno ? nullptr : out;
}

// Reads lines of stream for one whose field (0 name, 2 number) equals key,
// or the next well-formed line when key is null: its text and length.
bool next_line(int db, qxfile_t *f, const char *key, int field, char **line, size_t *cap, size_t *len) {
  for (ssize_t n; (n = qx_getline(line, cap, f)) > 0;) {
    if ((*line)[n - 1] == '\n') (*line)[--n] = '\0';
    if (n == 0 || (*line)[0] == '#') continue;
    // Splitting writes into the text, so it is done on a copy; the caller gets the line whole for
    // build to split again.
    char *copy = static_cast<char *>(bb_xmemdup(*line, (size_t)n + 1));
    char *fields[8];
    int count = tokenize(copy, ':', fields, 8);
    // Must be worked out before the copy is freed, as the fields point into it. Numbers are
    // compared as text, too.
    bool match = count == (int)field_count(db) && (key == nullptr || strcmp(fields[field], key) == 0);
    bb_free(copy);
    if (count != (int)field_count(db)) {
      bb_error_msg("%s: bad record", g_desc[db].file);
      continue;
    }
    if (match) {
      *len = (size_t)n;
      return true;
    }
  }
  return false;
}

// Keeps the newest result of a database in one arena block.
void *store(int db, const char *line, size_t len) {
  // The spare alignof covers the largest gap build can put before the pointers, so this size
  // always satisfies its check.
  size_t size = (db == kPasswd ? sizeof(struct passwd) : sizeof(struct group)) + len + 1 + 3 * sizeof(char *) +
                alignof(char *);
  for (size_t i = 0; i < len; i++) size += line[i] == ',' ? sizeof(char *) : 0;
  auto *block = static_cast<char *>(bb_xmalloc(size));
  void *r = build(db, line, len, block, size);
  db_state &s = state(db);
  // The old block goes only after the new one is built, and the new one is kept even when build
  // returns null, to be freed by the next call.
  bb_free(s.result);
  s.result = block;
  return r;
}

// Owns the buffer that qx_getline grows, and releases it on each way out of the enclosing scope.
struct heap_line {
  char *p = nullptr;
  size_t cap = 0;
  ~heap_line() { os_free(p); }
};

void *lookup(int db, const char *key, int field) {
  qxfile_t *f = qx_fopen(g_desc[db].file, "rb");
  if (f == nullptr) return nullptr;
  heap_line l;
  size_t len = 0;
  bool found = next_line(db, f, key, field, &l.p, &l.cap, &len);
  qx_fclose(f);
  return found ? store(db, l.p, len) : nullptr;
}

void *lookup_id(int db, unsigned id) {
  char text[16];
  // Ten digits are the most a 32-bit number needs, so 16 bytes are enough.
  snprintf(text, sizeof text, "%u", id);
  return lookup(db, text, 2);
}

template <class T>
T strict(const char *s, char **end, int base, bool is_signed, T (*conv)(const char *, char **, int)) {
  // The first character, after a minus in the signed forms, must be a letter or digit. That
  // refuses empty text, leading blanks and "+5", and also "-5" in the unsigned forms, with ERANGE
  // and -1.
  const char *p = s;
  if (is_signed && *p == '-') p++;
  char *e = const_cast<char *>(s);
  T v;
  if (!isalnum((unsigned char)*p)) {
    errno = ERANGE;
    v = (T)-1;
  } else {
    // The 32-bit converters test errno for 0, so it has to be cleared before they run.
    errno = 0;
    v = conv(s, &e, base);
    if (*e != '\0') {
      // "12x" is refused with ERANGE and -1, whereas "12:" gives 12 with EINVAL and end at the
      // colon, so a caller can accept a number followed by punctuation.
      if (isalnum((unsigned char)*e) || errno == ERANGE) {
        errno = ERANGE;
        v = (T)-1;
      } else {
        errno = EINVAL;
      }
    }
  }
  if (end) *end = e;
  return v;
}

long long ll_conv(const char *s, char **e, int b) { return strtoll(s, e, b); }
unsigned long long ull_conv(const char *s, char **e, int b) { return strtoull(s, e, b); }
// The 32-bit forms: a value outside 32 bits is an overflow, as it was there.
uint32_t ul_conv(const char *s, char **e, int b) {
  // 4294967296 fits the wide type but not 32 bits, so it comes back as UINT32_MAX with ERANGE.
  unsigned long long v = strtoull(s, e, b);
  if (errno == 0 && v > UINT32_MAX) errno = ERANGE;
  return errno == ERANGE ? UINT32_MAX : (uint32_t)v;
}
int32_t l_conv(const char *s, char **e, int b) {
  long long v = strtoll(s, e, b);
  if (errno == 0 && (v > INT32_MAX || v < INT32_MIN)) errno = ERANGE;
  // The sign picks the limit: 3000000000 becomes INT32_MAX, -3000000000 becomes INT32_MIN.
  return errno == ERANGE ? (v < 0 ? INT32_MIN : INT32_MAX) : (int32_t)v;
}

}  // namespace

void bb_pwd_set_files(const char *passwd_path, const char *group_path) {
  // Drops an open sequential stream, so the next bb_getpwent starts on the new file. The paths are
  // kept as pointers and must outlive their use here; null brings back the default.
  forget_state();
  g_desc[kPasswd].file = passwd_path ? passwd_path : "/etc/passwd";
  g_desc[kGroup].file = group_path ? group_path : "/etc/group";
}

unsigned long long bb_strto_ull(const char *s, char **end, int base) { return strict(s, end, base, false, ull_conv); }
long long bb_strto_ll(const char *s, char **end, int base) { return strict(s, end, base, true, ll_conv); }
uint32_t bb_strto_ul(const char *s, char **end, int base) { return strict(s, end, base, false, ul_conv); }
int32_t bb_strto_l(const char *s, char **end, int base) { return strict(s, end, base, true, l_conv); }

struct passwd *bb_getpwnam(const char *name) { return static_cast<struct passwd *>(lookup(kPasswd, name, 0)); }
struct group *bb_getgrnam(const char *name) { return static_cast<struct group *>(lookup(kGroup, name, 0)); }
struct passwd *bb_getpwuid(uid_t uid) { return static_cast<struct passwd *>(lookup_id(kPasswd, uid)); }
struct group *bb_getgrgid(gid_t gid) { return static_cast<struct group *>(lookup_id(kGroup, gid)); }

struct passwd *bb_getpwent() {
  db_state &s = state(kPasswd);
  if (s.stream == nullptr) {
    s.stream = qx_fopen(g_desc[kPasswd].file, "rb");
    if (s.stream == nullptr) return nullptr;
    int fd = qx_fileno(s.stream);
    // Keeps the descriptor from being inherited by programs started while the reading is under
    // way.
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Static, so one line buffer is reused from call to call.
  static heap_line l;
  size_t len = 0;
  // A line whose fields do not convert (a number out of range) is no record;
  // the reading goes on past it rather than ending there.
  while (next_line(kPasswd, s.stream, nullptr, 0, &l.p, &l.cap, &len))
    if (void *r = store(kPasswd, l.p, len)) return static_cast<struct passwd *>(r);
  return nullptr;
}

void bb_setpwent() {
  db_state &s = state(kPasswd);
  // With no stream open there is nothing to do, as the next bb_getpwent starts at the top anyway.
  if (s.stream) qx_rewind(s.stream);
}

void bb_endpwent() {
  db_state &s = state(kPasswd);
  if (s.stream) qx_fclose(s.stream);
  s.stream = nullptr;
}

void bb_endgrent() {
  db_state &s = state(kGroup);
  if (s.stream) qx_fclose(s.stream);
  s.stream = nullptr;
}

int bb_getpwnam_r(const char *name, char *buffer, size_t size, struct passwd **result) {
  *result = nullptr;
  qxfile_t *f = qx_fopen(g_desc[kPasswd].file, "rb");
  if (f == nullptr) return 0;  // a missing file holds no records
  heap_line l;
  size_t len = 0;
  bool found = next_line(kPasswd, f, name, 0, &l.p, &l.cap, &len);
  qx_fclose(f);
  // No such user is not an error: the return is 0 and *result stays null.
  if (!found) return 0;
  // The record must sit aligned at the start of the caller's buffer.
  size_t skew = (alignof(struct passwd) - (uintptr_t)buffer % alignof(struct passwd)) % alignof(struct passwd);
  // With 8-byte alignment, an address 3 past a multiple of 8 gives a skew of 5. Without this test,
  // size - skew could wrap to a huge value.
  if (skew > size) return ERANGE;
  void *r = build(kPasswd, l.p, len, buffer + skew, size - skew);
  if (r == nullptr) return errno;
  *result = static_cast<struct passwd *>(r);
  return 0;
}

struct passwd *bb_xgetpwnam(const char *name) {
  struct passwd *p = bb_getpwnam(name);
  if (p == nullptr) bb_error_msg_and_die("unknown user %s", name);
  return p;
}

struct group *bb_xgetgrnam(const char *name) {
  struct group *g = bb_getgrnam(name);
  if (g == nullptr) bb_error_msg_and_die("unknown group %s", name);
  return g;
}

struct passwd *bb_xgetpwuid(uid_t uid) {
  struct passwd *p = bb_getpwuid(uid);
  if (p == nullptr) bb_error_msg_and_die("unknown uid %u", (unsigned)uid);
  return p;
}

struct group *bb_xgetgrgid(gid_t gid) {
  struct group *g = bb_getgrgid(gid);
  if (g == nullptr) bb_error_msg_and_die("unknown gid %u", (unsigned)gid);
  return g;
}

const char *bb_xuid2uname(uid_t uid) { return bb_xgetpwuid(uid)->pw_name; }
const char *bb_xgid2group(gid_t gid) { return bb_xgetgrgid(gid)->gr_name; }
// This and bb_xgroup2gid have the signature bb_get_ug_id expects for name_to_id.
long bb_xuname2uid(const char *name) { return bb_xgetpwnam(name)->pw_uid; }
long bb_xgroup2gid(const char *name) { return bb_xgetgrnam(name)->gr_gid; }

const char *bb_uid2uname(uid_t uid) {
  struct passwd *p = bb_getpwuid(uid);
  return p ? p->pw_name : nullptr;
}

const char *bb_gid2group(gid_t gid) {
  struct group *g = bb_getgrgid(gid);
  return g ? g->gr_name : nullptr;
}

const char *bb_uid2uname_utoa(uid_t uid) {
  const char *n = bb_uid2uname(uid);
  return n ? n : bb_utoa(uid);
}

const char *bb_gid2group_utoa(gid_t gid) {
  const char *n = bb_gid2group(gid);
  return n ? n : bb_utoa(gid);
}

unsigned long bb_get_ug_id(const char *text, long (*name_to_id)(const char *)) {
  int saved = errno;
  uint32_t v = bb_strto_ul(text, nullptr, 10);
  // Only text that is a number to its end counts: "100" is taken as an id, "100x" is looked up as
  // a name. A name made up of digits alone is therefore never looked up.
  bool number = errno == 0;
  errno = saved;
  return number ? v : (unsigned long)name_to_id(text);
}

gid_t *bb_group_list(const char *user, gid_t gid, int *count) {
  int n = 1, cap = 8;
  auto *list = static_cast<gid_t *>(bb_xmalloc(cap * sizeof(gid_t)));
  // The given gid comes first and is there even when the group file is missing, so the count is at
  // least 1. The caller frees the list.
  list[0] = gid;
  qxfile_t *f = qx_fopen(g_desc[kGroup].file, "rb");
  if (f) {
    heap_line l;
    size_t len = 0;
    while (next_line(kGroup, f, nullptr, 0, &l.p, &l.cap, &len)) {
      auto *g = static_cast<struct group *>(store(kGroup, l.p, len));
      // Skips groups that do not build, and the primary group, which is in the list already.
      if (g == nullptr || g->gr_gid == gid) continue;
      for (char **m = g->gr_mem; *m; m++)
        if (strcmp(*m, user) == 0) {
          if (n == cap) list = static_cast<gid_t *>(bb_xrealloc(list, (cap *= 2) * sizeof(gid_t)));
          list[n++] = g->gr_gid;
          // One entry per line is enough, even if the user is named twice in it.
          break;
        }
    }
    qx_fclose(f);
  }
  *count = n;
  return list;
}

int bb_initgroups(const char *user, gid_t gid) {
  int n;
  gid_t *list = bb_group_list(user, gid, &n);
  int r = setgroups((size_t)n, list);
  // Saved so that freeing the list cannot disturb the error of setgroups.
  int err = errno;
  bb_free(list);
  errno = err;
  return r;
}

int bb_getgrouplist(const char *user, gid_t gid, gid_t *groups, int *count) {
  int n;
  gid_t *list = bb_group_list(user, gid, &n);
  int r = -1;
  // When the array is too small it is left untouched and the result is -1, but *count still tells
  // the size needed.
  if (*count >= n) {
    memcpy(groups, list, (size_t)n * sizeof(gid_t));
    r = n;
  }
  *count = n;
  bb_free(list);
  return r;
}

char *bb_xrealloc_getcwd_or_warn(char *buf) {
  size_t size = 192;
  for (;;) {
    buf = static_cast<char *>(bb_xrealloc(buf, size));
    if (getcwd(buf, size) != nullptr) break;
    // Only ERANGE means the buffer was too small; it then grows from 192 to 256, 320 and so on.
    // Any other error frees the buffer, including one the caller passed in.
    if (errno != ERANGE) {
      bb_free(buf);
      bb_simple_perror_msg("getcwd");
      return nullptr;
    }
    size += 64;
  }
  return buf;  // arena items never shrink; the text is what counts
}
