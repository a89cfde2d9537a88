// The binary log sender: log records as "bsv" packets in UDP datagrams to a
// "udp://host[:port]" or "udps://host[:port][?key=<32 hex digits>]" collector.
#pragma once

struct bsv_link_t;

// One sender inside its logger. The socket, the pending first packet and the
// opening thread live in the link, which the thread holds a reference to:
// closing the sender never waits for a slow resolver, and the thread never
// touches a sender that is gone.
struct log_bsv_t {
  char url[8192];  // empty when closed
  char host[8192];
  int port;
  bsv_link_t *link;  // null when closed
};

void log_bsv_init(log_bsv_t *s);
// 0, or -1 when the URL does not parse or its key is not 32 hex digits.
int log_bsv_udp_open(log_bsv_t *s, const char *url);
void log_bsv_close(log_bsv_t *s);
const char *log_bsv_get_url(const log_bsv_t *s);
