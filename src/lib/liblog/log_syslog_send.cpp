// Syslog messages: connecting to the server by name (with the well-known
// ports where the services file lacks them), formatting and sending a
// message, and the facility and priority words.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "liblog/log2_impl.h"
#include "liblog/log_syslog.h"

// Connects to a syslog server and turns finished log lines into messages for it. syslog_open hands
// its caller a connected descriptor, which the caller owns and passes to syslog_write; that
// function joins the priority number, local time, cached host name and process id with the line
// and sends them. The two word tables feed the priority number: facility values are already
// multiples of eight, so a facility and a priority combine by OR without a shift.
const syslog_code_t syslog_facility_names[] = {
    {"auth", 32},     {"authpriv", 80}, {"cron", 72},    {"daemon", 24},  {"ftp", 88},     {"kern", 0},
    {"lpr", 48},      {"mail", 16},     {"mark", 192},   {"news", 56},    {"security", 32}, {"syslog", 40},
    {"user", 8},      {"uucp", 64},     {"local0", 128}, {"local1", 136}, {"local2", 144}, {"local3", 152},
    {"local4", 160},  {"local5", 168},  {"local6", 176}, {"local7", 184}, {nullptr, -1},
};

const syslog_code_t syslog_priority_names[] = {
    {"alert", 1}, {"crit", 2},   {"debug", 7},  {"emerg", 0},  {"err", 3},     {"error", 3},  {"info", 6},
    {"none", 16}, {"notice", 5}, {"panic", 0},  {"warn", 4},   {"warning", 4}, {nullptr, -1},
};

namespace {

// The host name for messages, read once per process.
const char *host_name() {
  static char name[128];
  static std::once_flag once;
  // Concurrent first callers wait here until the name is filled; after that it is only read, so no
  // lock is needed.
  std::call_once(once, [] {
    if (gethostname(name, sizeof name) != 0) name[0] = 0;
    // A name that was cut to fit may come back without its NUL.
    name[sizeof name - 1] = 0;
    if (name[0] == 0 || strcmp(name, "(none)") == 0) snprintf(name, sizeof name, "unknown");
  });
  return name;
}

// Resolves host with the port text or the kind's service. The services file
// of some systems has no "syslog-conn" (or no "syslog"), so a missing service
// falls back to its well-known port.
int resolve(const char *host, const char *port, int socktype, addrinfo **list) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socktype;
  const bool stream = socktype == SOCK_STREAM;
  const char *service = port ? port : stream ? "syslog-conn" : "syslog";
  int rc = getaddrinfo(host, service, &hints, list);
  // Only the default service falls back; a port text from the caller that cannot be resolved stays
  // an error.
  if (rc == EAI_SERVICE && port == nullptr) rc = getaddrinfo(host, stream ? "601" : "514", &hints, list);
  return rc;
}

// Returns a descriptor, -1 when the socket or connection fails, or -2 when the name does not
// resolve. syslog_open relies on the difference: after -1 it may try the next socket kind, after
// -2 it gives up.
int connect_kind(const char *host, const char *port, int socktype) {
  addrinfo *list = nullptr;
  int rc = resolve(host, port, socktype, &list);
  if (rc != 0 || list == nullptr) {
    fprintf(stderr, "getaddrinfo: %s\n", rc == EAI_SYSTEM ? strerror(errno) : gai_strerror(rc));
    fprintf(stderr, "failed to resolve name %s port %s\n", host, port ? port : "");
    if (list) freeaddrinfo(list);
    return -2;
  }
  int fd = socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
  // On a datagram socket this only fixes the peer for send, so success does not show that a server
  // is listening.
  if (fd >= 0 && connect(fd, list->ai_addr, list->ai_addrlen) != 0) {
    close(fd);
    fd = -1;
  }
  freeaddrinfo(list);
  return fd;
}

