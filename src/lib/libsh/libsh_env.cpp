// The shell's private environment: a heap array of heap texts NAME=VALUE,
// ended by null, and the NAME=VALUE assignment of a command text.
#include "libsh/libsh_env.h"

#include <cstring>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"

extern char **environ;

static char **g_envv;
static int g_envc;

static int envv_grow(int need) {
  char **v = static_cast<char **>(os_realloc(g_envv, sizeof(char *) * (size_t)(need + 1)));
  if (v == nullptr) return -1;
  g_envv = v;
  return 0;
}

int init_envv() {
  free_envv();
  int n = 0;
  while (environ != nullptr && environ[n] != nullptr) n++;
  if (envv_grow(n) != 0) return 0;
  for (int i = 0; i < n; i++) {
    char *copy = os_strdup(environ[i]);
    if (copy == nullptr) {
      PL_LOG(LOG_LV_ERR, "mish", "strdup error\n");
      break;
    }
    g_envv[g_envc++] = copy;
  }
  g_envv[g_envc] = nullptr;
  return 0;
}

void free_envv() {
  for (int i = 0; i < g_envc; i++) os_free(g_envv[i]);
  os_free(g_envv);
  g_envv = nullptr;
  g_envc = 0;
}

char **libsh_envv() { return g_envv; }

int libsh_env_index(const char *name) {
  size_t n = name ? strlen(name) : 0;
  for (int i = 0; i < g_envc; i++)
    if (strncmp(g_envv[i], name, n) == 0 && g_envv[i][n] == '=') return i;
  return g_envc;
}

const char *libsh_getenv(const char *name) {
  if (name == nullptr) return nullptr;
  int i = libsh_env_index(name);
  return i < g_envc ? g_envv[i] + strlen(name) + 1 : nullptr;
}

int libsh_setenv(const char *name, const char *value) {
  if (name == nullptr) return -1;
  char *entry = nullptr;
  if (os_asprintf(&entry, "%s=%s", name, value ? value : "") < 0) return -1;
  int i = libsh_env_index(name);
  if (i < g_envc) {
    os_free(g_envv[i]);
    g_envv[i] = entry;
    return 0;
  }
  if (envv_grow(g_envc + 1) != 0) {
    os_free(entry);
    return -1;
  }
  g_envv[g_envc++] = entry;
  g_envv[g_envc] = nullptr;
  return 0;
}

int libsh_unsetenv(const char *name) {
  if (name == nullptr || name[0] == 0) return -1;
  int i = libsh_env_index(name);
  if (i >= g_envc) return -1;
  os_free(g_envv[i]);
  memmove(g_envv + i, g_envv + i + 1, sizeof(char *) * (size_t)(g_envc - i));  // the null end moves too
  g_envc--;
  return 0;
}

enum { ENV_PART_MAX = 255 };

int libsh_env_assign(const char *text) {
  if (text == nullptr) return -1;
  size_t name_len = strcspn(text, " \t=");
  if (text[name_len] != '=' || name_len == 0 || name_len > ENV_PART_MAX) return -1;
  const char *value = text + name_len + 1;
  size_t value_len = strlen(value);
  if (value_len == 0 || value_len > ENV_PART_MAX || strchr(value, '=') != nullptr) return -1;
  char name[ENV_PART_MAX + 1];
  memcpy(name, text, name_len);
  name[name_len] = 0;
  return libsh_setenv(name, value);
}
