// Line reading over a connection: up to a line feed or NUL (net_gets) or up
// to NUL only (net_gets0), carriage returns removed.
#include "libnet/net_conn.h"

static int gets_imp(net_conn_t *nc, char *buf, int size, bool lf_ends) {
  if (nc == nullptr || buf == nullptr || size < 1) return -1;
  buf[0] = 0;
  if (nc->type == NET_PIPE_SRV_TYPE && net_pipe_wait_client(nc) != 0) return -1;
  int n = 0;
  bool ended = false;  // a terminator, not the end of data, closed the line
  for (;;) {
    int got;
    int c = net_getc(nc, &got);
    if (c < 0) return -1;
    if (!got) break;  // end of data
    if (c == 0 || (lf_ends && c == '\n')) {
      if (n == 0) return 1;  // an empty line
      ended = true;
      break;
    }
    if (n >= size - 1) return -1;  // no room left before the line's end
    buf[n++] = (char)c;
  }
  buf[n] = 0;
  int k = 0;
  for (int i = 0; i < n; i++)
    if (buf[i] != '\r') buf[k++] = buf[i];
  buf[k] = 0;
  return k == 0 && ended ? 1 : k;  // a line of carriage returns only is empty, not the end
}

int net_gets(net_conn_t *nc, char *buf, int size) { return gets_imp(nc, buf, size, true); }

int net_gets0(net_conn_t *nc, char *buf, int size) { return gets_imp(nc, buf, size, false); }
