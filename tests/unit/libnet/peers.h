// Servers for the connection tests: processes started on 127.0.0.1 with a
// free port, waited for until they accept, and stopped by their process
// group id (each runs in a session of its own) whatever the test's outcome.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

// A port that was free a moment ago (the kernel's next ephemeral one).
inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

inline bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((uint16_t)port);
  bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

inline bool Installed(const std::string &path) { return access(path.c_str(), X_OK) == 0; }

inline std::string DataDir() {
  const char *d = getenv("QX_TEST_DATA");
  return std::string(d ? d : "tests/data") + "/net";
}

// A private scratch directory, removed at the end.
struct TempDir {
  std::string path;
  TempDir() {
    char t[] = "/tmp/qxnetXXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string Write(const std::string &name, const std::string &text, mode_t mode = 0600) const {
    std::string p = path + "/" + name;
    { std::ofstream(p) << text; }
    chmod(p.c_str(), mode);
    return p;
  }
};

class Peer {
 public:
  // Starts argv; with port 0 the program prints "PORT <n>" first.
  Peer(const std::vector<std::string> &argv, int port = 0) : port_(port) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
    std::vector<char *> args;
    for (auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &fa, &at, args.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    close(out[1]);
    if (pid_ > 0 && port_ == 0) {
      port_ = ReadPort(out[0]);  // printed once it listens
      ready_ = port_ > 0;
    } else if (pid_ > 0) {
      WaitAccepting();
    }
    close(out[0]);
  }
  ~Peer() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);  // the peer's own session: the server and any children it forked
    int st;
    waitpid(pid_, &st, 0);
  }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;
  int port() const { return port_; }
  bool ok() const { return pid_ > 0 && ready_; }

 private:
  static int ReadPort(int fd) {
    std::string line;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return 0;
      char c;
      if (read(fd, &c, 1) != 1) return 0;
      if (c == '\n') break;
      line += c;
    }
    return line.rfind("PORT ", 0) == 0 ? atoi(line.c_str() + 5) : 0;
  }
  void WaitAccepting() {
    for (int i = 0; i < 100 && !ready_; i++) {
      ready_ = Accepts(port_);
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  pid_t pid_ = 0;
  int port_;
  bool ready_ = false;
};

// A peer of tests/data/net/peer.py.
inline std::vector<std::string> PyPeer(const std::string &mode, const std::string &arg = "") {
  std::vector<std::string> v{"python3", DataDir() + "/peer.py", mode};
  if (!arg.empty()) v.push_back(arg);
  return v;
}

inline std::string ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
