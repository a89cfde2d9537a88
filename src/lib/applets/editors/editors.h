// The editors' entries: the awk and sed applets, and awk and sed run on a
// string (input text or file list in, output as a text or into the caller's
// buffer) with the request records of those string entries.
#pragma once
#include <cstddef>
#include <cstdint>

#include "libpal/basic/verror.h"

// ---- awk ----

int awk_main(int argc, char **argv);

struct awk_state_t;

// Receives everything an awk run writes to its standard output; the length
// is always -1 (the text is NUL-terminated).
using awk_out_fn = int (*)(const char *text, int len, void *ctx);

// The request of an awk run on a string: zeroed by the caller, then filled.
struct bb_str_req_t {
  verror_t error;        // a syntax or run-time error of the program: code -1 and the message
  const char *fs;        // becomes FS as given (no escapes), or null
  const char *assigns;   // tab-separated name=value items applied before the parse, or null
  char *program;         // the entry points keep a private copy here
  awk_out_fn out_proc;   // standard output of the run, or null
  char *out_buf;         // awk_buf's buffer
  int out_size;          // its size in bytes
  void *out_ctx;         // the callback's context
  const char *input;     // input records, used when no file list is given
  const char *files;     // tab-separated input file names, or null
  int overflow;          // set when awk_buf's output did not fit
};

// Runs program over text; everything written to the standard output, joined
// (an empty text when nothing came). Free the result with os_free.
char *awk_str(const char *text, const char *program, bb_str_req_t *req);
// The same into out (size bytes, emptied first): awk_api_run's result, or -1
// when the output did not fit (the buffer is then left empty).
int awk_buf(const char *text, char *out, int size, const char *program, bb_str_req_t *req);
awk_state_t *awk_api_init(bb_str_req_t *req);
int awk_api_run(bb_str_req_t *req);
int awk_api_free(awk_state_t *st);

// ---- sed ----

struct sed_state_t;

int sed_main(int argc, char **argv);

// The request of the sed string entry, zeroed by the caller.
struct bb_sed_req_t {
  uint32_t flags;  // bit 0: with a file list, each file is a pass of its own
  verror_t error;  // filled by script errors: code -1 and the message
  const char *script;  // lines separated by line feeds
  // Receives everything the script writes to the standard output, as a
  // NUL-terminated text (len is always -1); 0 to go on.
  int (*output_cb)(const char *text, int len, void *ctx);
  char *out_buf;  // sed_buf's buffer and its size
  int out_size;
  void *out_ctx;
  const char *input;  // the input text, or null
  const char *const *files;  // input files ended by null, when input is null
};

// Runs script over text; the output as a new text (os_free), empty when
// nothing was written or on an error (then req->error holds it).
char *sed_str(const char *text, const char *script, bb_sed_req_t *req);
// The same into out (size bytes, emptied first); sed_api_run's result, or
// -1 when the output did not fit (the buffer is left empty).
int sed_buf(const char *text, char *out, int size, const char *script, bb_sed_req_t *req);
sed_state_t *sed_api_init(bb_sed_req_t *req);
// 0 after a normal run, 255 after a fatal error, -1 when the script did
// not compile.
int sed_api_run(bb_sed_req_t *req);
int sed_api_free(sed_state_t *state);
