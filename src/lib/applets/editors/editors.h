// The editors' entries: the sed applet and sed on a string, with the
// request record of the string entry.
#pragma once
#include <cstdint>

#include "libpal/basic/verror.h"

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
