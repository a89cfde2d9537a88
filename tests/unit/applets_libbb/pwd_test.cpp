// The user and group reader over test files: blank trimming, bad records,
// exact number matching, member lists, fatal forms, group lists and the
// strict conversions.
#include <cerrno>
#include <fcntl.h>
#include <string>

#include "applets/libbb/bb_num.h"
#include "applets/libbb/bb_pwd.h"
#include "applets/libbb/bb_pwd_int.h"
#include "applets/libbb/bb_str.h"
#include "bb_fixture.h"
#include "tmpdir.h"

namespace {

// Gives each test its own passwd and group file and points the reader at them. The tests then look
// records up inside an applet run, through InRun, and some rewrite the files or switch the paths
// between runs to show what the reader keeps and what it reads anew.
class PwdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The records are picked for their edges: toor comes before root with uid text 00, alice has
    // blanks around her fields, short has too few fields, and bob has an empty comment and shell.
    // The comment line and the empty line are skipped without a message.
    pw = dir.Write("passwd",
                               "# a comment\n"
                               "\n"
                               "toor:x:00:0:not root:/:/bin/false\n"
                               "root:x:0:0:root:/root:/bin/sh\n"
                               " alice : x : 1000 : 100 : Alice A : /home/alice : /bin/bash \n"
                               "short:x:1:1:only six\n"
                               "bob:x:1001:1001::/home/bob:\n");
    // devs holds an empty member and blanks around names, and bobs has no members.
    gr = dir.Write("group",
                               "wheel:x:0:root\n"
                               "users:x:100:alice,bob\n"
                               "devs:x:200:a,,alice , b\n"
                               "bobs:x:1001:\n");
    bb_pwd_set_files(pw.c_str(), gr.c_str());
  }
  // Runs before the fixture's strings are destroyed, so the reader is off their text before it
  // goes away.
  void TearDown() override { bb_pwd_set_files(nullptr, nullptr); }
  TmpDir dir;
  std::string pw, gr;  // the reader keeps the paths
};

// Supplies the run that the lookups work in, and the name "ls" that prefixes their messages. f
// returns void, as the ASSERT macros require; a failed ASSERT leaves f alone and the run still
// ends normally.
void InRun(std::function<void()> f) {
  RunApplet("ls", {}, [&](int, char **) {
    f();
    return 0;
  });
}

TEST_F(PwdTest, LookupsTrimBlanks) {
  FdCapture err(2);
  InRun([] {
    struct passwd *p = bb_getpwnam("alice");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pw_name, "alice");
    EXPECT_EQ(p->pw_uid, 1000u);
    EXPECT_EQ(p->pw_gid, 100u);
    EXPECT_STREQ(p->pw_gecos, "Alice A");
    EXPECT_STREQ(p->pw_dir, "/home/alice");
    EXPECT_STREQ(p->pw_shell, "/bin/bash");
    // A name that is not there takes the search through the whole file, past the short record,
    // which guarantees the message checked after the run.
    EXPECT_EQ(bb_getpwnam("nobody-here"), nullptr);
  });
  EXPECT_NE(err.Text().find(": bad record"), std::string::npos);
}

TEST_F(PwdTest, BadRecordNamesTheFile) {
  FdCapture err(2);
  // The record is dropped although its name matches: the caller gets null, and the file is named
  // once for the one bad line.
  InRun([] { EXPECT_EQ(bb_getpwnam("short"), nullptr); });
  EXPECT_EQ(err.Text(), "ls: " + (dir / "passwd") + ": bad record\n");
}

TEST_F(PwdTest, UidMatchesTextExactly) {
  FdCapture err(2);
  InRun([] {
    // The uid is compared as text, "0" against the field, so toor's 00 does not match although
    // that line comes first.
    struct passwd *p = bb_getpwuid(0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pw_name, "root");  // not toor, whose field is 00
  });
}

