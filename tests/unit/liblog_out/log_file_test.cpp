// Tests of the text log file: the line header, open modes, the size cap that
// restarts at a line, recreation after deletion, directories, pruning of old
// files, name expansion, write errors and the pcap receiver hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "libpal/os/posix/os_exe.h"
#include "libpal/vfile/qxfile.h"
#include "liblog/log2.h"
#include "liblog/log_file.h"
#include "liblog/log_pcap.h"

namespace {

// The stream layer as the platform start leaves it.
class StreamsEnv : public testing::Environment {
 public:
  void SetUp() override { qxfile_init(); }
  void TearDown() override { qxfile_exit(); }
};
// Registered during static initialization, before the tests run. The framework takes ownership of
// the object and deletes it.
const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new StreamsEnv);

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Any failure of stat counts as absent, not just a missing name.
bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Gives each test its own directory and a freshly initialized log file, so that names, limits and
// open streams do not carry over between tests.
class LogFile : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qxlogfileXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    log_file_init(&f_);
  }
  void TearDown() override {
    // The file is closed before its directory is deleted, so no stream still refers to a removed
    // file.
    log_file_close(&f_);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir_;
  log_file_t f_;
};

// date time.usec, level name padded to five, pid, "---", [thread], tag, text.
TEST_F(LogFile, LineHeader) {
  std::string path = dir_ + "/a.log";
  ASSERT_EQ(log_file_open(&f_, path.c_str()), 0);
  EXPECT_STREQ(log_file_get_path(&f_), path.c_str());
  EXPECT_GE(log_file_get_fd(&f_), 0);
  // A length of -1 means that the text runs up to its terminating NUL.
  ASSERT_EQ(log_file_write(&f_, LOG_LV_INFO, "pal", "fn(): hello\n", -1), 0);
  ASSERT_EQ(log_file_write(&f_, LOG_LV_ERR, "net", "fn(): oops\n", -1), 0);
  // The file is read while still open, so a written line must have reached it by the time
  // log_file_write returns.
  std::string t = read_file(path);
  std::string pid = std::to_string(getpid());
  std::regex line1("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6} INFO  " + pid +
                   " --- \\[[^\\]]+\\] pal fn\\(\\): hello\n");
  // The leading newline and the final "$" tie this line to the end of the file, directly after an
  // earlier line.
  std::regex line2("\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6} ERROR " + pid +
                   " --- \\[[^\\]]+\\] net fn\\(\\): oops\n$");
  EXPECT_TRUE(std::regex_search(t, line1)) << t;
  EXPECT_TRUE(std::regex_search(t, line2)) << t;
}

TEST_F(LogFile, ModeWriteEmptiesAndAppendKeeps) {
  std::string path = dir_ + "/m.log";
  write_file(path, "old line\n");
  ASSERT_EQ(log_file_open(&f_, path.c_str()), 0);  // default mode "w"
  log_file_close(&f_);
  EXPECT_EQ(read_file(path), "");
  write_file(path, "old line\n");
  // The mode takes effect at the next open, so it is set while the file is closed.
  ASSERT_EQ(log_file_set_mode(&f_, "a"), 0);
  ASSERT_EQ(log_file_open(&f_, path.c_str()), 0);
  log_file_write(&f_, LOG_LV_INFO, "t", "new\n", -1);
  std::string t = read_file(path);
  EXPECT_EQ(t.rfind("old line\n", 0), 0u) << t;
  EXPECT_NE(t.find("new\n"), std::string::npos);
  // Only writing modes are accepted, and only one letter: a read mode and a combination are both
  // refused.
  EXPECT_EQ(log_file_set_mode(&f_, "r"), -1);
  EXPECT_EQ(log_file_set_mode(&f_, "aw"), -1);
}

