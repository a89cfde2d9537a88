// Identifier tables of packet headers: operating systems, architectures and
// the related applications, looked up by id text or by name.
#include <cstdlib>

#include "libbsv/bsv.h"
#include "libpal/basic/verror.h"
#include "libpal/string/str_bound.h"

namespace {

constexpr idname_t kOs[] = {{1, "windows"}, {2, "linux"}, {3, "macosx"}, {4, "iphone"}, {5, "freebsd"}};
constexpr idname_t kArch[] = {{1, "x86"},      {2, "x64"},          {10, "arm64"},      {12, "armv4tl"},
                              {20, "mips"},    {24, "loongarch32"}, {25, "loongarch64"}};
// Applications whose packets share this format; receivers hold the same table.
constexpr idname_t kApps[] = {{1, "qxsh"},     {2, "qxsrv"},   {3, "qxagent"}, {4, "qxlog"},
                              {5, "qxmon"},    {6, "qxcfg"},   {7, "qxup"},    {8, "qxproxy"},
                              {9, "qxcli"},    {10, "qxtest"}, {11, "qxtool"}};

template <size_t N>
const char *name_of(const char *id_text, const idname_t (&table)[N]) {
  int id = id_text ? atoi(id_text) : 0;
  for (const auto &e : table)
    if (e.id == id) return e.name;
  static thread_local char unknown[32];
  str_sprintf_s2(unknown, sizeof unknown, "unkown(%d)", id);
  return unknown;
}

}  // namespace

int bsv_app_id_by_name(const char *name) {
  if (name == nullptr || *name == 0) return 0;
  int id = idname_find(name, kApps, (int)(sizeof kApps / sizeof kApps[0]));
  return id < 0 ? 0 : id;
}

const char *bsv_app_name(const char *id) { return name_of(id, kApps); }
const char *bsv_os_name(const char *id) { return name_of(id, kOs); }
const char *bsv_arch_name(const char *id) { return name_of(id, kArch); }