// "Mmm dd hh:mm:ss" of the local time, as the C library's ctime text shows it.
void time_text(char *out, size_t size) {
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now = time(nullptr);
  tm t;
  localtime_r(&now, &t);
  // The day is padded with a space, as in "Jul  5 09:03:07", which keeps the text at 15
  // characters.
  snprintf(out, size, "%s %2d %02d:%02d:%02d", kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

// (facility AND 0x3f8) OR (priority AND 7); a bare priority is of the user facility.
int decode_priority(const char *name) {
  char fac[64] = "";
  const char *pri = name;
  if (const char *dot = strchr(name, '.')) {
    size_t n = (size_t)(dot - name);
    if (n >= sizeof fac) n = sizeof fac - 1;
    memcpy(fac, name, n);
    fac[n] = 0;
    pri = dot + 1;
  }
  // The user facility stays in force when there is no dot or nothing before it.
  int facility = 8;
  if (fac[0]) {
    facility = syslog_decode(fac, syslog_facility_names);
    if (facility < 0) {
      fprintf(stderr, "unknown facility name: %s", fac);
      return -1;
    }
  }
  int p = syslog_decode(pri, syslog_priority_names);
  if (p < 0) {
    fprintf(stderr, "unknown priority name: %s", pri);
    return -1;
  }
  // "user.warn" gives 8 | 4 = 12, and "local0.err" gives 128 | 3 = 131.
  return (facility & 0x3f8) | (p & 7);
}

}  // namespace

int syslog_open(const char *host, const char *port, int kinds) {
  host_name();
  if (host == nullptr) host = "";
  log_dbg_printf("syslog_open [%s:%s]==>\n", host, port ? port : "");
  // With both bits set, the stream socket is tried only after the datagram one fails.
  if (kinds & LOG_NET_KIND_DGRAM) {
    int fd = connect_kind(host, port, SOCK_DGRAM);
    if (fd == -2) return -1;
    if (fd >= 0) return fd;
  }
  if (kinds & LOG_NET_KIND_STREAM) {
    int fd = connect_kind(host, port, SOCK_STREAM);
    if (fd == -2) return -1;
    if (fd >= 0) return fd;
  }
  fprintf(stderr, "failed to connect to %s port %s\n", host, port ? port : "");
  return -1;
}

int syslog_write(log2_t *log, int fd, const char *priority, const char *tag, const char *line) {
  if (fd < 0 || line == nullptr) return -1;
  const uint32_t flags = log ? log->flags : 0;
  size_t cut = (flags & LOG_PF_TIME) ? 9 : (flags & LOG_PF_TIME_MS) ? 13 : 0;
  // A line shorter than the prefix is sent whole, so the pointer never passes its end.
  if (strlen(line) >= cut) line += cut;
  int pri = priority ? decode_priority(priority) : -1;
  char when[32];
  time_text(when, sizeof when);
  char pid[24];
  snprintf(pid, sizeof pid, "[%d]", (int)getpid());
  char msg[1536];
  // The precisions bound every text field, so the message stays well below the buffer size; a
  // longer line is cut to 800 bytes.
  int n = snprintf(msg, sizeof msg, "<%d>%.15s %.32s %.64s%s: %.800s", pri, when, host_name(),
                   tag ? tag : "<someone>", pid, line);
  if (n < 0) return -1;
  if (n >= (int)sizeof msg) n = (int)sizeof msg - 1;
  // MSG_NOSIGNAL turns a closed stream connection into an error result instead of a SIGPIPE that
  // could end the process; log_net_write reconnects on that result. The count returned includes
  // the NUL.
  ssize_t r = send(fd, msg, (size_t)n + 1, MSG_NOSIGNAL);
  return r < 0 ? -1 : (int)r;
}

int syslog_decode(const char *name, const syslog_code_t *table) {
  if (name == nullptr || *name == 0 || table == nullptr) return -1;
  if (isdigit((unsigned char)*name)) {
    char *end = nullptr;
    long v = strtol(name, &end, 10);
    // Trailing text refuses the number: "4x" gives -1.
    if (*end != 0) return -1;
    // A number must also be in the table: as a priority "5" is accepted, "9" is not.
    for (const syslog_code_t *c = table; c->name; c++)
      if (c->value == v) return (int)v;
    return -1;
  }
  for (const syslog_code_t *c = table; c->name; c++)
    if (strcasecmp(name, c->name) == 0) return c->value;
  return -1;
}
