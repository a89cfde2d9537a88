// Portable error codes with their messages, the conversions to and from the
// OS error numbers, the error record verror_t and the id/name tables.
#pragma once
#include <cstdarg>

// Codes that many components return by name. 0 is success; every failure is
// negative; the message table holds the whole vocabulary.
enum : int {
  VINF_SUCCESS = 0,
  VERR_GENERAL_FAILURE = -1,
  VERR_INVALID_PARAMETER = -2,
  VERR_INVALID_MAGIC = -3,
  VERR_INVALID_HANDLE = -4,
  VERR_INVALID_POINTER = -6,
  VERR_NO_MEMORY = -8,
  VERR_NOT_IMPLEMENTED = -12,
  VERR_CANCELLED = -14,
  VERR_NOT_SUPPORTED = -37,
  VERR_ACCESS_DENIED = -38,
  VERR_INTERRUPTED = -39,
  VERR_TIMEOUT = -40,
  VERR_BUFFER_OVERFLOW = -41,
  VERR_TOO_MUCH_DATA = -42,
  VERR_TRY_AGAIN = -52,
  VERR_OUT_OF_RANGE = -54,
  VERR_NOT_FOUND = -78,
  VERR_FILE_NOT_FOUND = -102,
  VERR_PATH_NOT_FOUND = -103,
  VERR_ALREADY_EXISTS = -105,
  VERR_EOF = -110,
  VERR_NOT_A_DIRECTORY = -126,
  VERR_IS_A_DIRECTORY = -127,
};

// One row of the message table; the table ends with a row whose msg is null.
struct verrmsg_t {
  const char *msg;
  int code;
};

// The error record: the failing place, its code and a formatted message.
// An empty text means the code's table message applies. Owned by the caller.
struct verror_t {
  const char *file;
  const char *func;
  int line;
  int code;
  char text[4096];
};

// One row of an id/name vocabulary table; name may be null.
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
#define VERROR_SET2(rec, code, extra, ...) verror_set2(rec, __FILE__, __LINE__, __func__, code, extra, __VA_ARGS__)
