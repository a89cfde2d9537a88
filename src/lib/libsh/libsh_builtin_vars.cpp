// The commands over the registries: show (with the show items info, memory,
// llog and dvar), set and call, and the completion of their arguments.
#include <string>
#include <type_traits>
#include <vector>

#include "liblog/log2.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/os/posix/os_host.h"
#include "libpal/os/posix/os_proc.h"
#include "libpal/os/posix/pl_clock.h"
#include "libpal/os/posix/pl_host.h"
#include "libpal/string/str_duration.h"
#include "libpal/string/str_line_quote.h"
#include "libpal/tframe/app.h"
#include "libsh/libsh_builtin.h"
#include "libsh/libsh_complete.h"

// Connects the show, set and call commands to the registries of show items, dynamic variables and
// callable functions. Each handler fetches its registry when it runs and writes through the
// session; show and call check that the name exists before using it. Help and show texts arrive as
// heap strings that the handler frees with os_free once they are written. libsh_show_init has to
// run before the four show items can be found. The completion functions pick names or values from
// the word count and the last character typed, and offer passes them on.
int libsh_put_usage(libsh_ctx *ctx, const char *name, const char *text) {
  std::string s = libsh_get_cmd_help(name);
  s += '\n';
  if (text) s += text;
  return libsh_put(ctx, s.c_str());
}

bool libsh_opt_help(libsh_ctx *ctx, int argc, char **argv) {
  bool help = false;
  // The scan goes on after -h, because callers read optind afterwards to find the first operand.
  for (int c; (c = pl_getopt_r(&ctx->getopt, argc, argv, "h")) != -1;)
    if (c == 'h') help = true;
  return help;
}

int libsh_cmd_show(libsh_ctx *ctx, int argc, char **argv) {
  rvar_mgr_t *mgr = libsh_get_rvar_mgr();
  // Any count other than one name, such as a bare "show" or "show a b", gives the usage and status
  // 0.
  if (argc != 2) {
    char *help = mgr ? rvar_mgr_help(mgr) : nullptr;
    libsh_put_usage(ctx, argv[0], help);
    os_free(help);
    return 0;
  }
  if (!rvar_mgr_exist(mgr, argv[1])) {
    ctx->printf(ctx->conn, "error: The show variable '%s' does not exist\n", argv[1]);
    return -12;
  }
  // The text belongs to this handler. It may be null, as from show_dvar without a registry, and
  // libsh_put then writes nothing.
  char *text = rvar_mgr_show(mgr, argv[1]);
  libsh_put(ctx, text);
  os_free(text);
  return 0;
}

int libsh_cmd_set(libsh_ctx *ctx, int argc, char **argv) {
  if (argc == 3) {
    // Starts empty, so the message below is a valid string even if the call fails without filling
    // it.
    char err[DVAR_ERR_SIZE] = "";
    int r = libsh_dvar_set(argv[1], argv[2], err);
    if (r < 0) ctx->printf(ctx->conn, "error: %s\n", err);
    return r;
  }
  dvar_mgr_t *mgr = libsh_get_dvar_mgr();
  char *help = mgr ? dvar_mgr_help(mgr) : nullptr;
  libsh_put_usage(ctx, argv[0], help);
  os_free(help);
  // Showing the usage counts as success only when it was asked for with -h; a wrong number of
  // arguments gives -1.
  return argc == 2 && strcmp(argv[1], "-h") == 0 ? 0 : -1;
}

int libsh_cmd_call(libsh_ctx *ctx, int argc, char **argv) {
  fvar_mgr_t *mgr = libsh_get_fvar_mgr();
  if (argc < 2) {
    char *help = mgr ? fvar_mgr_help(mgr, "call") : nullptr;
    libsh_put_usage(ctx, argv[0], help);
    os_free(help);
    return -1;
  }
  if (!fvar_mgr_exist(mgr, argv[1])) {
    ctx->printf(ctx->conn, "error: The call func '%s' does not exist\n", argv[1]);
    return -12;
  }
  // The function sees itself as argv[0]: "call kill 9" passes argc 2 with "kill" and "9". Its
  // result becomes the command's status.
  return fvar_mgr_call(mgr, argv[1], ctx, argc - 1, argv + 1);
}