TEST_F(PwdTest, GroupMembers) {
  InRun([] {
    struct group *g = bb_getgrnam("devs");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->gr_gid, 200u);
    std::vector<std::string> m;
    for (char **p = g->gr_mem; *p; p++) m.emplace_back(*p);
    // "a,,alice , b" yields three names: the empty one is dropped and the blanks are trimmed.
    EXPECT_EQ(m, (std::vector<std::string>{"a", "alice", "b"}));
    struct group *e = bb_getgrgid(1001);
    ASSERT_NE(e, nullptr);
    // An empty member list is an array holding just the closing null, so callers may loop over
    // gr_mem without testing the pointer first.
    EXPECT_EQ(e->gr_mem[0], nullptr);
  });
}

TEST_F(PwdTest, ResultsPerDatabase) {
  FdCapture err(2);
  InRun([] {
    struct passwd *a = bb_getpwnam("alice");
    struct group *g = bb_getgrnam("users");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(g, nullptr);
    // Copied because the next passwd lookup replaces the record that a points to. g stays usable,
    // since the group result is held separately.
    std::string an = a->pw_name;
    struct passwd *b = bb_getpwnam("bob");  // replaces the passwd result only
    EXPECT_STREQ(b->pw_name, "bob");
    EXPECT_STREQ(g->gr_name, "users");
    EXPECT_EQ(an, "alice");
  });
}

TEST_F(PwdTest, NamesAndNumbers) {
  FdCapture err(2);
  InRun([] {
    EXPECT_STREQ(bb_uid2uname_utoa(1000), "alice");
    // An id without a record is given back as its decimal digits, not as null.
    EXPECT_STREQ(bb_uid2uname_utoa(4242), "4242");
    EXPECT_STREQ(bb_gid2group_utoa(100), "users");
    EXPECT_STREQ(bb_gid2group_utoa(7), "7");
    EXPECT_EQ(bb_xuname2uid("bob"), 1001);
    // No record has the name or number 55: digits are taken as the id itself. The function passed
    // in serves for texts that are names, like the next one.
    EXPECT_EQ(bb_get_ug_id("55", bb_xuname2uid), 55u);
    EXPECT_EQ(bb_get_ug_id("alice", bb_xuname2uid), 1000u);
    EXPECT_STREQ(bb_get_cached_username(1000), "alice");
    // The repeated call has to give the same answer from the cache as the first one gave from the
    // file.
    EXPECT_STREQ(bb_get_cached_username(1000), "alice");
    EXPECT_STREQ(bb_get_cached_groupname(9999), "9999");
    // Ten unknown uids in a row, so that an entry wrongly matched or overwritten in the cache
    // shows up as another uid's digits.
    for (unsigned i = 0; i < 10; i++) EXPECT_STREQ(bb_get_cached_username(5000 + i), bb_utoa(5000 + i));
  });
  struct row {
    std::function<void()> f;
    const char *msg;
  } rows[] = {{[] { bb_xgetpwnam("zed"); }, "ls: unknown user zed\n"},
              {[] { bb_xgetgrnam("zed"); }, "ls: unknown group zed\n"},
              {[] { bb_xgetpwuid(4242); }, "ls: unknown uid 4242\n"},
              {[] { bb_xgetgrgid(4242); }, "ls: unknown gid 4242\n"}};
  for (auto &r : rows) {
    FdCapture e(2);
    EXPECT_EQ(RunApplet("ls", {}, [&](int, char **) {
                r.f();
                return 0;
              }),
              1);
    std::string t = e.Text();
    // Just the end is compared, because a passwd search that finds nothing first prints the bad
    // record message for the short line.
    EXPECT_EQ(t.substr(t.size() - strlen(r.msg)), r.msg);
  }
}

