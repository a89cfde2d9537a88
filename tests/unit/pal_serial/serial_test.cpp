// Tests of serial ports over a pseudo-terminal pair: the line settings of the
// open, bytes both ways, the first-byte time-out and refused opens.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "common/log_hook.h"
#include "libpal/os/posix/os_serial.h"

namespace {

// The controlling side (master) and the device name of the port side.
class Serial : public testing::Test {
 protected:
  int master = -1, slave = -1;
  std::string device;
  void SetUp() override {
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    device = name;
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  std::string ReadMaster(size_t n) {
    std::string out;
    char buf[64];
    while (out.size() < n) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 2000) != 1) break;  // nothing more is coming
      ssize_t r = read(master, buf, std::min(sizeof buf, n - out.size()));
      if (r <= 0) break;
      out.append(buf, (size_t)r);
    }
    return out;
  }
};

}  // namespace

TEST_F(Serial, OpensRawAtEachSpeedOfTheTable) {
  struct { int bps; speed_t code; } rows[] = {
      {38400, B38400}, {19200, B19200}, {9600, B9600}, {4800, B4800}, {2400, B2400}, {1200, B1200}, {300, B300}};
  for (auto &r : rows) {
    int fd = os_serial_open(device.c_str(), r.bps);
    ASSERT_GE(fd, 3) << r.bps;
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetispeed(&t), r.code) << r.bps;
    EXPECT_EQ(cfgetospeed(&t), r.code) << r.bps;
    EXPECT_EQ(t.c_cflag & CSIZE, (tcflag_t)CS8);
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // blocking after the open
    os_serial_close(fd);
  }
}

TEST_F(Serial, RefusedOpens) {
  LogHook log;
  EXPECT_EQ(os_serial_open(device.c_str(), 57600), -1);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "BaudRate=57600 invaild\n"));
  EXPECT_EQ(os_serial_open("/nonexistent/tty", 9600), -1);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "open /nonexistent/tty error: "));
  EXPECT_EQ(os_serial_open("/dev/null", 9600), -1);  // not a terminal
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "tcgetattr error: "));
}

TEST_F(Serial, BytesBothWays) {
  int fd = os_serial_open(device.c_str(), 9600);
  ASSERT_GE(fd, 0);
  // Raw: a line feed stays a line feed, bytes of every value pass.
  const std::string out("ab\ncd\r\x03\xff", 8);
  EXPECT_EQ(os_serial_write(fd, out.data(), out.size()), (ssize_t)out.size());
  EXPECT_EQ(ReadMaster(out.size()), out);
  const std::string in("x\ny\x04z", 5);
  ASSERT_EQ(write(master, in.data(), in.size()), (ssize_t)in.size());
  char buf[16] = {};
  EXPECT_EQ(os_serial_read(fd, buf, in.size(), 1000), (ssize_t)in.size());
  EXPECT_EQ(std::string(buf, in.size()), in);
  os_serial_close(fd);
}

TEST_F(Serial, ReadWaitsForTheFirstByteOnly) {
  int fd = os_serial_open(device.c_str(), 38400);
  ASSERT_GE(fd, 0);
  char buf[16];
  EXPECT_EQ(os_serial_read(fd, buf, 4, 0), 0);   // nothing pending: at once
  EXPECT_EQ(os_serial_read(fd, buf, 4, 100), 0);  // the time-out passes
  // 4 bytes pending and 6 more later: a read of 10 returns all of them.
  ASSERT_EQ(write(master, "0123", 4), 4);
  std::thread later([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(master, "456789", 6), 6);
  });
  EXPECT_EQ(os_serial_read(fd, buf, 10, 1000), 10);
  later.join();
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  os_serial_close(fd);
}

TEST_F(Serial, AFailedWaitIsLogged) {
  LogHook log;
  char buf[4];
  EXPECT_EQ(os_serial_read(1 << 20, buf, 4, 0), -1);  // no such descriptor
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "pal", "select error: "));
}

static void on_signal(int) {}

// The port's buffer fills, the write blocks and a signal interrupts it: the
// write goes on until every byte is out.
TEST_F(Serial, AnInterruptedWriteCompletes) {
  int fd = os_serial_open(device.c_str(), 9600);
  ASSERT_GE(fd, 0);
  struct sigaction sa{}, old{};
  sa.sa_handler = on_signal;  // no SA_RESTART: the blocked write is cut short
  sigaction(SIGUSR1, &sa, &old);
  std::string data(64 * 1024, 0);
  for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 7);
  // Fill the port first through a non-blocking open of its own, so that
  // the write is cut before its first byte (EINTR, not a short count).
  int filler = open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  size_t filled = 0;
  for (ssize_t n; (n = write(filler, "f", 1)) == 1;) filled++;
  close(filler);
  const pthread_t writer = pthread_self();
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(writer, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    got = ReadMaster(filled + data.size());
  });
  EXPECT_EQ(os_serial_write(fd, data.data(), data.size()), (ssize_t)data.size());
  reader.join();
  sigaction(SIGUSR1, &old, nullptr);
  ASSERT_EQ(got.size(), filled + data.size());
  EXPECT_TRUE(got.substr(filled) == data);
  os_serial_close(fd);
}
