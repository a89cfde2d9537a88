// The INI driver: documents opened from a file (created empty on request)
// or a text, the section/key operations by "section<TAB>key", and the save.
#include "libconf/ini/ini_conf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "libconf/conf.h"
#include "libconf/ini/iniparser.h"
#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/regex/str_glob.h"
#include "libpal/string/str_vector.h"
#include "libpal/vfile/qxfile.h"

namespace {

constexpr uint32_t kVecFlags = STR_VEC_OWN | STR_VEC_NO_EMPTY | STR_VEC_UNIQUE;

// path is null for a document parsed from a text.
struct ini_doc_t {
  char *path;
  dictionary *d;
};

dictionary *dict(void *doc) { return static_cast<ini_doc_t *>(doc)->d; }

std::string full_key(const char *sec, const char *key) { return std::string(sec) + '\t' + key; }

ini_doc_t *new_doc(const char *path, dictionary *d) {
  if (d == nullptr) return nullptr;
  auto *doc = static_cast<ini_doc_t *>(os_malloc(sizeof(ini_doc_t)));
  char *p = path ? os_strdup(path) : nullptr;
  if (doc == nullptr || (path && p == nullptr)) {
    os_free(doc);
    os_free(p);
    dictionary_free(d);
    return nullptr;
  }
  doc->path = p;
  doc->d = d;
  return doc;
}

int ini_match(const char *name) { return pl_glob_match_list_icase(name, kIniConfPatterns) ? 0 : 1; }

// Only an absent file is created: a file that exists but cannot be read is
// a failure, never truncated. A created file is private to its owner, as
// configuration files may hold passwords.
void *ini_open(const char *name, int create) {
  if (name == nullptr || ini_file_check(name) < 0) return nullptr;
  FILE *fp = fopen(name, "r");
  if (fp != nullptr) {
    fclose(fp);
  } else {
    if (!create || errno != ENOENT) return nullptr;
    if (pl_glob_match_list_icase(name, "*.dat") && ini_get_decode_hook() == nullptr) return nullptr;
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return nullptr;
    if (fd >= 0) close(fd);
  }
  return new_doc(name, ini_load_file(name));
}

void *ini_open_str(const char *text) { return new_doc(nullptr, ini_load_str(text)); }

void ini_close(void *doc) {
  if (doc == nullptr) return;
  auto *d = static_cast<ini_doc_t *>(doc);
  os_free(d->path);
  dictionary_free(d->d);
  os_free(d);
}

const char *ini_get(void *doc, const char *sec, const char *key, const char *def) {
  if (sec == nullptr || key == nullptr) return def;
  return ini_get_str(dict(doc), full_key(sec, key).c_str(), def);
}

// An entry is taken only when the saved file reads it back the same: no
// line breaks, no over-long line, names that survive the file's trimming.
// The empty section holds the keys written before any section.
int ini_set(void *doc, const char *sec, const char *key, const char *val) {
  if (sec == nullptr || key == nullptr) return -1;
  if (val == nullptr) val = "";
  if ((*sec && !ini_section_name_ok(sec)) || ini_entry_quote(key, val, "=") < 0) {
    PL_LOG(LOG_LV_ERR, "conf", "entry [%s] [%s] cannot be stored in an INI file\n", sec, key);
    return -1;
  }
  dictionary *d = dict(doc);
  if (*sec && !ini_has_entry(d, sec) && dictionary_set_value(d, sec, nullptr) != 0) return -1;
  return ini_set_entry(d, full_key(sec, key).c_str(), val);
}

str_vector_t *ini_secs(void *doc) {
  str_vector_t *v = str_vector_new(kVecFlags);
  dictionary *d = dict(doc);
  for (int i = 0; v && i < d->size; i++)
    if (d->key[i] && strchr(d->key[i], '\t') == nullptr && str_vector_push_back(v, d->key[i]) < 0) {
      str_vector_free(v);
      return nullptr;
    }
  return v;
}

str_vector_t *ini_keys(void *doc, const char *sec) {
  if (sec == nullptr) return nullptr;
  str_vector_t *v = str_vector_new(kVecFlags);
  dictionary *d = dict(doc);
  size_t len = strlen(sec);
  for (int i = 0; v && i < d->size; i++) {
    const char *k = d->key[i];
    if (k && strncmp(k, sec, len) == 0 && k[len] == '\t' && str_vector_push_back(v, k + len + 1) < 0) {
      str_vector_free(v);
      return nullptr;
    }
  }
  return v;
}

int ini_del_sec(void *doc, const char *sec) { return ini_unset_sec(dict(doc), sec); }

int ini_del_key(void *doc, const char *sec, const char *key) {
  if (sec == nullptr || key == nullptr) return -1;
  return ini_del_entry(dict(doc), full_key(sec, key).c_str());
}

int ini_rename_sec(void *doc, const char *sec, const char *nsec) {
  if (sec == nullptr || nsec == nullptr) return -2;
  if (*sec == 0 || *nsec == 0 || !ini_section_name_ok(nsec)) {
    PL_LOG(LOG_LV_ERR, "conf", "section [%s] cannot be renamed to [%s]\n", sec, nsec);
    return -1;
  }
  return ini_secrename(dict(doc), sec, nsec);
}

// Not offered by this driver: the caller learns that nothing changed.
int ini_rename_key(void *, const char *, const char *, const char *) {
  PL_LOG(LOG_LV_WARN, "conf", "noimpl\n");
  return -1;
}

void ini_dump(void *doc) {
  if (qx_stdout == nullptr) return;
  ini_write_all(dict(doc), qx_stdout);
  qx_fflush(qx_stdout);
}

int ini_save(void *doc) {
  auto *d = static_cast<ini_doc_t *>(doc);
  if (d->path == nullptr) return -1;
  return ini_save_file(d->d, d->path);
}

}  // namespace

void ini_conf_ops(conf_ops_t *ops) {
  if (ops == nullptr) return;
  *ops = conf_ops_t{CONF_DRV_INI, ini_match,  ini_open,    ini_open_str,   ini_close,      ini_get,  ini_set, ini_secs,
                    ini_keys,     ini_del_sec, ini_del_key, ini_rename_sec, ini_rename_key, ini_dump, ini_save};
}