TEST_F(PwdTest, GroupLists) {
  InRun([] {
    int n = 0;
    gid_t *l = bb_group_list("alice", 100, &n);
    // The given gid 100 comes first, then devs adds 200. The users group also lists alice, but its
    // 100 is not added twice.
    ASSERT_EQ(n, 2);  // users is her own gid already
    EXPECT_EQ(l[0], 100u);
    EXPECT_EQ(l[1], 200u);
    gid_t buf[1];
    int count = 1;
    // One slot is too few for two groups: the result is -1 and count becomes the size needed, so a
    // caller can allocate and ask again.
    EXPECT_EQ(bb_getgrouplist("alice", 100, buf, &count), -1);
    EXPECT_EQ(count, 2);
    gid_t buf2[4];
    count = 4;
    EXPECT_EQ(bb_getgrouplist("alice", 100, buf2, &count), 2);
  });
  // Without a readable group file the list still holds the caller's own gid, so it is never empty
  // here.
  bb_pwd_set_files(pw.c_str(), "/nonexistent/group");
  InRun([] {
    int n = 0;
    gid_t *l = bb_group_list("alice", 5, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(l[0], 5u);
  });
}

TEST_F(PwdTest, Sequential) {
  FdCapture err(2);
  InRun([] {
    std::vector<std::string> names;
    while (struct passwd *p = bb_getpwent()) names.emplace_back(p->pw_name);
    // The short record is passed over; the stream goes on with bob instead of ending there.
    EXPECT_EQ(names, (std::vector<std::string>{"toor", "root", "alice", "bob"}));
    bb_setpwent();
    // After bb_setpwent the stream starts again at the first record.
    struct passwd *p = bb_getpwent();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pw_name, "toor");
    bb_endpwent();
  });
}

TEST_F(PwdTest, ReentrantForm) {
  FdCapture err(2);
  InRun([] {
    // The record structure is placed in the caller's buffer along with its text, hence the
    // alignment.
    alignas(8) char buf[512];
    struct passwd *r = nullptr;
    EXPECT_EQ(bb_getpwnam_r("bob", buf, sizeof buf, &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->pw_dir, "/home/bob");
    alignas(8) char tiny[16];
    // 16 bytes cannot hold the structure. Besides the ERANGE result, r has to be reset to null, as
    // it still points to the record of the call before.
    EXPECT_EQ(bb_getpwnam_r("bob", tiny, sizeof tiny, &r), ERANGE);
    EXPECT_EQ(r, nullptr);
  });
}

TEST(StrictStrto, Table) {
  struct row {
    const char *text;
    // Wider than the 32-bit result, so that the error value 0xFFFFFFFF compares as a positive
    // number and not as -1.
    long long value;
    int err;
  } rows[] = {
      {"12", 12, 0},        {"12abc", 0xFFFFFFFF, ERANGE}, {"12 ", 12, EINVAL},
      {" 12", 0xFFFFFFFF, ERANGE}, {"", 0xFFFFFFFF, ERANGE}, {"4294967295", 4294967295, 0},
      {"4294967296", 0xFFFFFFFF, ERANGE},
  };
  for (auto &r : rows) {
    // Cleared for each row, because the rows before may have left an error and a success is
    // recognised by errno still being 0.
    errno = 0;
    // What follows the digits decides: a letter, as in "12abc", gives all ones and ERANGE, while
    // another character, as in "12 ", keeps the value 12 and sets EINVAL. Leading blanks and an
    // empty text fail like the letter.
    uint32_t v = bb_strto_ul(r.text, nullptr, 10);
    EXPECT_EQ((long long)v, r.value) << r.text;
    EXPECT_EQ(errno, r.err) << r.text;
  }
  errno = 0;
  EXPECT_EQ(bb_strto_l("-12", nullptr, 10), -12);
  EXPECT_EQ(errno, 0);
  // The blank after the sign makes this an error, so the -1 is the all-ones error value seen as a
  // signed number, not a parsed -1. ERANGE tells the two apart.
  EXPECT_EQ(bb_strto_l("- 1", nullptr, 10), -1);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(bb_strto_l("-2147483649", nullptr, 10), INT32_MIN);  // 32-bit overflow, at the end of the text
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(bb_strto_ull("18446744073709551615", nullptr, 10), UINT64_MAX);
  EXPECT_EQ(errno, 0);
  // The number in front of the colon is still returned, so a caller that expects a separator can
  // accept EINVAL.
  EXPECT_EQ(bb_strto_ll("5:", nullptr, 10), 5);
  EXPECT_EQ(errno, EINVAL);
}

TEST(Getcwd, GrowsAsNeeded) {
  char want[4096];
  ASSERT_NE(getcwd(want, sizeof want), nullptr);
  std::string got;
  RunApplet("t", {}, [&](int, char **) {
    // The result is copied before the run ends, while the text returned inside it is still valid.
    got = bb_xrealloc_getcwd_or_warn(nullptr);
    return 0;
  });
  EXPECT_EQ(got, want);
}

}  // namespace

