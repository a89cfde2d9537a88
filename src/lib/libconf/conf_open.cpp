// The configuration front end: the driver table (filled on the first open),
// opening by file name or from text, and the driver operations passed through.
#include <cstring>

#include "libconf/conf.h"
#include "libconf/ini/ini_conf.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

namespace {

// Routes configuration calls to a format driver through its table of function pointers. Opening by
// name asks the filled slots whether they match, opening from text picks by id, and both pair the
// resulting document with its driver in a conf_t. Later calls need just that handle, and
// conf_close gives the document back to the same driver. The driver table and the INI operations
// are shared by the whole process and are filled before the first search.
conf_ops_t g_ini_ops;
const conf_ops_t *g_drivers[CONF_DRV_SLOTS];

// The INI driver takes the first free slot; the table never changes later.
void drivers_init() {
  // A static local is initialised once even when several threads make their first open together;
  // the others wait until the table is filled.
  static const bool done = [] {
    ini_conf_ops(&g_ini_ops);
    for (auto &slot : g_drivers)
      if (slot == nullptr) {
        slot = &g_ini_ops;
        break;
      }
    return true;
  }();
  (void)done;
}

// Takes ownership of doc: if the handle can't be allocated, the document is closed here, because
// no caller could reach it any more.
conf_t *wrap(void *doc, const conf_ops_t *ops) {
  if (doc == nullptr) return nullptr;
  auto *c = static_cast<conf_t *>(os_malloc(sizeof(conf_t)));
  if (c == nullptr) {
    ops->close(doc);
    return nullptr;
  }
  c->doc = doc;
  c->ops = ops;
  return c;
}

}  // namespace

// The condition is also passed on as text through #cond. ret may be left empty, as conf_dump does,
// for a function returning void.
#define CONF_CHECK(cond, ret) PL_ASSERT_RET_TAG("conf", cond, #cond, ret)

conf_t *conf_open(const char *name, int create) {
  CONF_CHECK(name != nullptr, nullptr);
  drivers_init();
  for (const conf_ops_t *ops : g_drivers)
    if (ops != nullptr && ops->match(name) == 0) return wrap(ops->open(name, create), ops);
  return nullptr;
}

conf_t *conf_load(const char *name) { return conf_open(name, 0); }
conf_t *conf_create_load(const char *name) { return conf_open(name, 1); }

conf_t *conf_load_str(const char *text, int drv_id) {
  CONF_CHECK(text != nullptr, nullptr);
  drivers_init();
  for (const conf_ops_t *ops : g_drivers)
    if (ops != nullptr && ops->id == drv_id) return wrap(ops->open_str(text), ops);
  return nullptr;
}

void conf_close(conf_t *conf) {
  if (conf == nullptr) return;
  // The document goes first, while conf still holds the pointers needed to release it.
  conf->ops->close(conf->doc);
  os_free(conf);
}

const char *conf_get(conf_t *conf, const char *sec, const char *key, const char *def) {
  // A null handle looks like an absent key, so conf_get_int on one ends in its own default.
  CONF_CHECK(conf != nullptr, def);
  return conf->ops->get(conf->doc, sec, key, def);
}

int conf_set(conf_t *conf, const char *sec, const char *key, const char *val) {
  CONF_CHECK(conf != nullptr, -1);
  return conf->ops->set(conf->doc, sec, key, val);
}

str_vector_t *conf_get_secs(conf_t *conf) {
  CONF_CHECK(conf != nullptr, nullptr);
  return conf->ops->secs(conf->doc);
}

str_vector_t *conf_get_keys(conf_t *conf, const char *sec) {
  CONF_CHECK(conf != nullptr, nullptr);
  return conf->ops->keys(conf->doc, sec);
}

int conf_del_sec(conf_t *conf, const char *sec) {
  CONF_CHECK(conf != nullptr, -1);
  return conf->ops->del_sec(conf->doc, sec);
}

int conf_del_key(conf_t *conf, const char *sec, const char *key) {
  CONF_CHECK(conf != nullptr, -1);
  return conf->ops->del_key(conf->doc, sec, key);
}

int conf_rename_sec(conf_t *conf, const char *sec, const char *nsec) {
  CONF_CHECK(conf != nullptr, -1);
  return conf->ops->rename_sec(conf->doc, sec, nsec);
}

int conf_rename_key(conf_t *conf, const char *sec, const char *key, const char *nkey) {
  CONF_CHECK(conf != nullptr, -1);
  return conf->ops->rename_key(conf->doc, sec, key, nkey);
}

void conf_dump(conf_t *conf) {
  CONF_CHECK(conf != nullptr, );
  conf->ops->dump(conf->doc);
}

int conf_save(conf_t *conf) {
  CONF_CHECK(conf != nullptr, -1);
  return conf->ops->save(conf->doc);
}
