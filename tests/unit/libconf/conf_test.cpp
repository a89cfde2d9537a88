// The configuration front end: opening by name and from text, the driver
// operations, paths, typed values, presence tests, maps, numbered lists,
// section filters and the whole-file helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conf_test_util.h"
#include "libconf/conf.h"
#include "libpal/string/str_map.h"
#include "libpal/string/str_vector.h"

namespace {

using conftest::ReadFile;
using conftest::TempDirTest;
using conftest::WriteFile;

// Drives the configuration interface and checks its results as plain values. Conf closes its
// handle at scope end, and Items turns a returned string list into a vector and frees it, so a
// test can compare lists in one expression. The ConfFiles tests work on real files in a scratch
// directory, while the Conf tests load their document from a string. Within a test the calls often
// build on each other: a set, rename or delete changes what later lines see. The closing tests use
// helpers that take file names and need no handle.
struct Conf {
  conf_t *c;
  explicit Conf(conf_t *p) : c(p) {}
  ~Conf() { conf_close(c); }
};

// Takes ownership: the items are copied out before the list is freed. A null list becomes
// "<null>", so a missing list and an empty one compare differently.
std::vector<std::string> Items(str_vector_t *v) {
  std::vector<std::string> out;
  if (v == nullptr) return {"<null>"};
  for (uint32_t i = 0; i < v->count; i++) out.emplace_back(v->data[i]);
  str_vector_free(v);
  return out;
}

using Strs = std::vector<std::string>;

class ConfFiles : public TempDirTest {};

TEST_F(ConfFiles, DriverIsChosenByTheFileName) {
  struct {
    const char *name;
    bool ok;
  } rows[] = {{"a.ini", true}, {"A.INI", true}, {"b.qxi", true}, {"c.inf", true}, {"d.Cfg", true},
              {"e.txt", false}, {"f.ini.bak", false}, {"noext", false}};
  // The extension decides, without regard to case, and the last one counts: "f.ini.bak" is refused
  // though its text is good.
  for (auto &r : rows) {
    WriteFile(Path(r.name), "[s]\nk=v\n");
    Conf c(conf_load(Path(r.name).c_str()));
    EXPECT_EQ(c.c != nullptr, r.ok) << r.name;
    if (c.c) {
      EXPECT_STREQ(conf_get(c.c, "s", "k", nullptr), "v");
    }
  }
}

TEST_F(ConfFiles, AbsentFilesFailUnlessCreated) {
  std::string p = Path("new.cfg");
  EXPECT_EQ(conf_load(p.c_str()), nullptr);
  // A plain load must not leave a file behind; the creating form below does, and the new file is
  // empty.
  EXPECT_EQ(Listing(), Strs{});
  Conf c(conf_create_load(p.c_str()));
  ASSERT_NE(c.c, nullptr);
  EXPECT_EQ(ReadFile(p), "");
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // configuration may hold passwords
  EXPECT_EQ(Items(conf_get_secs(c.c)), Strs{});
  // An existing file is opened as it is, not emptied.
  WriteFile(Path("old.ini"), "[s]\nk=v\n");
  Conf o(conf_create_load(Path("old.ini").c_str()));
  ASSERT_NE(o.c, nullptr);
  EXPECT_STREQ(conf_get(o.c, "s", "k", nullptr), "v");
  // No driver takes the name: nothing is created.
  EXPECT_EQ(conf_create_load(Path("x.txt").c_str()), nullptr);
  EXPECT_EQ(access(Path("x.txt").c_str(), F_OK), -1);
}

TEST_F(ConfFiles, LoadsThatFail) {
  LogHook log;
  // A directory, a line that is too long, a ".dat" file without a decoder.
  ASSERT_EQ(mkdir(Path("dir.ini").c_str(), 0755), 0);
  EXPECT_EQ(conf_load(Path("dir.ini").c_str()), nullptr);
  EXPECT_EQ(conf_create_load(Path("dir.ini").c_str()), nullptr);
  WriteFile(Path("long.ini"), "[s]\nk=" + std::string(2000, 'x') + "\n");
  EXPECT_EQ(conf_load(Path("long.ini").c_str()), nullptr);
  WriteFile(Path("coded.dat"), "[s]\nk=v\n");
  EXPECT_EQ(conf_load(Path("coded.dat").c_str()), nullptr);
  EXPECT_EQ(conf_create_load(Path("absent.dat").c_str()), nullptr);
  EXPECT_EQ(access(Path("absent.dat").c_str(), F_OK), -1);
  // An existing file that cannot be read is never created anew (emptied).
  WriteFile(Path("locked.ini"), "[s]\nk=v\n");
  // Mode 0200 lets the owner write but not read, so falling back from a failed load to creating
  // the file would succeed and empty it. File and directory go to the unprivileged user because
  // root would pass the read check.
  chmod(Path("locked.ini").c_str(), 0200);
  conftest::GiveToNobody(dir_);
  conftest::GiveToNobody(Path("locked.ini"));
  std::string locked = Path("locked.ini");
  EXPECT_TRUE(conftest::AsNobody([&] {
    return conf_load(locked.c_str()) == nullptr && conf_create_load(locked.c_str()) == nullptr;
  }));
  chmod(locked.c_str(), 0600);
  EXPECT_EQ(ReadFile(locked), "[s]\nk=v\n");
  // A named pipe is refused before it is opened: opening it would wait for a
  // writer, and a writer could send bytes for ever.
  ASSERT_EQ(mkfifo(Path("pipe.ini").c_str(), 0600), 0);
  EXPECT_EQ(conf_load(Path("pipe.ini").c_str()), nullptr);
  EXPECT_EQ(conf_create_load(Path("pipe.ini").c_str()), nullptr);
}

TEST(Conf, LoadFromText) {
  Conf c(conf_load_str("[net]\nport=80\n", 0));
  ASSERT_NE(c.c, nullptr);
  EXPECT_STREQ(conf_get(c.c, "net", "port", nullptr), "80");
  EXPECT_EQ(conf_load_str("[net]\n", 1), nullptr);  // no driver has that identifier
  EXPECT_EQ(conf_save(c.c), -1);                      // a text has no file to go to
  EXPECT_EQ(conf_load_str(("k=" + std::string(1100, 'v')).c_str(), 0), nullptr);
}

TEST(Conf, PassThroughOperations) {
  Conf c(conf_load_str("[a]\nx=1\ny=2\n[b]\nz=3\n", 0));
  ASSERT_NE(c.c, nullptr);
  EXPECT_EQ(Items(conf_get_secs(c.c)), (Strs{"a", "b"}));
  EXPECT_EQ(Items(conf_get_keys(c.c, "a")), (Strs{"x", "y"}));
  EXPECT_EQ(Items(conf_get_keys(c.c, "none")), Strs{});
  EXPECT_STREQ(conf_get(c.c, "a", "none", "def"), "def");
  // EXPECT_STREQ treats two null pointers as equal, so this checks that a null default comes back
  // as null.
  EXPECT_STREQ(conf_get(c.c, "a", "none", nullptr), nullptr);
  // set creates the section when needed.
  EXPECT_EQ(conf_set(c.c, "new", "k", "v"), 0);
  EXPECT_EQ(Items(conf_get_secs(c.c)), (Strs{"a", "b", "new"}));
  // Deleting twice shows the codes: -1 for a missing key, -2 for a missing section. Renaming a
  // section gives -2 when the source is missing and -1 when the new name is taken. The sections go
  // from a, b, new to a, new and end as c, new.
  EXPECT_EQ(conf_del_key(c.c, "a", "x"), 0);
  EXPECT_EQ(conf_del_key(c.c, "a", "x"), -1);
  EXPECT_EQ(conf_del_sec(c.c, "b"), 0);
  EXPECT_EQ(conf_del_sec(c.c, "b"), -2);
  EXPECT_EQ(conf_rename_sec(c.c, "a", "new"), -1);
  EXPECT_EQ(conf_rename_sec(c.c, "gone", "other"), -2);
  EXPECT_EQ(conf_rename_sec(c.c, "a", "c"), 0);
  EXPECT_STREQ(conf_get(c.c, "c", "y", nullptr), "2");
  {
    LogHook log;
    EXPECT_EQ(conf_rename_key(c.c, "c", "y", "w"), -1);  // not offered: nothing changes
    EXPECT_TRUE(log.Has(4, "conf", "noimpl\n"));
  }
  EXPECT_STREQ(conf_get(c.c, "c", "y", nullptr), "2");
}

TEST(Conf, DumpWritesTheDocumentToTheStandardOutput) {
  qxfile_init();
  Conf c(conf_load_str("# c\n[a]\nx = 1\n", 0));
  ASSERT_NE(c.c, nullptr);
  // Text still buffered from earlier output would otherwise be written into the temporary file
  // after the switch.
  fflush(stdout);
  char path[] = "/tmp/qxconfoutXXXXXX";
  int fd = mkstemp(path);
  // The name goes at once; the open descriptor keeps the file alive until it is closed, so nothing
  // stays in /tmp.
  unlink(path);
  int saved = dup(1);
  dup2(fd, 1);
  conf_dump(c.c);
  // Put back before the checks, so that a failure report goes to the real output.
  dup2(saved, 1);
  close(saved);
  std::string out(64, 0);
  // Descriptor 1 and fd shared one file offset, which the dump moved forward; pread at 0 reads
  // from the start regardless.
  ssize_t n = pread(fd, out.data(), out.size(), 0);
  close(fd);
  out.resize(n > 0 ? (size_t)n : 0);
  EXPECT_EQ(out, "# c\n[a]\nx=1\n");
}

TEST(Conf, SetRefusesEntriesTheFileCannotHold) {
  Conf c(conf_load_str("[s]\n", 0));
  LogHook log;
  struct {
    const char *sec, *key, *val;
  } bad[] = {
      {"s", "k", "line\nbreak"},
      {"s", "k", "cr\rhere"},
      {"s", "k\n[evil]", "v"},
      {"s\n", "k", "v"},
      {"a]b", "k", "v"},
      {"s", "a=b", "v"},
      {"s", "", "v"},
      {"s", "k", "both ' and \" ;"},
  };
  // Written out, such entries would read back as something else: a line break starts a new line,
  // "k\n[evil]" even a new section, "]" ends the section name early and "=" the key. The last
  // value holds both kinds of quotes, so neither can enclose it.
  for (auto &b : bad) EXPECT_EQ(conf_set(c.c, b.sec, b.key, b.val), -1) << b.key << " " << b.val;
  std::string long_val(1100, 'v');
  EXPECT_EQ(conf_set(c.c, "s", "k", long_val.c_str()), -1);
  EXPECT_EQ(Items(conf_get_keys(c.c, "s")), Strs{});
  // The refused calls also named the sections "s\n" and "a]b"; neither may have been created on
  // the way.
  EXPECT_EQ(Items(conf_get_secs(c.c)), Strs{"s"});
  EXPECT_EQ(conf_rename_sec(c.c, "s", "x]y"), -1);
  // The empty section holds keys written before any section.
  EXPECT_EQ(conf_set(c.c, "", "top", "1"), 0);
  EXPECT_STREQ(conf_get(c.c, "", "top", nullptr), "1");
  EXPECT_EQ(Items(conf_get_secs(c.c)), Strs{"s"});
}

TEST(Conf, Paths) {
  Conf c(conf_load_str("[net]\nport=8080\n[a:b]\nc=1\n", 0));
  ASSERT_NE(c.c, nullptr);
  EXPECT_STREQ(conf_get_path(c.c, "net\tport", "def"), "8080");
  EXPECT_STREQ(conf_get_path(c.c, "net:port", "def"), "8080");
  // Without a TAB or a colon there is no section to split off, so reads give the default, and the
  // writes further down return -1.
  EXPECT_STREQ(conf_get_path(c.c, "netport", "def"), "def");
  EXPECT_STREQ(conf_get_path(c.c, "a:b\tc", "def"), "1");  // a TAB wins over a colon
  EXPECT_STREQ(conf_get_path(c.c, "a:b:c", "def"), "def"); // split at the first colon
  EXPECT_STREQ(conf_get_path(c.c, nullptr, "def"), "def");
  std::string long_sec = std::string(9000, 's') + ":k";
  EXPECT_STREQ(conf_get_path(c.c, long_sec.c_str(), "def"), "def");
  EXPECT_EQ(conf_set_path(c.c, "net:host", "h"), 0);
  EXPECT_STREQ(conf_get(c.c, "net", "host", nullptr), "h");
  EXPECT_EQ(conf_set_path(c.c, "nothing", "h"), -1);
  EXPECT_EQ(conf_set_path_int(c.c, "net\tretry", -3), 0);
  EXPECT_STREQ(conf_get(c.c, "net", "retry", nullptr), "-3");
  EXPECT_EQ(conf_set_path_int(c.c, "nothing", 1), -1);
}

TEST(Conf, Integers) {
  Conf c(conf_load_str("[n]\na=42\nb=-7\nmarker=NOT_FOUND\n", 0));
  EXPECT_EQ(conf_get_int(c.c, "n", "a", 5), 42);
  EXPECT_EQ(conf_get_int(c.c, "n", "b", 5), -7);
  EXPECT_EQ(conf_get_int(c.c, "n", "none", 5), 5);
  EXPECT_EQ(conf_get_int(c.c, "n", "marker", 5), 5);  // counts as absent
  EXPECT_EQ(conf_get_path_int(c.c, "n:a", 5), 42);
  EXPECT_EQ(conf_get_path_int(c.c, "na", 5), 5);
  EXPECT_EQ(conf_set_int(c.c, "n", "c", 123), 0);
  EXPECT_STREQ(conf_get(c.c, "n", "c", nullptr), "123");
  EXPECT_EQ(conf_get_int(c.c, "n", "c", 0), 123);
}

TEST(Conf, SizeTexts) {
  Conf c(conf_load_str("[s]\nm=2m\nk=10k\nK=10K\nkb=10kb\nKB=10KB\nhalf=1.5M\nblk=4b\nbad=10x\nneg=-5k\n"
                       "plain=100\nbig=8G\n",
                       0));
  struct {
    const char *path;
    int expect;
  } rows[] = {{"s:m", 2097152}, {"s:k", 10240},  {"s:K", 10240},  {"s:kb", 10000},
              {"s:KB", 10000},  {"s:half", 1572864}, {"s:blk", 2048}, {"s:bad", 0},
              {"s:neg", 0},     {"s:plain", 100},  {"s:big", INT_MAX}, {"s:none", -1}};
  // Plain k and m count in 1024s, so 2m = 2 * 1048576 = 2097152 and 1.5M = 1572864; kb counts in
  // 1000s and b in blocks of 512, 4 * 512 = 2048. 8G does not fit an int and is held at INT_MAX. A
  // bad suffix or a negative size gives 0, while a missing key gives the caller's -1.
  for (auto &r : rows) EXPECT_EQ(conf_get_path_size(c.c, r.path, -1), r.expect) << r.path;
}

TEST(Conf, PresenceAndMaps) {
  Conf c(conf_load_str("[a]\nx=1\ny=\n[empty]\n", 0));
  EXPECT_EQ(conf_has_sec(c.c, "a"), 1);
  EXPECT_EQ(conf_has_sec(c.c, "empty"), 1);
  EXPECT_EQ(conf_has_sec(c.c, "none"), 0);
  EXPECT_EQ(conf_has_key(c.c, "a", "x"), 1);
  EXPECT_EQ(conf_has_key(c.c, "a", "y"), 1);
  EXPECT_EQ(conf_has_key(c.c, "a", "z"), 0);
  EXPECT_EQ(conf_has_key(c.c, "none", "x"), 0);
  str_map_t *m = conf_get_map(c.c, "a");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 2u);
  EXPECT_STREQ(static_cast<const char *>(str_map_get(m, "x")), "1");
  EXPECT_STREQ(static_cast<const char *>(str_map_get(m, "y")), "");
  str_map_free(m);
  // A section without keys and an absent section both give null here; conf_has_sec tells them
  // apart.
  EXPECT_EQ(conf_get_map(c.c, "empty"), nullptr);
  EXPECT_EQ(conf_get_map(c.c, "none"), nullptr);
}