namespace {

// Every lookup reads the files again, and nothing of one run (results, the
// name cache, an open sequential stream) survives into the next.
TEST_F(PwdTest, EachRunReadsTheFilesAgain) {
  FdCapture err(2);
  InRun([] {
    EXPECT_STREQ(bb_get_cached_username(1001), "bob");
    ASSERT_NE(bb_getpwent(), nullptr);  // the stream stays open to the run's end
  });
  // Uid 1001 now belongs to robert and bob has uid 7, so a cached name or an old stream would give
  // a wrong answer in the next run.
  dir.Write("passwd", "robert:x:1001:1001::/home/bob:\nbob:x:7:7::/:\n");
  InRun([] {
    EXPECT_STREQ(bb_get_cached_username(1001), "robert");
    struct passwd *p = bb_getpwent();
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->pw_name, "robert");  // from the start: the earlier stream was closed with the run
    EXPECT_EQ(bb_getpwnam("bob")->pw_uid, 7u);
  });
  dir.Write("passwd", "bob:x:8:8::/:\n");
  InRun([] { EXPECT_EQ(bb_getpwnam("bob")->pw_uid, 8u); });  // and each lookup within a run
}

TEST_F(PwdTest, SequentialStreamIsCloseOnExecAndClosedAtTheEnd) {
  FdCapture err(2);
  // Counts the open descriptors above the standard three whose link in /proc/self/fd is the passwd
  // path. The link holds the resolved path, so the count relies on the temporary directory being
  // reached without symbolic links.
  auto open_on_fixture = [this] {
    int n = 0;
    for (int fd = 3; fd < 256; fd++) {
      char link[64], target[512];
      snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
      // readlink does not terminate its result, so one byte is held back for the null stored
      // below. A number that is not open gives -1 and is skipped.
      ssize_t len = readlink(link, target, sizeof target - 1);
      if (len <= 0) continue;
      target[len] = '\0';
      if (pw == target) {
        // Without this flag a program started by an applet would inherit the open passwd file.
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        n++;
      }
    }
    return n;
  };
  InRun([&] {
    ASSERT_NE(bb_getpwent(), nullptr);
    EXPECT_EQ(open_on_fixture(), 1);
    bb_endpwent();
    EXPECT_EQ(open_on_fixture(), 0);
    // Opened again and deliberately left open, so that the check after the run shows that the
    // run's end closes it.
    ASSERT_NE(bb_getpwent(), nullptr);
  });
  EXPECT_EQ(open_on_fixture(), 0);
}

TEST_F(PwdTest, MissingFilesHoldNoRecords) {
  bb_pwd_set_files("/nonexistent/passwd", "/nonexistent/group");
  FdCapture err(2);
  InRun([] {
    EXPECT_EQ(bb_getpwnam("root"), nullptr);
    EXPECT_EQ(bb_getpwuid(0), nullptr);
    EXPECT_EQ(bb_getgrnam("wheel"), nullptr);
    EXPECT_EQ(bb_getgrgid(0), nullptr);
    EXPECT_EQ(bb_getpwent(), nullptr);
    EXPECT_STREQ(bb_uid2uname_utoa(0), "0");
    alignas(8) char buf[256];
    // Starts as a non-null pointer, so the null check below proves that the call stored null
    // itself.
    struct passwd *r = reinterpret_cast<struct passwd *>(buf);
    // A record that is not found is no error in the reentrant form: the result is 0 and r is null.
    EXPECT_EQ(bb_getpwnam_r("root", buf, sizeof buf, &r), 0);
    EXPECT_EQ(r, nullptr);
  });
  EXPECT_EQ(err.Text(), "");
}

