// The pointer-array registry shared by the settable-variable, command-item
// and show-item managers: records kept in registration order, found by name.
#pragma once
#include <cstring>

#include "liblog/log2.h"
#include "libpal/memory/mem_array.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_buf.h"
#include "libpal/string/str_vector.h"

namespace qx_var {

// Each manager derives from this record; T is the record type, which has a
// name. The records stay with their owners; the manager holds pointers.
template <class T> struct reg_t {
  mem_array_t items;

  // A new manager M (derived from reg_t<T>), or null.
  template <class M> static M *create() {
    auto *m = static_cast<M *>(os_malloc0(sizeof(M)));
    if (m != nullptr && mem_array_init(&m->items) != 0) {
      os_free(m);
      return nullptr;
    }
    return m;
  }
  template <class M> static void destroy(M *m) {
    if (m == nullptr) return;
    mem_array_exit(&m->items);
    os_free(m);
  }

  uint32_t count() const { return items.count; }
  T *at(uint32_t i) const { return static_cast<T *>(items.data[i]); }

  // Linear, exact and case-sensitive; the first match wins.
  T *find(const char *name) const {
    if (name == nullptr) return nullptr;
    for (uint32_t i = 0; i < items.count; i++)
      if (strcmp(at(i)->name, name) == 0) return at(i);
    return nullptr;
  }

  // complete tells whether the record has what it needs to be used; the
  // message of an incomplete one names it with "%s".
  int add(T *rec, bool complete, const char *incomplete_fmt) {
    if (rec == nullptr || rec->name == nullptr) return -1;
    if (find(rec->name) != nullptr) {
      PL_LOG(LOG_LV_ERR, "pal", "error: var=%s already exists\n", rec->name);
      return -1;
    }
    if (!complete) {
      PL_LOG(LOG_LV_ERR, "pal", incomplete_fmt, rec->name);
      return -1;
    }
    return mem_array_push(&items, rec) < 0 ? -1 : 0;
  }

  // A new array of copies of the names, in registration order.
  str_array_t *names() const {
    str_array_t *a = str_array_new(items.count, STR_VEC_OWN);
    if (a == nullptr) return nullptr;
    for (uint32_t i = 0; i < items.count; i++)
      if (str_array_push(a, at(i)->name) != 0) {
        str_array_free(a);
        return nullptr;
      }
    return a;
  }

  // A new text made of one line per record (line appends it); an empty
  // manager gives an empty text. Null when memory runs out.
  template <class F> char *lines(F line) const {
    str_buf_t *b = str_buf_new();
    if (b == nullptr) return nullptr;
    for (uint32_t i = 0; i < items.count; i++)
      if (line(b, at(i)) < 0) {
        str_buf_free(b);
        return nullptr;
      }
    return str_buf_detach_str(b);
  }
};

// Texts of records may be null; they print as empty.
inline const char *text_or_empty(const char *s) { return s ? s : ""; }

}  // namespace qx_var
