// A minimal writer of classic pcap capture files: the file header, one
// packet record per call, appending, and a size cap that drops the oldest half.
//
// Uses: the platform layer (libpal) and the log call. Unit tests: tests/unit/libbsvf/.
#pragma once
#include <cstdint>
#include <cstdio>

enum : uint32_t { PCAP_MAGIC = 0xa1b2c3d4, PCAP_HDR_SIZE = 24, PCAP_REC_HDR_SIZE = 16 };

// A capture description (no live capture). The first six fields are the
// file header as the format defines it.
struct pcap_t {
  uint32_t magic;
  uint16_t version_major, version_minor;
  int32_t thiszone;
  uint32_t sigfigs;
  uint32_t snaplen;
  uint32_t linktype;
  int swapped;
};

struct pcap_pkthdr_t {
  uint32_t sec, usec, caplen, len;
};

// An open capture file; mode 0 is a file (the only mode made here).
struct pcap_dumper_t {
  pcap_t *p;
  int mode;
  FILE *fp;  // null after a failed reopen: writes are then dropped
  char *path;
};

// byte_order 1 writes every header field byte-swapped.
pcap_t *pcap_open_dead(int linktype, int snaplen, int byte_order);
void pcap_close(pcap_t *p);
pcap_dumper_t *pcap_dump_open(pcap_t *p, const char *path);
pcap_dumper_t *pcap_dump_open_append(pcap_t *p, const char *path);
void pcap_dump(pcap_dumper_t *d, const pcap_pkthdr_t *h, const void *data);
int pcap_dump_flush(pcap_dumper_t *d);
// When the file has reached cap bytes, keeps the header and the records from
// the first boundary at or beyond cap / 2. 0, or -1 (logged; file kept).
int pcap_dump_set_fsize(pcap_dumper_t *d, int cap);
void pcap_dump_close(pcap_dumper_t *d);
int pcap_dump_reset(pcap_dumper_t *d);  // -1: files have no such operation
int pcap_dump_sync(pcap_dumper_t *d);   // -1: files have no such operation
