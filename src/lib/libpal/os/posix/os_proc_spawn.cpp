// Children started without a shell from a command line split into an
// argument vector, and the single-pipe reads of a child's output.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_mutex.h"
#include "libpal/os/posix/os_popen_int.h"
#include "libpal/os/posix/os_proc.h"
#include "libpal/string/str_cmdline.h"

namespace {

// Everything the child needs, built before fork: between fork and exec the
// child only calls async-signal-safe functions and touches no allocator.
struct exec_plan_t {
  std::vector<std::string> words;
  std::vector<char *> argv;        // words, then null
  std::vector<char *> sh_argv;     // "sh", the program, words[1..], null
  std::vector<std::string> paths;  // the candidates, in PATH order

  bool build(const char *cmd) {
    int argc = 0, nchars = 0;
    if (str_parse_cmdline(cmd, nullptr, nullptr, &argc, &nchars) != 0 || argc < 2) return false;
    std::vector<char *> av((size_t)argc);
    std::vector<char> chars((size_t)nchars + 1);
    if (str_parse_cmdline(cmd, av.data(), chars.data(), &argc, &nchars) != 0) return false;
    for (int i = 0; i + 1 < argc && av[(size_t)i]; i++) words.emplace_back(av[(size_t)i]);
    if (words.empty() || words[0].empty()) return false;
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    static char sh[] = "sh";
    sh_argv.push_back(sh);
    sh_argv.push_back(nullptr);  // the program, filled in by the child
    for (size_t i = 1; i < words.size(); i++) sh_argv.push_back(words[i].data());
    sh_argv.push_back(nullptr);
    const std::string &prog = words[0];
    if (prog.find('/') != std::string::npos) {
      paths.push_back(prog);
      return true;
    }
    const char *env = getenv("PATH");
    std::string list = env ? env : "/bin:/usr/bin";
    for (size_t at = 0;;) {
      size_t colon = list.find(':', at);
      std::string dir = list.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
      paths.push_back(dir.empty() ? prog : dir + "/" + prog);
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
    return true;
  }

  // In the child: tries each candidate as exec would; a file without a
  // known format runs as a shell script. Returns the errno to end with.
  int run() {
    bool denied = false;
    int last = ENOENT;
    for (std::string &path : paths) {
      execv(path.c_str(), argv.data());
      int e = errno;
      if (e == ENOEXEC) {
        sh_argv[1] = path.data();
        execv("/bin/sh", sh_argv.data());
        return errno;
      }
      if (e == EACCES) denied = true;
      if (e != ENOENT && e != ENOTDIR && e != EACCES) return e;
      last = e;
    }
    return denied ? EACCES : last;
  }
};

int exec_plan(os_popen_t *, void *plan) { return static_cast<exec_plan_t *>(plan)->run(); }

}  // namespace

os_popen_t *os_popen_noshell(const char *cmd, const char *mode) {
  if (!os_popen_args_ok(cmd, mode)) return nullptr;
  exec_plan_t plan;
  if (!plan.build(cmd)) {
    errno = EINVAL;
    return nullptr;
  }
  return os_popen_spawn(cmd, mode, exec_plan, &plan);
}

// ---- one pipe at a time, both drained ----

namespace {

// Text that came on the pipe a caller did not ask for, until it asks.
struct pending_t {
  int pid;
  int which;  // 0 output, 1 error
  std::string text;
};

mutex_t g_pending_lock = MUTEX_INITIALIZER;
std::map<os_popen_t *, pending_t> *g_pending = nullptr;  // lives to exit

std::string take_pending(os_popen_t *p, int which) {
  mutex_guard_t g(&g_pending_lock);
  if (g_pending == nullptr) return {};
  auto it = g_pending->find(p);
  if (it == g_pending->end()) return {};
  std::string t;
  if (it->second.pid == p->pid && it->second.which == which) t = std::move(it->second.text);
  g_pending->erase(it);  // a stale entry of an earlier child at this address goes too
  return t;
}

void keep_pending(os_popen_t *p, int which, const char *text, size_t len) {
  mutex_guard_t g(&g_pending_lock);
  if (g_pending == nullptr) g_pending = new std::map<os_popen_t *, pending_t>();
  (*g_pending)[p] = pending_t{p->pid, which, std::string(text, len)};
}

char *get_one(os_popen_t *p, int which) {
  if (p == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  std::string early = take_pending(p, which);
  char *texts[2] = {nullptr, nullptr};
  size_t lens[2] = {0, 0};
  os_popen_get_out_err(p, &texts[0], &lens[0], &texts[1], &lens[1]);
  int other = 1 - which;
  if (texts[other]) keep_pending(p, other, texts[other], lens[other]);
  os_free(texts[other]);
  if (early.empty()) return texts[which];
  early.append(texts[which] ? texts[which] : "", lens[which]);
  os_free(texts[which]);
  char *joined = static_cast<char *>(os_malloc(early.size() + 1));
  if (joined) {
    memcpy(joined, early.data(), early.size());
    joined[early.size()] = 0;
  }
  return joined;
}

}  // namespace

char *os_popen_get_out(os_popen_t *p) { return get_one(p, 0); }
char *os_popen_get_err(os_popen_t *p) { return get_one(p, 1); }
