// The embedded script archive: its ZIP directory (the four directory entries,
// deflated scripts), its mount as a volume at a run's start and unmount at
// the end, volume numbers reused, and nested runs that keep the outer volume.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "liblue/lua_applet.h"
#include "liblue/lua_archive.h"
#include "liblue/luabox.h"
#include "libpal/vfile/qxfile.h"

namespace {

uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }

// Names and compression methods from the central directory.
struct Entry {
  std::string name;
  int method;
};

std::vector<Entry> central_directory(const unsigned char *zip, size_t size) {
  std::vector<Entry> out;
  if (size < 22) return out;
  size_t eocd = size - 22;  // the archive carries no comment
  if (le32(zip + eocd) != 0x06054b50) return out;
  size_t count = le16(zip + eocd + 10), off = le32(zip + eocd + 16);
  for (size_t i = 0; i < count && off + 46 <= size; i++) {
    const unsigned char *h = zip + off;
    if (le32(h) != 0x02014b50) break;
    size_t nlen = le16(h + 28), xlen = le16(h + 30), clen = le16(h + 32);
    out.push_back({std::string(reinterpret_cast<const char *>(h + 46), nlen), le16(h + 10)});
    off += 46 + nlen + xlen + clen;
  }
  return out;
}

// Runs one lua applet call; its exit status.
int lua_run(const char *chunk) {
  const char *args[] = {"lua", "-e", chunk, nullptr};
  return lua_applet_main(3, const_cast<char **>(args));
}

}  // namespace

TEST(LuaArchive, DirectoryEntriesAndDeflatedScripts) {
  auto *zip = static_cast<const unsigned char *>(lua_archive_data());
  std::vector<Entry> entries = central_directory(zip, lua_archive_size());
  ASSERT_GT(entries.size(), 40u);
  std::set<std::string> dirs, names;
  for (const Entry &e : entries) {
    names.insert(e.name);
    if (e.name.back() == '/') {
      dirs.insert(e.name);
    } else {
      EXPECT_EQ(e.method, 8) << e.name;  // deflate
      EXPECT_EQ(e.name.substr(e.name.size() - 4), ".lua") << e.name;
    }
  }
  EXPECT_EQ(dirs, (std::set<std::string>{"base/", "luv/", "pl/", "socket/"}));
  for (const char *n : {"base/log.lua", "base/string_ex.lua", "base/io_ex.lua", "base/alias.lua", "base/timer.lua",
                        "pl/pretty.lua", "socket/url.lua"})
    EXPECT_EQ(names.count(n), 1u) << n;
}

TEST(LuaArchive, MountedPerRunNumbersReusedNestedRunsKeepTheVolume) {
  luabox_set_archive(lua_archive_data(), lua_archive_size());
  // Each run mounts the archive as volume 0 and unmounts it at its end.
  for (int i = 0; i < 12; i++)
    ASSERT_EQ(lua_run("assert(package.searchpath('log', package.path) == '0:/base/log.lua') assert(string.replace)"), 0);
  qxfile_t *f = qx_fopen("0:/base/log.lua", "rb");
  EXPECT_EQ(f, nullptr);  // no run: no volume
  if (f) qx_fclose(f);

  // An outer run is in progress: the nested one uses its volume and leaves it.
  luabox_init();
  EXPECT_EQ(lua_run("assert(require('pl.pretty'))"), 0);
  f = qx_fopen("0:/base/log.lua", "rb");
  EXPECT_NE(f, nullptr);
  if (f) qx_fclose(f);
  luabox_exit();
  f = qx_fopen("0:/base/log.lua", "rb");
  EXPECT_EQ(f, nullptr);
  if (f) qx_fclose(f);
}

TEST(LuaArchive, MountZipImageGivesTheFirstFreeVolume) {
  luabox_set_archive(nullptr, 0);
  luabox_init();  // the file system without the archive
  int a = luabox_mount_zip_vfs(lua_archive_data(), lua_archive_size());
  int b = luabox_mount_zip_vfs(lua_archive_data(), lua_archive_size());
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  qxfile_t *f = qx_fopen("1:/pl/pretty.lua", "rb");
  ASSERT_NE(f, nullptr);
  char head[3] = {};
  EXPECT_EQ(qx_fread(head, 1, 2, f), 2u);
  qx_fclose(f);
  luabox_exit();
  luabox_set_archive(lua_archive_data(), lua_archive_size());
}