namespace {

// "name=value\n", the value in single quotes when it holds a blank, tab or ';'.
void add_quoted(std::string &out, const char *name, const char *value) {
  char q[4096];
  str_squote(value, q, sizeof q);
  out += name;
  out += '=';
  out += q;
  out += '\n';
}

// Milliseconds become fractional seconds, 1500 giving 1.5; a failed format gives an empty text.
std::string seconds_text(uint64_t ms) {
  char buf[64];
  return str_sec_fmt((double)ms / 1000.0, buf, sizeof buf) ? buf : "";
}

char *show_info() {
  std::string s;
  s += std::string("ver=") + (g_app.app_ver ? g_app.app_ver : "") + "\n";
  add_quoted(s, "ver_date", g_app.app_ver_date ? g_app.app_ver_date : "");
  // One clock reading serves both times. start_time is the time elapsed since start_ms, not a
  // date: with now at 65000 and start_ms at 5000 it formats 60 seconds. os_start_time formats the
  // whole reading.
  uint64_t now = os_mclock_ms();
  add_quoted(s, "start_time", seconds_text(now - g_app.start_ms).c_str());
  s += std::string("is_root=") + (os_is_root() ? "1" : "0") + "\n";
  s += std::string("log_level=") + log2_get_level_str(nullptr) + "\n";
  s += "cpu_endian=little\n";
  char os_info[256] = "";
  os_get_info(os_info, sizeof os_info);
  add_quoted(s, "os_info", os_info);
  s += std::string("hw_info=") + os_mac_get_active_str() + "\n";
  add_quoted(s, "os_start_time", seconds_text(now).c_str());
  return os_strdup(s.c_str());
}

// This platform keeps no allocator statistics: the text is empty.
char *show_memory() { return os_strdup(""); }

char *show_llog() {
  const char *last = log2_get_last_log(nullptr);
  // With no last log the result is an empty heap string, so the caller frees it the same way.
  return os_strdup(last ? last : "");
}

char *show_dvar() {
  dvar_mgr_t *mgr = libsh_get_dvar_mgr();
  return mgr ? dvar_mgr_dump(mgr) : nullptr;
}

rvar_t g_show_items[] = {
    {"info", "View program running global info", show_info},
    {"memory", "View program memory stats", show_memory},
    {"llog", "show last log", show_llog},
    {"dvar", "View program Dynamic variable", show_dvar},
};

// A blank as the last character: the last word is finished.
bool finished(const libsh_complete_ctx *req) { return req->last == ' ' || req->last == '\t'; }

// Offers the names (the array is freed here) that begin with prefix, with
// the descriptions that desc gives, or without help texts.
template <class F> void offer(libsh_complete_ctx *req, str_array_t *names, const char *prefix, F desc) {
  // A registry without names, or a variable without a range, offers nothing.
  if (names == nullptr) return;
  std::vector<const char *> helps;
  // Decided at compile time, since a desc of type nullptr_t cannot be called and the loop would
  // not compile.
  if constexpr (!std::is_same_v<F, std::nullptr_t>) {
    for (uint32_t i = 0; i < names->count; i++) helps.push_back(desc(names->items[i]));
    // The list ends with a null, so it is not empty even when there are no names; only the form
    // without descriptions passes a null list below.
    helps.push_back(nullptr);
  }
  libsh_complete_words(req->list, prefix, names->items, helps.empty() ? nullptr : helps.data());
  str_array_free(names);
}

// Turns a missing description into "", so that the closing null stays the only null in the help
// list.
const char *text_of(const char *s) { return s ? s : ""; }

}  // namespace

int libsh_show_init() {
  // The reference matters: the address passed on is that of the static entry, not of a copy that
  // dies with each turn of the loop.
  for (rvar_t &item : g_show_items) libsh_rvar_add(&item);
  return 0;
}

int libsh_show_complete(libsh_complete_ctx *req) {
  rvar_mgr_t *mgr = libsh_get_rvar_mgr();
  // The names offered come from this same registry, so the result of the lookup is used without a
  // null check.
  auto desc = [mgr](const char *name) { return text_of(rvar_mgr_find(mgr, name)->desc); };
  // The command itself is word 1: "show " offers every item, "show me" those that begin with "me",
  // and "show memory " nothing.
  if (req->count == 1 && finished(req)) offer(req, rvar_mgr_names(mgr), "", desc);
  if (req->count == 2 && !finished(req)) offer(req, rvar_mgr_names(mgr), req->words[1], desc);
  return 0;
}

int libsh_call_complete(libsh_complete_ctx *req) {
  fvar_mgr_t *mgr = libsh_get_fvar_mgr();
  auto desc = [mgr](const char *name) { return text_of(fvar_mgr_find(mgr, name)->desc); };
  // Only the function's name is completed; its own arguments get no offers.
  if (req->count == 1 && finished(req)) offer(req, fvar_mgr_names(mgr), "", desc);
  if (req->count == 2 && !finished(req)) offer(req, fvar_mgr_names(mgr), req->words[1], desc);
  return 0;
}

int libsh_set_complete(libsh_complete_ctx *req) {
  dvar_mgr_t *mgr = libsh_get_dvar_mgr();
  auto desc = [mgr](const char *name) { return text_of(dvar_mgr_find(mgr, name)->desc); };
  const char *var = req->words[1];
  if (req->count == 1 && finished(req)) offer(req, dvar_mgr_names(mgr), "", desc);
  // The values depend on the variable already typed: "set x " offers the whole range of x, and
  // "set x de" only the values that begin with "de". Values carry no descriptions.
  if (req->count == 2 && finished(req)) offer(req, dvar_mgr_range(mgr, var), "", nullptr);
  if (req->count == 2 && !finished(req)) offer(req, dvar_mgr_names(mgr), var, desc);
  if (req->count == 3 && !finished(req)) offer(req, dvar_mgr_range(mgr, var), req->words[2], nullptr);
  return 0;
}
