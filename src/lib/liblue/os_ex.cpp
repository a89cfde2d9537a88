// The os table's extensions: pipelines through the OS shell and in process,
// file copy, clocks, the process and host helpers and the crash path.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "liblog/log2.h"
#include "liblue/lua_tables.h"
#include "liblue/lualib/lua_guard.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_clock.h"
#include "libpal/os/posix/os_fs.h"
#include "libpal/os/posix/os_host.h"
#include "libpal/os/posix/pl_clock.h"
#include "libpal/os/posix/pl_proc.h"
#include "libpal/utils/array.h"
#include "libsh/libsh_system.h"

namespace {

constexpr size_t kNameSize = 4096;

// Pushes status, output and error text of a finished pipeline ("" for
// none) and frees the captured texts.
int push_capture(lua_State *L, int status, libsh_capture_t *cap) {
  lua_pushinteger(L, status);
  lua_pushlstring(L, cap->out ? cap->out : "", cap->out ? cap->out_len : 0);
  lua_pushlstring(L, cap->err ? cap->err : "", cap->err ? cap->err_len : 0);
  os_free(cap->out);
  os_free(cap->err);
  return 3;
}

int os_system2(lua_State *L) {
  const char *cmd = luaL_checkstring(L, 1);
  libsh_capture_t cap{};
  int status = libsh_system2_capture(cmd, &cap);
  return push_capture(L, status, &cap);
}

int os_system3(lua_State *L) {
  const char *cmd = luaL_optstring(L, 1, "");
  size_t in_len = 0;
  const char *input = luaL_optlstring(L, 2, nullptr, &in_len);
  libsh_capture_t cap{};
  // No shell context: a session of its own, which writes no end bytes.
  int status = libsh_system3_capture(nullptr, cmd, input, input ? in_len : 0, &cap);
  return push_capture(L, status, &cap);
}

int os_cpfile(lua_State *L) {
  const char *src = luaL_checkstring(L, 1);
  const char *dst = luaL_checkstring(L, 2);
  lua_pushboolean(L, os_file_copy(src, dst) == 0);
  return 1;
}

int os_mclock(lua_State *L) {
  lua_pushinteger(L, (lua_Integer)os_mclock_ms());
  return 1;
}

int os_time_ms(lua_State *L) {
  os_timespec_t t{};
  os_time_get(&t);
  lua_pushinteger(L, (lua_Integer)(t.sec * 1000 + t.nsec / 1000000));
  return 1;
}

int os_get_pid_name(lua_State *L) {
  int pid = (int)luaL_checkinteger(L, 1);
  char name[kNameSize] = "";
  if (os_pid_name(pid, name, sizeof name) < 0) return lua_pushnil(L), 1;
  lua_pushstring(L, name);
  return 1;
}

// The pids of the processes named name, copied out of the platform's array.
int pids_of(lua_State *L, const char *name, uint32_t **pids) {
  array_t *a = os_pidof(name);
  *pids = nullptr;
  if (a == nullptr) return 0;
  int n = (int)a->count;
  void *copy = lua_newuserdatauv(L, (size_t)n * sizeof(uint32_t) + 1, 0);  // freed by Lua
  if (n > 0) memcpy(copy, a->data, (size_t)n * sizeof(uint32_t));
  array_u32_free(a);
  *pids = static_cast<uint32_t *>(copy);
  return n;
}

int os_pidof_l(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  uint32_t *pids;
  int n = pids_of(L, name, &pids);
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; i++) {
    lua_pushinteger(L, pids[i]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int os_pidof2(lua_State *L) {
  const char *name = luaL_checkstring(L, 1);
  uint32_t *pids;
  int n = pids_of(L, name, &pids);
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; i++) {
    char cmdline[kNameSize] = "";
    if (os_get_cmdline((int)pids[i], cmdline, sizeof cmdline) < 0) cmdline[0] = 0;
    lua_createtable(L, 2, 0);
    lua_pushinteger(L, pids[i]);
    lua_rawseti(L, -2, 1);
    lua_pushstring(L, cmdline);
    lua_rawseti(L, -2, 2);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// The platform's kill answers 1 for a success and 0 for a failure.
void kill_one(lua_Integer pid) {
  errno = 0;
  if (os_kill((int)pid) == 0) {
    if (errno == 0) errno = ENOSYS;  // the platform gives no reason of its own
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "lue", "kill pid=%u error: ", (unsigned)pid);
  }
}

int os_kill_l(lua_State *L) {
  if (lua_istable(L, 1)) {
    lua_Integer n = luaL_len(L, 1);
    for (lua_Integer i = 1; i <= n; i++) {
      lua_geti(L, 1, i);
      lua_Integer pid = lua_tointeger(L, -1);
      lua_pop(L, 1);
      kill_one(pid);
    }
  } else {
    kill_one(luaL_checkinteger(L, 1));
  }
  return 0;
}

int os_shutdown_l(lua_State *L) {
  const char *cmd = luaL_checkstring(L, 1);
  if (strcmp(cmd, "-h") == 0 || strcmp(cmd, "-s") == 0)
    os_shutdown(0);
  else if (strcmp(cmd, "-p") == 0)
    os_shutdown(1);
  else if (strcmp(cmd, "-r") == 0)
    os_shutdown(2);
  else
    PL_LOG(LOG_LV_ERR, "lue", "invalid cmd=[%s]\n", cmd);
  return 0;
}

int os_get_active_ipv4(lua_State *L) {
  // The platform reports no active IPv4 address.
  lua_pushliteral(L, "");
  return 1;
}

// A MAC text cached at the first call that obtains a non-zero address.
int push_mac(lua_State *L, char *cache, size_t size, uint64_t (*get)()) {
  if (cache[0] == 0) {
    uint64_t mac = get();
    if (mac != 0) snprintf(cache, size, "%012" PRIx64, mac);
  }
  lua_pushstring(L, cache);
  return 1;
}

char g_active_mac[32];
char g_min_mac[32];

int os_get_active_mac(lua_State *L) { return push_mac(L, g_active_mac, sizeof g_active_mac, os_mac_get_active); }
int os_get_min_mac(lua_State *L) { return push_mac(L, g_min_mac, sizeof g_min_mac, os_mac_get_min); }

int os_painc(lua_State *L) {
  (void)L;
  PL_LOG(LOG_LV_ERR, "lue", "Invalid memory painc now!!!\n");
  pl_crash();
}

}  // namespace

const luaL_Reg lue_os_ex_regs[] = {
    {"system2", lua_guarded<os_system2>},
    {"system3", lua_guarded<os_system3>},
    {"cpfile", os_cpfile},
    {"mclock", os_mclock},
    {"time_ms", os_time_ms},
    {"get_pid_name", os_get_pid_name},
    {"pidof", os_pidof_l},
    {"pidof2", os_pidof2},
    {"kill", os_kill_l},
    {"shutdown", os_shutdown_l},
    {"get_active_ipv4", os_get_active_ipv4},
    {"get_active_mac", os_get_active_mac},
    {"get_min_mac", os_get_min_mac},
    {"painc", os_painc},
    {nullptr, nullptr},
};
