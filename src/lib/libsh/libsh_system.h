// Pipelines: system2 hands one to the OS shell, the program's own stages as new processes of it;
// system3 runs the program's own commands in the process, each stage's output the next one's input.
#pragma once
#include <cstddef>

struct libsh_ctx;

enum { LIBSH_SYSTEM2_SIZE = 4096 };  // the OS command text, its NUL included

// The OS command's decoded result, -1 for a syntax error or a command text
// that does not fit (nothing runs). out and err get new texts (null when
// empty) that the caller frees with os_free.
int libsh_system2(const char *text, char **out, char **err);
// 0 when every stage returned 0, else the status of the first that did not
// (-1 for a syntax error or an unknown command). ctx may be null (a session
// of its own that writes no end bytes); input may be null (empty).
int libsh_system3(libsh_ctx *ctx, const char *text, const char *input, char **out, char **err);

// The same with byte counts, for outputs that may hold NUL bytes.
struct libsh_capture_t {
  char *out;
  size_t out_len;
  char *err;
  size_t err_len;
};
int libsh_system2_capture(const char *text, libsh_capture_t *cap);
int libsh_system3_capture(libsh_ctx *ctx, const char *text, const char *input, size_t input_len,
                          libsh_capture_t *cap);

int libsh_cmd_system2(libsh_ctx *ctx, int argc, char **argv);
int libsh_cmd_system3(libsh_ctx *ctx, int argc, char **argv);
void libsh_system2_usage(libsh_ctx *ctx);
void libsh_system3_usage(libsh_ctx *ctx);