TEST(Conf, SectionFilter) {
  Conf c(conf_load_str("[net1]\n[net2]\n[Net3]\n[disk]\n[a*b]\n", 0));
  // Results follow the document's order. Matching respects case, so "net*" passes over Net3 while
  // "[!n]*" takes it. In the escaped pattern the compiler leaves a\*b, where the star stands for
  // itself and not for a run of characters.
  EXPECT_EQ(Items(conf_get_secs_glob(c.c, "net*")), (Strs{"net1", "net2"}));
  EXPECT_EQ(Items(conf_get_secs_glob(c.c, "net?|disk")), (Strs{"net1", "net2", "disk"}));
  EXPECT_EQ(Items(conf_get_secs_glob(c.c, "[!n]*")), (Strs{"Net3", "disk", "a*b"}));
  EXPECT_EQ(Items(conf_get_secs_glob(c.c, "a\\*b")), Strs{"a*b"});
  EXPECT_EQ(Items(conf_get_secs_glob(c.c, "zzz")), Strs{});
}

TEST(Conf, NumberedLists) {
  // Values of the all-digit keys, in numeric key order, empty and repeated ones dropped.
  Conf c(conf_load_str("[l]\n0=a\n1=\n2=a\nname=x\n[r]\n10=ten\n9=nine\n[none]\n", 0));
  EXPECT_EQ(Items(conf_get_list(c.c, "l")), Strs{"a"});
  // Compared as text, "10" would come before "9"; the order is by number.
  EXPECT_EQ(Items(conf_get_list(c.c, "r")), (Strs{"nine", "ten"}));
  EXPECT_EQ(conf_get_list(c.c, "none"), nullptr);
  EXPECT_EQ(conf_get_list(c.c, "absent"), nullptr);
  EXPECT_EQ(conf_list_add(c.c, "none", "v"), -1);
  EXPECT_EQ(conf_list_del(c.c, "absent", "v"), -1);

  Conf d(conf_load_str("[l]\n0=a\n1=b\n2=c\n", 0));
  EXPECT_EQ(conf_list_add(d.c, "l", "b"), 0);  // already held: nothing changes
  EXPECT_EQ(Items(conf_get_keys(d.c, "l")), (Strs{"0", "1", "2"}));
  EXPECT_EQ(conf_list_add(d.c, "l", "d"), 0);
  EXPECT_STREQ(conf_get(d.c, "l", "3", nullptr), "d");
  // The rest moves down: b, c and d take keys 0, 1 and 2, and key 3 is removed, so the numbering
  // keeps no gap.
  EXPECT_EQ(conf_list_del(d.c, "l", "a"), 0);
  EXPECT_EQ(Items(conf_get_list(d.c, "l")), (Strs{"b", "c", "d"}));
  EXPECT_EQ(conf_has_key(d.c, "l", "3"), 0);
  EXPECT_EQ(conf_list_del(d.c, "l", "zz"), 0);
  EXPECT_EQ(Items(conf_get_list(d.c, "l")), (Strs{"b", "c", "d"}));
  // From a list of three, deleting removes key "2".
  Conf e(conf_load_str("[l]\n0=a\n1=b\n2=c\n", 0));
  EXPECT_EQ(conf_list_del(e.c, "l", "b"), 0);
  EXPECT_EQ(Items(conf_get_keys(e.c, "l")), (Strs{"0", "1"}));
  EXPECT_STREQ(conf_get(e.c, "l", "1", nullptr), "c");
}

