// Helpers of the virtual-file-system tests: a started core per test, a
// private directory, and ZIP archives written by Python's zipfile.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "libvfs/vfs.h"
#include "libvfs/vfs_drv.h"
#include "pal_fs/fs_test_util.h"

namespace vfstest {

// The bytes of the archive's members (the large one compresses, so its
// reads go through inflation).
inline std::string big_member() {
  std::string s;
  for (int i = 0; i < 70000; i++) s += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return s;
}

inline const char kSmall[] = "hello archive\n";

// Writes a deflated ZIP with "a.txt", "dir/b.bin" (big_member) and the
// directory entry "dir/". True on success.
inline bool make_zip(const std::string &path) {
  std::string cmd =
      "python3 -c \"import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
      "z.writestr('a.txt','hello archive\\n')\n"
      "z.writestr(zipfile.ZipInfo('dir/'),'')\n"
      "s=''.join(chr(97+(i*7+i//13)%26) for i in range(70000))\n"
      "z.writestr('dir/b.bin',s)\n"
      "z.close()\" '" + path + "'";
  return system(cmd.c_str()) == 0;
}

// A started core for each test, stopped again afterwards.
class VfsTest : public ::testing::Test {
 protected:
  void SetUp() override { libvfs_init(); }
  void TearDown() override { libvfs_exit(); }
  fstest::Dir dir_;
};

}  // namespace vfstest
