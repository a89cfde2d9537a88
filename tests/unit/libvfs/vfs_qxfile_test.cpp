// Streams over the virtual file system: volume paths and archive paths
// through the installed driver record, seeks and tells on archive members,
// a file-driver volume, and repeated start, mount and stop cycles that
// reuse the volume number.
#include <string>

#include "libpal/network/url.h"
#include "libpal/vfile/qxfile.h"
#include "libvfs/vfs_test_util.h"

namespace {

class QxVfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zip_ = dir_ / "pack.zip";
    ASSERT_TRUE(vfstest::make_zip(zip_));
    image_ = fstest::slurp(zip_);
    vfs_qxfile_install();
  }
  void TearDown() override { libvfs_exit(); }
  std::string mem_url() {
    char addr[URL_STORE_SIZE];
    url_mem_fmt(addr, image_.data(), image_.size());
    return std::string(addr) + "?mount_fs=physfs&ftype=zip";
  }
  static std::string read_all(qxfile_t *f) {
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = qx_fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
  }
  fstest::Dir dir_;
  std::string zip_, image_;
};

}  // namespace

TEST_F(QxVfsTest, VolumePathsOpenInsideTheMountedImage) {
  char name[4096];
  ASSERT_EQ(qxfile_vfs_mount(mem_url().c_str(), name), 0);
  std::string vol = name;
  qxfile_t *f = qx_fopen((vol + ":/a.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), vfstest::kSmall);
  EXPECT_EQ(qx_fclose(f), 0);
  EXPECT_EQ(qx_fopen((vol + ":/nothing").c_str(), "r"), nullptr);

  // Seeks from every origin, each followed by a working tell.
  const std::string big = vfstest::big_member();
  f = qx_fopen((vol + ":/dir/b.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[16];
  ASSERT_EQ(qx_fread(buf, 1, 10, f), 10u);
  EXPECT_EQ(qx_ftell(f), 10);
  ASSERT_EQ(qx_fseek(f, 100, 0), 0);
  EXPECT_EQ(qx_ftell(f), 100);
  ASSERT_EQ(qx_fseek(f, 50, 1), 0);
  EXPECT_EQ(qx_ftell(f), 150);
  ASSERT_EQ(qx_fread(buf, 1, 4, f), 4u);
  EXPECT_EQ(std::string(buf, 4), big.substr(150, 4));
  ASSERT_EQ(qx_fseek(f, -6, 2), 0);
  EXPECT_EQ(qx_ftell(f), (int64_t)big.size() - 6);
  ASSERT_EQ(qx_fread(buf, 1, 16, f), 6u);
  EXPECT_EQ(std::string(buf, 6), big.substr(big.size() - 6));
  EXPECT_EQ(qx_fclose(f), 0);
  EXPECT_EQ(qxfile_vfs_umount(name), 0);
}

TEST_F(QxVfsTest, ArchivePathsOpenOneMember) {
  qxfile_t *f = qx_fopen((zip_ + "/dir/b.bin").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), vfstest::big_member());
  qxfile_t *g = qx_fopen((zip_ + "\\a.txt").c_str(), "r");  // both separators
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(read_all(g), vfstest::kSmall);
  EXPECT_EQ(qx_fclose(f), 0);  // unmounts its own mount only
  EXPECT_EQ(qx_fseek(g, 0, 0), 0);
  EXPECT_EQ(read_all(g), vfstest::kSmall);
  EXPECT_EQ(qx_fclose(g), 0);
  EXPECT_EQ(qx_fopen((zip_ + "/missing").c_str(), "r"), nullptr);
  EXPECT_EQ(qx_fopen((dir_ / "none.zip/a.txt").c_str(), "r"), nullptr);
}

TEST_F(QxVfsTest, FileDriverVolume) {
  char name[4096];
  ASSERT_EQ(qxfile_vfs_mount((dir_.path() + "?mount_fs=file").c_str(), name), 0);
  std::string vol = name;
  qxfile_t *f = qx_fopen((vol + ":/made.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qx_fprintf(f, "line %d\n", 1), 7);
  EXPECT_EQ(qx_fclose(f), 0);
  EXPECT_EQ(fstest::slurp(dir_ / "made.txt"), "line 1\n");
  f = qx_fopen((vol + ":/made.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), "line 1\n");
  qx_fclose(f);
  EXPECT_EQ(qx_fopen((vol + ":/../pack.zip").c_str(), "r"), nullptr);  // stays inside
  EXPECT_EQ(qxfile_vfs_umount(name), 0);
}

// One start, mount, read and stop per round, as each run of the Lua host
// does: every round gets the same volume number back.
TEST_F(QxVfsTest, ElevenCyclesReuseTheVolumeNumber) {
  libvfs_exit();
  std::string first;
  for (int round = 0; round < 11; round++) {
    SCOPED_TRACE(round);
    vfs_qxfile_install();
    char name[4096];
    ASSERT_EQ(qxfile_vfs_mount(mem_url().c_str(), name), 0);
    if (round == 0) first = name;
    EXPECT_EQ(std::string(name), first);
    EXPECT_EQ(first.size(), 1u);  // one digit, as volume paths are written
    qxfile_t *f = qx_fopen((std::string(name) + ":/a.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), vfstest::kSmall);
    qx_fclose(f);
    libvfs_exit();  // unmounts every volume
  }
  // Stopped, archive paths are plain names again.
  EXPECT_EQ(qx_fopen((zip_ + "/a.txt").c_str(), "r"), nullptr);
}