TEST_F(PwdTest, MalformedLinesAreReportedAndSkipped) {
  dir.Write("passwd",
            "seven:x:1:1:a:b:c\n"
            "eight:x:1:1:a:b:c:d\n"
            "six:x:1:1:a:b\n"
            "huge:x:4294967296:0::/:/bin/sh\n"  // beyond 32 bits: all ones, never uid 0
            "word:x:12abc:0::/:/bin/sh\n"
            "badgid:x:5:99999999999::/:/bin/sh\n"  // the last number fails: no record
            "#comment:with:too:few\n"
            "\n"
            "last:x:2:2:::\n");
  // ok is the one record with four fields, standing between one with three and one with five.
  dir.Write("group", "three:x:1\nok:x:5:a\nfive:x:1:a:b\n");
  FdCapture err(2);
  InRun([] {
    std::vector<std::string> names;
    while (struct passwd *p = bb_getpwent()) names.emplace_back(p->pw_name);
    // badgid is missing although its field count is right; huge and word stay, with all ones as
    // their uid.
    EXPECT_EQ(names, (std::vector<std::string>{"seven", "huge", "word", "last"}));
    EXPECT_EQ(bb_getpwnam("huge")->pw_uid, 0xFFFFFFFFu);
    EXPECT_EQ(bb_getpwnam("word")->pw_uid, 0xFFFFFFFFu);
    EXPECT_EQ(bb_getpwnam("badgid"), nullptr);
    // No line has uid 0, so this fails if a number that cannot be converted were ever taken as 0,
    // which would turn a broken line into root.
    EXPECT_EQ(bb_getpwuid(0), nullptr);
    // The search stops at ok, so three is reported and five, which comes after it, is not.
    struct group *g = bb_getgrgid(5);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->gr_name, "ok");
  });
  // eight and six at each of the five passes over the passwd file, three once.
  std::string want;
  // The passes are the bb_getpwent loop and the four passwd lookups, with two bad lines in each.
  // badgid adds no message of its own.
  for (int i = 0; i < 10; i++) want += "ls: " + pw + ": bad record\n";
  want += "ls: " + gr + ": bad record\n";
  EXPECT_EQ(err.Text(), want);
}

TEST_F(PwdTest, ReentrantFormNeedsRoomForRecordAndText) {
  FdCapture err(2);
  InRun([] {
    // The smallest buffer that holds bob's record, then one byte less.
    const char line[] = "bob:x:1001:1001::/home/bob:";
    alignas(alignof(struct passwd)) char buf[512];
    struct passwd *r = nullptr;
    // sizeof line counts the closing null, so the text takes 27 + 1 = 28 bytes on top of the
    // structure.
    size_t need = sizeof(struct passwd) + sizeof line;
    ASSERT_EQ(bb_getpwnam_r("bob", buf, need, &r), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->pw_name, "bob");
    EXPECT_EQ(r->pw_uid, 1001u);
    // An empty field is an empty string, not a null pointer.
    EXPECT_STREQ(r->pw_shell, "");
    EXPECT_EQ(bb_getpwnam_r("bob", buf, need - 1, &r), ERANGE);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(bb_getpwnam_r("nobody-here", buf, sizeof buf, &r), 0);
    EXPECT_EQ(r, nullptr);
    // The caller's record is its own: a later lookup leaves it alone.
    ASSERT_EQ(bb_getpwnam_r("bob", buf, sizeof buf, &r), 0);
    bb_getpwnam("alice");
    EXPECT_STREQ(r->pw_name, "bob");
  });
}

// Formatted texts live in a ring of four: the last four stay valid together.
TEST(TextRing, FourTextsStayValid) {
  RunApplet("du", {}, [](int, char **) {
    const char *t[6];
    // Texts 4 and 5 reuse the slots of 0 and 1, so the checks start at t[2]. Unit 1 keeps the
    // plain digits.
    for (int i = 0; i < 6; i++) t[i] = bb_human_size(1000 + i, 1, 1);
    EXPECT_STREQ(t[2], "1002");
    EXPECT_STREQ(t[3], "1003");
    EXPECT_STREQ(t[4], "1004");
    EXPECT_STREQ(t[5], "1005");
    return 0;
  });
}

}  // namespace
