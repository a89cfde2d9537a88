// The proxy file: INI sections named after proxies with proto, ip, port,
// user and pwd (the password as hexadecimal text). It holds passwords, so a
// file that group or others may read is refused and a new one is owner-only.
#include <cstdio>
#include <cstring>
#include <string>

#include "libconf/conf.h"
#include "libnet/net_proxy.h"
#include "liblog/log2.h"
#include "libpal/basic/verror.h"
#include "libpal/network/url.h"
#include "libpal/os/posix/os_env.h"
#include "libpal/os/posix/os_stat.h"
#include "libpal/string/str_hex.h"
#include "libpal/string/str_vector.h"

namespace {

// Reads, writes, lists and renames the entries of the proxy file. conf_proxy_load and
// conf_proxy_save take the file as an argument; the other public functions look up QX_PROXY_FILE.
// The file is parsed anew for each operation and nothing is cached, so a change on disk is seen by
// the next call and an index holds only until the sections change. mode_ok runs before the file is
// opened, and each conf_t is closed before its function returns.
constexpr uint32_t kGroupOtherRead = 0044;
constexpr size_t kNameSize = 256;

// False (logged, recorded) when group or others may read the file.
bool mode_ok(const char *file, verror_t *err) {
  os_stat_t st;
  // An absent file has to pass, since conf_proxy_save goes on to create it.
  if (os_stat(file, &st) != 0) return true;  // absent: the open reports it
  // Mode 0640 gives 0640 & 0044 = 0040 and is refused; 0600 gives 0 and passes.
  if ((st.mode & kGroupOtherRead) == 0) return true;
  PL_LOG(LOG_LV_ERR, "net", "proxy file [%s] is readable by group or others: refused (it holds passwords)\n", file);
  VERROR_SET(err, VERR_ACCESS_DENIED, "proxy file [%s] is readable by group or others", file);
  return false;
}

// The decoded text into out; false for an odd length, a bad digit or a
// result that does not fit.
bool hex_decode(const char *text, char *out, size_t size) {
  int n = str_hex_decode(text, 1, out, size);
  if (n < 0) return false;
  // The text 610062 decodes to 3 bytes, but strlen stops at the second and gives 1, so it is
  // refused instead of being cut to "a".
  return strlen(out) == (size_t)n;  // a NUL byte inside is no password
}

std::string hex_encode(const char *text) {
  // The first call only measures and the second fills. The size includes the closing NUL: "ab"
  // needs 5 bytes and leaves 4 characters after pop_back.
  std::string out((size_t)str_hex_encode(text, -1, nullptr, 0), '\0');
  str_hex_encode(text, -1, out.data(), out.size());
  out.pop_back();  // the NUL the encoder wrote
  return out;
}

bool copy_field(char *out, size_t size, const char *text) {
  size_t n = strlen(text);
  // A length equal to size is refused too, because the NUL needs a byte: a 4096-byte field holds
  // at most 4095 characters. On failure out is untouched.
  if (n >= size) return false;
  memcpy(out, text, n + 1);
  return true;
}

const char *proxy_file() {
  const char *f = os_getenv("QX_PROXY_FILE");
  return f && f[0] ? f : nullptr;
}

// The process-wide proxy file opened for reading, or none.
conf_t *open_proxy_file() {
  const char *file = proxy_file();
  // With no error record the refusal is only logged, so to conf_proxy_exist and conf_proxy_list a
  // refused file looks like one without entries.
  if (file == nullptr || !mode_ok(file, nullptr)) return nullptr;
  return conf_load(file);
}

const char *proto_text(int id) {
  switch (id) {
    case PROXY_HTTP: return "http";
    case PROXY_SOCKS4: return "socks4";
    case PROXY_SOCKS5: return "socks5";
    default: return nullptr;
  }
}

}  // namespace