TEST(Conf, ListDeleteLeavesNoStaleItems) {
  // Keys 0=a, 1 empty, 2=c: the list is a, c; deleting c must leave only a.
  Conf c(conf_load_str("[l]\n0=a\n1=\n2=c\n07=x\nname=n\n", 0));
  EXPECT_EQ(Items(conf_get_list(c.c, "l")), (Strs{"a", "c", "x"}));
  // Key 07 counts as 7, so x follows c. After the delete the list is stored anew as 0=a and 1=x;
  // keys 2 and 07 go, and "name", not being a number, is untouched.
  EXPECT_EQ(conf_list_del(c.c, "l", "c"), 0);
  EXPECT_EQ(Items(conf_get_list(c.c, "l")), (Strs{"a", "x"}));
  EXPECT_EQ(Items(conf_get_keys(c.c, "l")), (Strs{"0", "1", "name"}));
  EXPECT_EQ(conf_list_clear(c.c, "l"), 0);
  EXPECT_EQ(Items(conf_get_keys(c.c, "l")), Strs{"name"});
  EXPECT_EQ(conf_list_clear(c.c, "absent"), -1);
}

TEST_F(ConfFiles, FileGetters) {
  WriteFile(Path("a.ini"), "[net]\nport=8080\nhost=example.org\n");
  char buf[64];
  EXPECT_STREQ(conf_file_get(Path("a.ini").c_str(), "net:host", "def", buf, sizeof buf), "example.org");
  EXPECT_STREQ(conf_file_get(Path("a.ini").c_str(), "net:none", "def", buf, sizeof buf), "def");
  EXPECT_STREQ(conf_file_get(Path("absent.ini").c_str(), "net:host", "def", buf, sizeof buf), "def");
  // Filled first, so the check below proves that the buffer was emptied. "example.org" needs 12
  // bytes with its terminator and 5 are given: the result is null, not a shortened text.
  char small[5] = "xxxx";
  EXPECT_EQ(conf_file_get(Path("a.ini").c_str(), "net:host", "def", small, sizeof small), nullptr);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(conf_file_get_int(Path("a.ini").c_str(), "net\tport", 1), 8080);
  EXPECT_EQ(conf_file_get_int(Path("a.ini").c_str(), "net\tnone", 1), 1);
  EXPECT_EQ(conf_file_get_int(Path("absent.ini").c_str(), "net\tport", 1), 1);
}