// With a 2048-byte cap, the file keeps about the newest 1024 bytes, starting at a line.
TEST_F(LogFile, SizeCapKeepsTheNewestHalfFromALineStart) {
  std::string path = dir_ + "/cap.log";
  ASSERT_EQ(log_file_set_max_size(&f_, 2048), 0);
  ASSERT_EQ(log_file_open(&f_, path.c_str()), 0);
  std::regex header("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6} INFO ");
  // A line has at least 28 bytes of text and 33 of date, time and level, so 200 lines come to more
  // than 12,000 bytes and pass the 2048-byte cap several times.
  for (int i = 0; i < 200; i++) {
    std::string text = "line " + std::to_string(i) + " " + std::string(20, 'x') + "\n";
    ASSERT_EQ(log_file_write(&f_, LOG_LV_INFO, "t", text.c_str(), -1), 0);
    // The size is checked after each write, since a look at the end alone would miss a file that
    // had grown past the cap in between.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_LT(st.st_size, 2048) << "line " << i;  // never left at or above the cap
  }
  std::string t = read_file(path);
  // Slightly less than half the cap is allowed for, because the line broken by the cut is dropped
  // so that the file starts with a full header.
  EXPECT_GE(t.size(), 900u);
  EXPECT_TRUE(std::regex_search(t, header)) << t.substr(0, 80);
  EXPECT_NE(t.find("line 199 "), std::string::npos);
  EXPECT_EQ(t.back(), '\n');
}

TEST_F(LogFile, SizeCapHasAFloor) {
  // Values below 1024 are raised to it instead of being refused, so 10 becomes 1024 while 5000 is
  // kept as given.
  log_file_set_max_size(&f_, 10);
  EXPECT_EQ(log_file_get_max_size(&f_), 1024);
  log_file_set_max_size(&f_, 5000);
  EXPECT_EQ(log_file_get_max_size(&f_), 5000);
  log_file_t g;
  log_file_init(&g);
  // The value after initialization is 0x200000, which is 2,097,152 bytes.
  EXPECT_EQ(log_file_get_max_size(&g), 0x200000);
}

TEST_F(LogFile, DeletedFileIsMadeAgainWithTheNextLine) {
  std::string path = dir_ + "/del.log";
  ASSERT_EQ(log_file_open(&f_, path.c_str()), 0);
  log_file_write(&f_, LOG_LV_INFO, "t", "first\n", -1);
  // The stream is still open here. Writes to an unlinked file succeed but go to data without a
  // name, so the logger has to notice that the path is gone and open it again.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(log_file_write(&f_, LOG_LV_INFO, "t", "second\n", -1), 0);
  std::string t = read_file(path);
  EXPECT_EQ(t.find("first"), std::string::npos);
  EXPECT_NE(t.find("second\n"), std::string::npos);
  // The first newline is also the last character, so the new file holds one line.
  EXPECT_EQ(t.find('\n'), t.size() - 1);  // that line only
}

TEST_F(LogFile, RelativeNameBelowTheDirectoryAndNameExpansion) {
  std::string sub = dir_ + "/deep/er";
  // The directory is set before the open because a relative file name is joined to it at that
  // point.
  ASSERT_EQ(log_file_set_dir(&f_, sub.c_str()), 0);  // made with its parents
  EXPECT_TRUE(exists(sub));
  setenv("QX_LOGOUT_TEST_NAME", "run7", 1);
  ASSERT_EQ(log_file_open(&f_, "app_${QX_LOGOUT_TEST_NAME}.log"), 0);
  EXPECT_EQ(std::string(log_file_get_path(&f_)), sub + "/app_run7.log");
  // The variable part of the name becomes "?*", which stands for one or more characters. The
  // pattern thus also matches files from runs in which the variable had another value.
  EXPECT_STREQ(f_.pattern, "app_?*.log");
  log_file_write(&f_, LOG_LV_INFO, "t", "x\n", -1);
  EXPECT_TRUE(exists(sub + "/app_run7.log"));
}

TEST_F(LogFile, RelativeDirectoryIsBelowTheExecutable) {
  char exe_dir[4096];
  ASSERT_EQ(os_exe_get_dir(exe_dir, sizeof exe_dir), 0);
  // The process id in the name keeps test runs that share the executable's directory apart.
  std::string rel = "qxlogout_rel_" + std::to_string(getpid());
  ASSERT_EQ(log_file_set_dir(&f_, (rel + "/x").c_str()), 0);
  // A slash is added only if the executable's directory does not already end in one, as the root
  // directory does.
  std::string made = std::string(exe_dir) + (exe_dir[strlen(exe_dir) - 1] == '/' ? "" : "/") + rel;
  EXPECT_TRUE(exists(made + "/x")) << made;
  // This directory lies outside the fixture's own, so TearDown would not remove it.
  std::string cmd = "rm -rf '" + made + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
}

