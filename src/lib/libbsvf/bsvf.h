// Binary records kept in pcap files: one captured packet per record, with the
// record type's user link type, and the logger's pcap log file writer.
//
// Uses: the binary records (libbsv), the platform layer, the log call and the
// logger's pcap hook header (liblog/log_pcap.h), which bsvf_log_attach fills.
// Unit tests: tests/unit/libbsvf/.
#pragma once

#include "libbsvf/pcap.h"

struct bsv_value_t;

struct bsvf_t {
  pcap_t *p;
  pcap_dumper_t *d;
  bsv_value_t *v;
};

// Record types 1..15 map to the user link types 147..161; else -1 (logged).
int bsvf_type_2_dlt(int type);
bsvf_t *bsvf_pcap_create(const char *path, int type);
bsvf_t *bsvf_pcap_append(const char *path, int type);
bsvf_t *bsvf_pcap_create_imp(const char *path, int append, int type);
int bsvf_pcap_write(bsvf_t *w, const void *rec, int len);
int bsvf_pcap_set_fsize(bsvf_t *w, int cap);
int bsvf_pcap_flush(bsvf_t *w);
int bsvf_pcap_reset(bsvf_t *w);
int bsvf_pcap_sync(bsvf_t *w);
void bsvf_pcap_close(bsvf_t *w);

// Makes this writer the logger's pcap log file writer.
void bsvf_log_attach();