int conf_proxy_load(const char *file, const char *name, conf_proxy_t *rec, char *url, verror_t *err) {
  if (file == nullptr || name == nullptr || rec == nullptr) return -1;
  // Cleared first so that nothing of an earlier entry survives. A failure further down can leave
  // some fields filled, so rec is valid only when 0 is returned.
  memset(rec, 0, sizeof *rec);
  if (!mode_ok(file, err)) return -1;
  conf_t *c = conf_load(file);
  if (c == nullptr) {
    VERROR_SET(err, VERR_INVALID_PARAMETER, "conf_load [%s] failed", file);
    return -1;
  }
  int rc = -1;
  // The body runs once; the loop is there so that a break from any failed step reaches conf_close
  // with rc still -1.
  do {
    if (!conf_has_sec(c, name)) {
      VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy name [%s] does not exist", name);
      break;
    }
    const char *proto = conf_get(c, name, "proto", "");
    int id = conf_proxy_2_id(proto, err);
    if (id < 0) break;
    rec->id = id;
    snprintf(rec->proto, sizeof rec->proto, "%s", proto);
    int port = conf_get_int(c, name, "port", 0);
    // Checked before the cast to uint16_t, which would turn 65537 into 1. A missing port reads as
    // 0 and passes here; conf_proxy_get refuses it.
    if (port < 0 || port > 65535) {
      VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy port [%d] invalid", port);
      break;
    }
    rec->port = (uint16_t)port;
    if (!copy_field(rec->addr, sizeof rec->addr, conf_get(c, name, "ip", "")) ||
        !copy_field(rec->user, sizeof rec->user, conf_get(c, name, "user", ""))) {
      VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy name [%s]: a field is too long", name);
      break;
    }
    if (!hex_decode(conf_get(c, name, "pwd", ""), rec->pwd, sizeof rec->pwd)) {
      // Clears whatever the decoder may have left in the field before it failed.
      rec->pwd[0] = 0;
      VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy pwd [%s] invalid", "***");  // never the password's text
      break;
    }
    if (url != nullptr) {
      // Credentials go into the URL only when both the user and the password are set.
      int n = rec->user[0] && rec->pwd[0]
                  ? snprintf(url, URL_STORE_SIZE, "%s://%s:%s@%s:%d", rec->proto, rec->user, rec->pwd, rec->addr,
                             rec->port)
                  : snprintf(url, URL_STORE_SIZE, "%s://%s:%d", rec->proto, rec->addr, rec->port);
      if (n < 0 || n >= (int)URL_STORE_SIZE) {  // a cut URL would name another host
        url[0] = 0;
        VERROR_SET(err, VERR_INVALID_PARAMETER, "proxy name [%s]: a field is too long", name);
        break;
      }
    }
    rc = 0;
  } while (false);
  conf_close(c);
  return rc;
}

int conf_proxy_save(const char *file, const char *name, const conf_proxy_t *rec) {
  if (file == nullptr || name == nullptr || rec == nullptr) return -1;
  if (!mode_ok(file, nullptr)) return -1;
  // The text comes from the id, and rec->proto is ignored. PROXY_NONE has no text, so such a
  // record cannot be saved.
  const char *proto = proto_text(rec->id);
  if (proto == nullptr) return -1;
  conf_t *c = conf_create_load(file);  // an absent file is made with mode 0600
  if (c == nullptr) {
    PL_LOG(LOG_LV_ERR, "net", "conf_create_load %s failed\n", file);
    return -1;
  }
  std::string pwd = hex_encode(rec->pwd);
  // Joined with | and not ||, so all five values are set in turn and rc is 0 only if each call
  // returned 0.
  int rc = conf_set(c, name, "proto", proto) | conf_set(c, name, "ip", rec->addr) |
           conf_set_int(c, name, "port", rec->port) | conf_set(c, name, "user", rec->user) |
           conf_set(c, name, "pwd", pwd.c_str());
  if (rc == 0) rc = conf_save(c);
  conf_close(c);
  return rc == 0 ? 0 : -1;
}

bool conf_proxy_exist(const char *name) {
  conf_t *c = open_proxy_file();
  bool found = c && conf_has_sec(c, name);
  conf_close(c);
  return found;
}

str_vector_t *conf_proxy_list() {
  conf_t *c = open_proxy_file();
  str_vector_t *v = c ? conf_get_secs(c) : nullptr;
  conf_close(c);
  // Without a file the caller still gets a vector, an empty one, and can free it in the same way.
  return v ? v : str_vector_new(STR_VEC_OWN);
}

char *conf_proxy_name(int n, char *out) {
  if (out == nullptr) return out;
  out[0] = 0;
  str_vector_t *v = conf_proxy_list();
  // Testing n >= 1 keeps 0 from reaching data[-1]; the name for n = 1 is data[0].
  if (v && n >= 1 && (uint32_t)n <= v->count) snprintf(out, kNameSize, "%s", v->data[n - 1]);
  str_vector_free(v);
  return out;
}

int conf_proxy_load_idx(int n, char *name, conf_proxy_t *rec) {
  char buf[kNameSize];
  conf_proxy_name(n, buf);
  if (buf[0] == 0 || proxy_file() == nullptr) return -1;
  if (name != nullptr) snprintf(name, kNameSize, "%s", buf);
  return conf_proxy_load(proxy_file(), buf, rec, nullptr, nullptr);
}

int conf_proxy_update(const char *old_name, const char *new_name, const conf_proxy_t *rec) {
  const char *file = proxy_file();
  if (file == nullptr || old_name == nullptr || new_name == nullptr) return -1;
  // A rename is saved on its own before conf_proxy_save opens the file again and writes the
  // fields. If that second save fails, the entry can already carry the new name with its old
  // fields.
  if (strcmp(old_name, new_name) != 0) {
    if (!mode_ok(file, nullptr)) return -1;
    conf_t *c = conf_load(file);
    if (c != nullptr) {
      // A missing old section is not an error: rc stays 0, and conf_proxy_save below writes the
      // entry under the new name.
      int rc = conf_has_sec(c, old_name) ? conf_rename_sec(c, old_name, new_name) : 0;
      if (rc == 0) rc = conf_save(c);
      conf_close(c);
      if (rc != 0) return -1;
    }
  }
  return conf_proxy_save(file, new_name, rec);
}