TEST_F(LogFile, MaxNumKeepsTheNewestMatchingFiles) {
  for (const char *n : {"app_1.log", "app_2.log", "app_3.log", "app_4.log", "other.txt"})
    write_file(dir_ + "/" + n, "x");
  ASSERT_EQ(log_file_set_dir(&f_, dir_.c_str()), 0);
  setenv("QX_LOGOUT_TEST_NAME", "5", 1);
  // Opening comes before the limit: it creates app_5.log, the fifth match, and gives the pattern
  // "app_?*.log" that selects what may be removed.
  ASSERT_EQ(log_file_open(&f_, "app_${QX_LOGOUT_TEST_NAME}.log"), 0);
  // Pruning happens within this call. Of the five matches, app_4.log and app_5.log stay; other.txt
  // does not fit the pattern and is not counted.
  EXPECT_EQ(log_file_set_max_num(&f_, 2), 0);
  EXPECT_FALSE(exists(dir_ + "/app_1.log"));
  EXPECT_FALSE(exists(dir_ + "/app_3.log"));
  EXPECT_TRUE(exists(dir_ + "/app_4.log"));
  EXPECT_TRUE(exists(dir_ + "/app_5.log"));
  EXPECT_TRUE(exists(dir_ + "/other.txt"));
  // One file, or no directory: nothing is removed.
  EXPECT_EQ(log_file_set_max_num(&f_, 1), 0);
  EXPECT_TRUE(exists(dir_ + "/app_4.log"));
}

TEST_F(LogFile, FailuresAreReported) {
  write_file(dir_ + "/plain", "x");  // a file where a directory would have to be
  EXPECT_EQ(log_file_open(&f_, (dir_ + "/plain/x.log").c_str()), -1);
  // A failed open leaves an empty path, and the write below then returns 0 because no file is
  // wanted.
  EXPECT_STREQ(log_file_get_path(&f_), "");
  EXPECT_EQ(log_file_get_fd(&f_), -1);
  EXPECT_EQ(log_file_write(&f_, LOG_LV_INFO, "t", "x\n", -1), 0);  // no file: nothing to do
  // A device that refuses every write: one retry, then the stream is dropped.
  ASSERT_EQ(log_file_open(&f_, "/dev/full"), 0);
  EXPECT_EQ(log_file_write(&f_, LOG_LV_INFO, "t", "x\n", -1), -1);
  EXPECT_EQ(log_file_get_fd(&f_), -1);
  // Unlike the case without a file, a later line still reports -1 here: the output is wanted but
  // cannot be written.
  EXPECT_EQ(log_file_write(&f_, LOG_LV_INFO, "t", "x\n", -1), -1);
}

TEST_F(LogFile, KeyWithoutCipherLeavesThePlainFile) {
  std::string path = dir_ + "/k.log";
  // The key is accepted, but with no cipher present the line is still written as readable text. A
  // key of 200 characters is refused.
  ASSERT_EQ(log_file_set_key(&f_, "0123456789abcdef"), 0);
  ASSERT_EQ(log_file_open(&f_, path.c_str()), 0);
  log_file_write(&f_, LOG_LV_INFO, "t", "clear text\n", -1);
  EXPECT_NE(read_file(path).find("clear text"), std::string::npos);
  EXPECT_EQ(log_file_set_key(&f_, std::string(200, 'k').c_str()), -1);
}

TEST_F(LogFile, ControlCodes) {
  std::string path = dir_ + "/c.log";
  int cap = 4096;
  EXPECT_EQ(log_file_ioctl(&f_, LOG_CTL_FILE_SIZE, &cap), 0);
  EXPECT_EQ(log_file_get_max_size(&f_), 4096);
  EXPECT_EQ(log_file_ioctl(&f_, LOG_CTL_FILE_DIR, dir_.c_str()), 0);
  // The name is relative, so the directory has to be set by the call before it for the path to
  // come out as expected.
  EXPECT_EQ(log_file_ioctl(&f_, LOG_CTL_FILE, "c.log"), 0);
  EXPECT_EQ(std::string(log_file_get_path(&f_)), path);
  EXPECT_EQ(log_file_ioctl(&f_, LOG_CTL_FILE, nullptr), -1);
}

