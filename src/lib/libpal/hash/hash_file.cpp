// The digests' whole-file reader and the comma-separated text form of their
// running contexts.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "libpal/hash/hash_int.h"
#include "libpal/os/posix/os_file.h"
#include "libpal/string/str_num.h"

namespace {
// Streams a file through a callback in large blocks, and turns a digest's running state into text
// and back. The reader reuses one heap buffer for every block, so the callback must finish with
// the bytes before it returns. Save and load agree only when given the same word and byte counts,
// since the text carries no lengths.
constexpr size_t kBlock = 2u << 20;
constexpr uint32_t kReadFlags = 0x1081;  // read, shared, portable flags
}  // namespace

int hash_file_blocks(const char *path, const std::function<void(const unsigned char *, size_t)> &fn) {
  os_file_t *f = os_file_open(path, kReadFlags);
  if (f == nullptr) return -1;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kBlock]);
  int rc = 0;
  for (;;) {
    // A block is filled whole unless the file ends, so "short" means the end.
    size_t got = 0;
    // A read may return less than asked, so reading goes on until the block is full or the file
    // ends.
    while (got < kBlock) {
      ssize_t n = os_file_read(f, buf.get() + got, kBlock - got);
      if (n < 0) {
        rc = -1;
        break;
      }
      if (n == 0) break;
      got += (size_t)n;
    }
    if (rc != 0) break;
    // A 4 MiB file gives two full blocks and then an empty one; an empty file gives one call with
    // length 0.
    fn(buf.get(), got);
    if (got < kBlock) break;
  }
  os_file_close(f);
  return rc;
}

void hash_ctx_save(const uint32_t *words, int nwords, const uint8_t *bytes, int nbytes, char *out, size_t size) {
  if (size == 0) return;
  std::string text;
  char field[16];
  for (int i = 0; i < nwords; i++) text.append(field, (size_t)snprintf(field, sizeof field, "%x,", words[i]));
  for (int i = 0; i < nbytes; i++) text.append(field, (size_t)snprintf(field, sizeof field, "%x,", bytes[i]));
  if (!text.empty()) text.pop_back();
  // Text that does not fit is cut, still terminated, with no error reported.
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(out, text.data(), n);
  out[n] = '\0';
}

int hash_ctx_load(const char *text, uint32_t *words, int nwords, uint8_t *bytes, int nbytes) {
  if (text == nullptr) return -1;
  int want = nwords + nbytes, count = 1;
  for (const char *s = text; *s; s++) count += *s == ',';
  // The count is checked before anything is written, so a mismatch leaves words and bytes
  // unchanged.
  if (count != want) return -1;
  const char *s = text;
  for (int i = 0; i < want; i++) {
    const char *e = strchr(s, ',');
    std::string field(s, e ? (size_t)(e - s) : strlen(s));
    if (i < nwords) words[i] = str_ato32x(field.c_str());
    else bytes[i - nwords] = str_ato8x(field.c_str());
    // Steps over the comma, except after the last field, where s stops on the terminator.
    s += field.size() + (e != nullptr);
  }
  return 0;
}
