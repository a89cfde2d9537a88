// The binding of a binary record type to a pcap file: link type, byte order
// and packet time from the record's first two fields.
#include "libbsvf/bsvf.h"
#include "libbsv/bsv.h"
#include "liblog/log2.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"

int bsvf_type_2_dlt(int type) {
  if (type >= 1 && type <= 15) return type + 146;
  PL_LOG(LOG_LV_ERR, "bsvf", "type=%d error\n", type);
  return -1;
}

bsvf_t *bsvf_pcap_create_imp(const char *path, int append, int type) {
  int dlt = bsvf_type_2_dlt(type);
  if (dlt < 0 || path == nullptr) return nullptr;
  bsv_value_t *v = bsv_type_open_value(type);
  if (v == nullptr) {
    PL_LOG(LOG_LV_DBG, "bsvf", "bsv_value_init_form_type failed.\n");
    return nullptr;
  }
  pcap_t *p = pcap_open_dead(dlt, 0x10000, bsv_type_get_os_endian(type));
  if (p == nullptr) {
    PL_LOG(LOG_LV_DBG, "bsvf", "pcap_open_dead failed.\n");
    bsv_value_exit(v);
    return nullptr;
  }
  pcap_dumper_t *d = append ? pcap_dump_open_append(p, path) : pcap_dump_open(p, path);
  auto *w = d ? static_cast<bsvf_t *>(os_malloc(sizeof(bsvf_t))) : nullptr;
  if (w == nullptr) {
    PL_LOG(LOG_LV_DBG, "bsvf", "pcap_dump_open failed.\n");
    pcap_dump_close(d);
    pcap_close(p);
    bsv_value_exit(v);
    return nullptr;
  }
  *w = bsvf_t{p, d, v};
  return w;
}

bsvf_t *bsvf_pcap_create(const char *path, int type) { return bsvf_pcap_create_imp(path, 0, type); }
bsvf_t *bsvf_pcap_append(const char *path, int type) { return bsvf_pcap_create_imp(path, 1, type); }

int bsvf_pcap_write(bsvf_t *w, const void *rec, int len) {
  if (w == nullptr) return -1;
  // An empty record is not written: capture readers stop at a packet
  // record whose lengths are both 0, losing every record after it.
  if (len == 0) return 0;
  pcap_pkthdr_t h{};
  PL_ASSERT_RET_TAG("bsvf", len > 12 && rec != nullptr, "len > 12", -1);
  h.sec = (uint32_t)bsv_value_get_u64(w->v, rec, (size_t)len, 0);
  h.usec = bsv_value_get_u32(w->v, rec, (size_t)len, 1);
  h.caplen = h.len = (uint32_t)(len - 12);
  pcap_dump(w->d, &h, static_cast<const uint8_t *>(rec) + 12);
  return 0;
}

int bsvf_pcap_set_fsize(bsvf_t *w, int cap) { return w ? pcap_dump_set_fsize(w->d, cap) : -1; }
int bsvf_pcap_flush(bsvf_t *w) { return w ? pcap_dump_flush(w->d) : -1; }
int bsvf_pcap_reset(bsvf_t *w) { return w ? pcap_dump_reset(w->d) : -1; }
int bsvf_pcap_sync(bsvf_t *w) { return w ? pcap_dump_sync(w->d) : -1; }

void bsvf_pcap_close(bsvf_t *w) {
  if (w == nullptr) return;
  bsv_value_exit(w->v);
  pcap_dump_close(w->d);
  pcap_close(w->p);
  os_free(w);
}
