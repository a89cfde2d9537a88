// The pcap file writer: header and record layout in either byte order,
// appending to a file, and capping a file by rewriting its newer half.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libbsvf/pcap.h"
#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"

namespace {

// Writes classic pcap files through stdio, converting every header field to the byte order chosen
// in the pcap_t. A description is made first, then a dumper is opened on it, either fresh or
// appending, and records go out one by one through that dumper's stream. The dumper owns the
// stream and a copy of the path, which the size cap needs to read and reopen the file. It only
// borrows the pcap_t, which must therefore outlive it.
template <typename T>
T order(T v, bool swap) {
  if (!swap) return v;
  if constexpr (sizeof(T) == 2) return (T)__builtin_bswap16((uint16_t)v);
  else return (T)__builtin_bswap32((uint32_t)v);
}

void put(uint8_t *&p, auto v) {
  memcpy(p, &v, sizeof v);
  p += sizeof v;
}

// Fields are copied one at a time, so struct padding and the swapped member never reach the file:
// 4 + 2 + 2 + 4 + 4 + 4 + 4 = 24 bytes, exactly PCAP_HDR_SIZE.
void header_bytes(const pcap_t *pc, uint8_t out[PCAP_HDR_SIZE]) {
  bool s = pc->swapped != 0;
  uint8_t *p = out;
  put(p, order(pc->magic, s));
  put(p, order(pc->version_major, s));
  put(p, order(pc->version_minor, s));
  put(p, order(pc->thiszone, s));
  put(p, order(pc->sigfigs, s));
  put(p, order(pc->snaplen, s));
  put(p, order(pc->linktype, s));
}

bool write_header(pcap_dumper_t *d) {
  uint8_t h[PCAP_HDR_SIZE];
  header_bytes(d->p, h);
  return fwrite(h, 1, sizeof h, d->fp) == sizeof h;
}

// Takes over fp: on failure the stream is closed here, so callers just return null.
pcap_dumper_t *make_dumper(pcap_t *p, const char *path, FILE *fp) {
  auto *d = static_cast<pcap_dumper_t *>(os_malloc(sizeof(pcap_dumper_t)));
  size_t n = strlen(path);
  char *copy = static_cast<char *>(os_malloc(n + 1));
  if (d == nullptr || copy == nullptr) {
    os_free(d);
    os_free(copy);
    fclose(fp);
    return nullptr;
  }
  memcpy(copy, path, n + 1);
  *d = pcap_dumper_t{p, 0, fp, copy};
  return d;
}

// The whole file through its own stream opened for reading.
bool read_file(const char *path, std::vector<uint8_t> &out) {
  FILE *fp = fopen(path, "rb");
  if (fp == nullptr) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = !ferror(fp);
  fclose(fp);
  return ok;
}

}  // namespace

pcap_t *pcap_open_dead(int linktype, int snaplen, int byte_order) {
  auto *p = static_cast<pcap_t *>(os_malloc(sizeof(pcap_t)));
  if (p == nullptr) return nullptr;
  *p = pcap_t{PCAP_MAGIC, 2, 4, 0, 0, (uint32_t)snaplen, (uint32_t)linktype, byte_order == 1 ? 1 : 0};
  return p;
}

void pcap_close(pcap_t *p) { os_free(p); }

pcap_dumper_t *pcap_dump_open(pcap_t *p, const char *path) {
  if (p == nullptr || path == nullptr) return nullptr;
  FILE *fp = fopen(path, "wb");
  if (fp == nullptr) return nullptr;
  pcap_dumper_t *d = make_dumper(p, path, fp);
  if (d && !write_header(d)) {
    pcap_dump_close(d);
    return nullptr;
  }
  return d;
}

pcap_dumper_t *pcap_dump_open_append(pcap_t *p, const char *path) {
  if (p == nullptr || path == nullptr) return nullptr;
  FILE *fp = fopen(path, "ab+");
  if (fp == nullptr) return nullptr;
  pcap_dumper_t *d = make_dumper(p, path, fp);
  if (d == nullptr) return nullptr;
  // The seek makes ftell report the file's size, since an append stream need not start at the end.
  // The header is written just for an empty file, so a later open continues after the existing
  // records.
  if (fseek(fp, 0, SEEK_END) != 0 || (ftell(fp) == 0 && !write_header(d))) {
    pcap_dump_close(d);
    return nullptr;
  }
  return d;
}

void pcap_dump(pcap_dumper_t *d, const pcap_pkthdr_t *h, const void *data) {
  // Null data is accepted when caplen is 0, which gives a record of just the 16 header bytes.
  if (d == nullptr || d->fp == nullptr || h == nullptr || (data == nullptr && h->caplen > 0)) return;
  bool s = d->p->swapped != 0;
  uint8_t rec[PCAP_REC_HDR_SIZE], *p = rec;
  put(p, order(h->sec, s));
  put(p, order(h->usec, s));
  put(p, order(h->caplen, s));
  put(p, order(h->len, s));
  fwrite(rec, 1, sizeof rec, d->fp);
  if (h->caplen) fwrite(data, 1, h->caplen, d->fp);
}

int pcap_dump_flush(pcap_dumper_t *d) {
  if (d == nullptr || d->fp == nullptr) return -1;
  return fflush(d->fp) == 0 ? 0 : -1;
}

int pcap_dump_set_fsize(pcap_dumper_t *d, int cap) {
  if (d == nullptr || d->fp == nullptr || cap <= 0) return -1;
  // read_file opens the path afresh and would miss bytes still buffered in this stream.
  fflush(d->fp);
  long size = fseek(d->fp, 0, SEEK_END) == 0 ? ftell(d->fp) : -1;
  if (size < 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "bsvf", "ftell error: ");
    return -1;
  }
  if (size < cap) return 0;
  std::vector<uint8_t> data;
  if (!read_file(d->path, data)) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "bsvf", "fopen error: ");
    return -1;
  }
  // Record boundaries from the header on, each caplen read in host order.
  size_t off = PCAP_HDR_SIZE, half = (size_t)cap / 2;
  // With cap 1000 and records of 16 + 84 bytes, off goes 24, 124, 224, 324, 424, 524 and stops at
  // the first boundary not below 500, so everything from byte 524 on is kept.
  while (off < half && off + PCAP_REC_HDR_SIZE <= data.size()) {
    uint32_t caplen;
    memcpy(&caplen, data.data() + off + 8, 4);
    off += PCAP_REC_HDR_SIZE + (size_t)caplen;
  }
  // Either the last caplen led past the end, or the data ran out before the halfway mark; both are
  // caught before the file is truncated.
  if (off > data.size() || off < half) {
    PL_LOG(LOG_LV_ERR, "bsvf", "file error offset=%d fsize=%d\n", (int)off, (int)data.size());
    return -1;
  }
  // The records to keep must already be in data, because reopening with "wb+" empties the file.
  fclose(d->fp);
  d->fp = fopen(d->path, "wb+");
  if (d->fp == nullptr) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "bsvf", "fopen error: ");
    return -1;
  }
  write_header(d);
  if (off < data.size()) fwrite(data.data() + off, 1, data.size() - off, d->fp);
  fflush(d->fp);
  fseek(d->fp, 0, SEEK_END);
  return 0;
}

void pcap_dump_close(pcap_dumper_t *d) {
  if (d == nullptr) return;
  if (d->fp) fclose(d->fp);
  os_free(d->path);
  os_free(d);
}

int pcap_dump_reset(pcap_dumper_t *) { return -1; }
int pcap_dump_sync(pcap_dumper_t *) { return -1; }