TEST_F(ConfFiles, FileUpdate) {
  WriteFile(Path("t.ini"), "# target\n[a]\nx=1\ny=2\n[b]\nz=3\n");
  WriteFile(Path("s.ini"), "[a]\nx=10\nnew=5\n[c]\nz=30\n");
  EXPECT_EQ(conf_file_update(Path("t.ini").c_str(), Path("s.ini").c_str()), 0);
  // Of the source's keys, x alone is also in the target and takes the new value 10. y and [b]
  // stay, and new=5 and section [c] are not taken over. The mark at the start shows that the file
  // went through a save.
  EXPECT_EQ(ReadFile(Path("t.ini")), "\xEF\xBB\xBF# target\n[a]\nx=10\ny=2\n\n[b]\nz=3\n");
  // Nothing in common: the target is left as it was.
  WriteFile(Path("u.ini"), "[q]\nk=1\n");
  EXPECT_EQ(conf_file_update(Path("u.ini").c_str(), Path("s.ini").c_str()), 0);
  // There is no mark at the start, so no save took place although the call returned 0.
  EXPECT_EQ(ReadFile(Path("u.ini")), "[q]\nk=1\n");
  EXPECT_EQ(conf_file_update(Path("absent.ini").c_str(), Path("s.ini").c_str()), -1);
  EXPECT_EQ(conf_file_update(Path("u.ini").c_str(), Path("absent.ini").c_str()), -1);
  WriteFile(Path("nosec.ini"), "k=1\n");
  // A target with no section at all is an error, unlike one whose sections merely do not match.
  EXPECT_EQ(conf_file_update(Path("nosec.ini").c_str(), Path("s.ini").c_str()), -1);
}

}  // namespace