// ---- pcap files: records reach the writer only while the file is open ----

struct FakePcap {
  // Records what the log file asks of a pcap writer. The open procedure allocates it and the close
  // procedure only marks it, so a test can still inspect it after closing and must delete it
  // itself.
  std::string path;
  int append = 0;
  std::vector<std::string> records;
  int fsize = 0;
  int flushes = 0;
  bool closed = false;
};
// The operations are plain function pointers, so the lambdas cannot capture anything and pass
// their results to the tests through these globals.
FakePcap *g_fake = nullptr;
log_pcap_proc_fn g_proc = nullptr;
void *g_ctx = nullptr;

const log_pcap_ops_t kFakeOps = {
    [](const char *path, int append) -> void * {
      g_fake = new FakePcap;
      g_fake->path = path;
      g_fake->append = append;
      return g_fake;
    },
    [](void *w, const void *rec, int len) {
      static_cast<FakePcap *>(w)->records.emplace_back(static_cast<const char *>(rec), (size_t)len);
      return len;
    },
    [](void *w, int cap) {
      static_cast<FakePcap *>(w)->fsize = cap;
      return 0;
    },
    [](void *w) {
      static_cast<FakePcap *>(w)->flushes++;
      return 0;
    },
    [](void *w) { static_cast<FakePcap *>(w)->closed = true; },
    [](log_pcap_proc_fn proc, void *ctx) {
      // Called with a procedure when a pcap file opens and with null when it closes; g_proc
      // therefore shows whether a receiver is installed.
      g_proc = proc;
      g_ctx = ctx;
    },
};

TEST_F(LogFile, PcapNameWithoutWriterFails) {
  // With no operations set, a name ending in .pcap cannot be opened, and there is no fall back to
  // a text file of that name.
  log_pcap_set_ops(nullptr);
  EXPECT_EQ(log_file_open(&f_, (dir_ + "/x.pcap").c_str()), -1);
  EXPECT_STREQ(log_file_get_path(&f_), "");
}

TEST_F(LogFile, PcapReceiverWhileOpenOnly) {
  log_pcap_set_ops(&kFakeOps);
  std::string path = dir_ + "/r.pcap";
  // Mode and size cap are set before the open. The mode reaches the writer as its append argument,
  // and the cap as its file size.
  log_file_set_mode(&f_, "a");
  log_file_set_max_size(&f_, 8192);
  ASSERT_EQ(log_file_open(&f_, path.c_str()), 0);
  ASSERT_NE(g_fake, nullptr);
  FakePcap *w = g_fake;
  EXPECT_EQ(w->path, path);
  EXPECT_EQ(w->append, 1);
  ASSERT_NE(g_proc, nullptr);
  // The test plays the source of the records and calls the installed receiver. One record of 8
  // bytes leads to one write and one flush, and the record's length is returned.
  EXPECT_EQ(g_proc(0, "record-1", 8, g_ctx), 8);
  EXPECT_EQ(w->records.size(), 1u);
  EXPECT_EQ(w->fsize, 8192);
  EXPECT_EQ(w->flushes, 1);
  // Text lines are not written into a pcap file.
  EXPECT_EQ(log_file_write(&f_, LOG_LV_INFO, "t", "line\n", -1), 0);
  // The fake writer creates no file, so a file at this path could only come from the text output.
  EXPECT_FALSE(exists(path));
  // Opening a text file closes the writer and removes the receiver.
  ASSERT_EQ(log_file_open(&f_, (dir_ + "/t.log").c_str()), 0);
  EXPECT_TRUE(w->closed);
  EXPECT_EQ(g_proc, nullptr);
  // By now the log file holds a text stream, so closing it in TearDown no longer touches the fake
  // writer.
  delete w;
  g_fake = nullptr;
  // The operations are process-wide and are reset so that later tests do not get the fake.
  log_pcap_set_ops(nullptr);
}

}  // namespace
