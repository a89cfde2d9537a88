// The Lua host inside the process: files, scripts and modules on a numbered
// volume, the SIGINT disposition around a run, nested runs, the embedding
// interface and the stack printer.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>
#include <string>

#include "libpal/basic/verror.h"
#include "liblue/lua_applet.h"
#include "liblue/luabox.h"

namespace {

// A volume whose files live in a map; handles are read cursors.
std::map<std::string, std::string> g_files;
// data points into g_files and is no copy, so an entry must not be erased or replaced while a
// cursor on it is open.
struct Cursor {
  const std::string *data;
  size_t pos;
};

// There is no state per mount: mem_umount and mem_open ignore the value returned here.
uintptr_t mem_mount(const char *, verror_t *) { return 7; }
int mem_umount(uintptr_t) { return 0; }
uintptr_t mem_open(uintptr_t, const char *path, uint32_t, uintptr_t) {
  // The key is the path after the volume and colon, with its leading slash, so "/data.txt" is
  // found and "data.txt" would not be. A missing file gives 0, with no reason attached.
  auto it = g_files.find(path);
  if (it == g_files.end()) return 0;
  return reinterpret_cast<uintptr_t>(new Cursor{&it->second, 0});
}
int mem_close(uintptr_t h) {
  delete reinterpret_cast<Cursor *>(h);
  return 0;
}
int64_t mem_seek(uintptr_t h, int64_t off, int whence) {
  auto *c = reinterpret_cast<Cursor *>(h);
  // whence 0 counts from the start, 1 from the cursor, anything else from the end. A target before
  // the start is refused and leaves the cursor in place, while one past the end is accepted and
  // mem_read then returns 0.
  int64_t base = whence == 0 ? 0 : whence == 1 ? (int64_t)c->pos : (int64_t)c->data->size();
  if (base + off < 0) return -1;
  c->pos = (size_t)(base + off);
  return (int64_t)c->pos;
}
ssize_t mem_read(uintptr_t h, void *buf, size_t len, uintptr_t) {
  auto *c = reinterpret_cast<Cursor *>(h);
  // Must come before the subtraction below, which would wrap around for a cursor past the end.
  if (c->pos >= c->data->size()) return 0;
  size_t n = std::min(len, c->data->size() - c->pos);
  memcpy(buf, c->data->data() + c->pos, n);
  c->pos += n;
  return (ssize_t)n;
}
const qxfile_drv_t kMemVfs = {mem_mount, mem_umount, mem_open, mem_close, mem_seek, mem_read, nullptr, nullptr, 0};

// Runs chunk in a fully equipped state; its first result as text, or the error.
std::string run(const std::string &chunk) {
  lua_State *L = luaL_newstate();
  luabox_open_libs(L);
  std::string out;
  // Loading and running both leave their error message on top of the stack, so one branch serves
  // both. Asking for exactly one result turns a chunk that returns nothing into "nil" and drops
  // further results.
  if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
    out = std::string("error: ") + lua_tostring(L, -1);
  else
    out = luaL_tolstring(L, -1, nullptr);
  // Frees the strings on the Lua stack, so out must already hold its own copy.
  lua_close(L);
  return out;
}

int g_hits;
// Only its address matters in the test below, which compares dispositions and raises no signal.
void counting_handler(int) { g_hits++; }

}  // namespace

