// Serial ports over terminal devices: opening at a speed of the table, raw
// 8N1, the read that waits for its first byte, the full write and close.
#include "libpal/os/posix/os_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "libpal/basic/pl_assert.h"

namespace {

struct speed_row_t {
  int bps;
  speed_t code;
};

// In the order the open searches them. The system's speed values are codes,
// not the numbers themselves.
constexpr speed_row_t kSpeeds[] = {
    {38400, B38400}, {19200, B19200}, {9600, B9600}, {4800, B4800}, {2400, B2400}, {1200, B1200}, {300, B300},
};

bool speed_code(int bps, speed_t *code) {
  for (const auto &row : kSpeeds)
    if (row.bps == bps) {
      *code = row.code;
      return true;
    }
  return false;
}

// Raw bytes, 8 data bits, no parity, one stop bit, no flow control, the
// modem lines ignored; reads block until at least one byte.
void make_raw(termios *t) {
  cfmakeraw(t);
  t->c_cflag &= ~(tcflag_t)(CSTOPB | PARENB | CRTSCTS | CSIZE);
  t->c_cflag |= CS8 | CLOCAL | CREAD;
  t->c_iflag &= ~(tcflag_t)(IXON | IXOFF | IXANY);
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
}

}  // namespace

int os_serial_open(const char *path, int speed) {
  PL_ASSERT_RET_TAG("pal", path, "path", -1);
  // Not blocking while it opens (a modem line may never come up), blocking
  // afterwards.
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "open %s error: ", path);
    return -1;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "fcntl %s error: ", path);
    close(fd);
    return -1;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "tcgetattr error: ");
    close(fd);
    return -1;
  }
  speed_t code;
  if (!speed_code(speed, &code)) {
    PL_LOG(LOG_LV_ERR, "pal", "BaudRate=%d invaild\n", speed);
    close(fd);
    return -1;
  }
  make_raw(&t);
  if (cfsetispeed(&t, code) != 0 || cfsetospeed(&t, code) != 0 || tcsetattr(fd, TCSANOW, &t) != 0) {
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "tcsetattr error: ");
    close(fd);
    return -1;
  }
  return fd;
}

// The wait is poll(), so that any descriptor number works.
ssize_t os_serial_read(int fd, void *buf, size_t count, int ms) {
  PL_ASSERT_RET_TAG("pal", buf, "buf", -1);
  pollfd p{fd, POLLIN, 0};
  int r = poll(&p, 1, ms < 0 ? -1 : ms);  // a negative time-out waits for ever
  if (r < 0 || (r > 0 && (p.revents & POLLNVAL))) {
    if (r > 0) errno = EBADF;
    PL_LOG(LOG_LV_ERR | LOG_FLAG_ERRNO, "pal", "select error: ");
    return -1;
  }
  if (r == 0) return 0;
  char *out = static_cast<char *>(buf);
  size_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, out + got, count - got);
    if (n > 0) {
      got += (size_t)n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // the end of input, or an error (errno set)
  }
  return (ssize_t)got;
}

ssize_t os_serial_write(int fd, const void *data, size_t count) {
  PL_ASSERT_RET_TAG("pal", data, "data", -1);
  const char *in = static_cast<const char *>(data);
  size_t put = 0;
  while (put < count) {
    ssize_t n = write(fd, in + put, count - put);
    if (n >= 0) {
      put += (size_t)n;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      sleep(1);
      continue;
    }
    return -1;
  }
  return (ssize_t)count;
}

void os_serial_close(int fd) {
  if (fd >= 0) close(fd);
}
