// Portable error codes with their messages, the conversions to and from the
// OS error numbers, the error record verror_t and the id/name tables.
#pragma once
#include <cstdarg>

struct verrmsg_t {
  const char *msg;
  int code;
};

struct verror_t {
  const char *file;
  const char *func;
  int line;
  int code;
  char text[4096];
};

struct idname_t {
  int id;
  const char *name;
};

const char *verr2str(int code);
int os_verr_get(int os_errno);
int verr_2_posix(int code);
void os_verr_set(int code);
void os_set_verrno(int code);
const char *os_strerror(int os_errno);
const char *os_last_strerror();
char *os_errno_2_str(int os_errno, char *buf, int size);

void verror_set(verror_t *rec, const char *file, int line, const char *func, int code, const char *fmt, ...)
    __attribute__((format(printf, 6, 7)));
void verror_set2(verror_t *rec, const char *file, int line, const char *func, int code, const char *extra,
                 const char *fmt, ...) __attribute__((format(printf, 7, 8)));
const char *verror_msg(const verror_t *rec);
void verror_copy(verror_t *dst, const verror_t *src);

const char *idname_get(int id, const idname_t *table, int count);
const char *idname_bget(int id, const idname_t *table, int count);
int idname_find(const char *name, const idname_t *table, int count);
int idname_set(int id, idname_t *table, int count, const char *name);
int idname_find_ptr(const char *name, const idname_t *table, int count);
void idname_sort(idname_t *table, int count);

// Records the calling place in a verror_t.
#define VERROR_SET(rec, code, ...) verror_set(rec, __FILE__, __LINE__, __func__, code, __VA_ARGS__)
