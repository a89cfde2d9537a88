// Test helpers for file tests, under the names these tests use: the private
// directory, whole-file reads and writes and the unprivileged run of fs tests.
#pragma once
#include <string>

#include "pal_fs/fs_test_util.h"

namespace qxtest {

using TempDir = fstest::Dir;
using fstest::as_nobody;
using fstest::exists;

inline std::string read_file(const std::string &path) { return fstest::slurp(path); }
inline void write_file(const std::string &path, const std::string &data) { fstest::spill(path, data); }

}  // namespace qxtest