TEST(LuaHost, FilesScriptsAndModulesOnAVolume) {
  g_files = {{"/data.txt", "ab\ncd\n0123456789"},
             {"/m.lua", "return 6 * 7"},
             {"/mods/vmod.lua", "return {name = ...}"},
             {"/bom.lua", "\xEF\xBB\xBF#!/bin/lua\nlocal x = 1\nerror('two')\n"}};
  qxfile_vfs_set_drv(&kMemVfs);
  char vol[4096];
  ASSERT_EQ(qxfile_vfs_mount("mem", vol), 0);
  std::string v = std::string(vol) + ":/";

  EXPECT_EQ(run("local f = io.open('" + v + "data.txt') local a, b = f:read('l', 'l') f:close() return a .. b"), "abcd");
  // The last line has no newline and still counts.
  EXPECT_EQ(run("local n = 0 for l in io.lines('" + v + "data.txt') do n = n + 1 end return n"), "3");
  // The file has 16 bytes and the digits begin at offset 6, so offset 9 holds "3": "16" and "3"
  // join to "163".
  EXPECT_EQ(run("local f = io.open('" + v + "data.txt', 'rb') local e = f:seek('end') f:seek('set', 9) return e .. f:read(1)"), "163");
  EXPECT_EQ(run("return dofile('" + v + "m.lua')"), "42");
  EXPECT_EQ(run("return loadfile('" + v + "m.lua')()"), "42");
  // require passes the module name as the chunk's first argument, which the module returns as
  // name.
  EXPECT_EQ(run("package.path = '" + v + "mods/?.lua' return require('vmod').name"), "vmod");
  EXPECT_EQ(run("return package.searchpath('vmod', './?.lua;" + v + "mods/?.lua')"), v + "mods/vmod.lua");
  EXPECT_EQ(run("return dofile('" + v + "bom.lua')"), "error: " + v + "bom.lua:3: two");
  // select drops the nil that io.open returns first. mem_open gives no reason for its failure, and
  // the message then ends in "ok".
  EXPECT_EQ(run("return select(2, io.open('" + v + "none'))"), v + "none: ok");
  // Volumes go first, while the driver whose functions unmount them is still installed.
  qxfile_vfs_umount_all();
  qxfile_vfs_reset_drv();
}

TEST(LuaHost, RunRestoresSigintAndNestedRunsKeepTheSetUp) {
  struct sigaction sa = {}, old = {}, now = {};
  sa.sa_handler = counting_handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old);
  const char *args[] = {"lua", "-e", "x = 1", nullptr};
  EXPECT_EQ(lua_applet_main(3, const_cast<char **>(args)), 0);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, counting_handler);

  // An outer run is in progress: the inner one neither sets up nor tears down.
  luabox_init();
  EXPECT_EQ(luabox_is_init(), 1);
  const char *fail[] = {"lua", "-e", "error('x')", nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(lua_applet_main(3, const_cast<char **>(fail)), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lua: (command line):1: x\nstack traceback:"), std::string::npos);
  // Even a nested run that failed must leave the outer one set up.
  EXPECT_EQ(luabox_is_init(), 1);
  luabox_exit();
  EXPECT_EQ(luabox_is_init(), 0);
  luabox_exit();  // once more changes nothing
  EXPECT_EQ(luabox_is_init(), 0);
  // Puts back the disposition found at the start, so that later tests don't inherit
  // counting_handler.
  sigaction(SIGINT, &old, nullptr);
}

TEST(LuaHost, EmbeddingInterface) {
  const char ok[] = "assert(arg[0] == 'chunk' and arg[1] == 'a' and arg[2] == 'b')";
  // The name becomes arg[0] and the strings after the size arg[1] onwards, up to the null that
  // ends the list. The size leaves out the literal's closing zero byte.
  EXPECT_EQ(luabox_dobuffer_args("chunk", ok, sizeof ok - 1, "a", "b", nullptr), 0);
  EXPECT_EQ(luabox_dobuffer("chunk", ok, sizeof ok - 1), -1);  // no arguments: the assertion fails
  EXPECT_EQ(luabox_dobuffer("bad", "x =", 3), -1);
  EXPECT_EQ(luabox_dofile("/nonexistent/script.lua"), -1);
}

TEST(LuaHost, StackDump) {
  lua_State *L = luaL_newstate();
  lua_pushinteger(L, 3);
  lua_pushstring(L, "s");
  lua_pushboolean(L, 0);
  lua_newtable(L);
  testing::internal::CaptureStdout();
  luabox_stack_dump(L);
  // The text may still sit in the C library's buffer, and the capture would miss it.
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "There is 4 elements in stack: 3 's' false Element type is table \n");
  lua_close(L);
}

TEST(LuaHost, RegLibMergesIntoExistingAndNewTables) {
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  // A row of nulls ends the table, as Lua's registration lists require.
  static const luaL_Reg rows[] = {{"answer", [](lua_State *S) { lua_pushinteger(S, 42); return 1; }}, {nullptr, nullptr}};
  luabox_reg_lib(L, "os", rows);
  luabox_reg_lib(L, "fresh", rows);
  // "os" must keep its own functions beside the added one, hence the check on os.time, while
  // "fresh" has to be created. The sum is 42 + 42 = 84.
  ASSERT_EQ(luaL_dostring(L, "return os.answer() + fresh.answer(), type(os.time)"), LUA_OK);
  EXPECT_EQ(lua_tointeger(L, -2), 84);
  EXPECT_STREQ(lua_tostring(L, -1), "function");
  lua_close(L);
}
