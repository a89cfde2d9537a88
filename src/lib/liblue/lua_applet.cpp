// The lua applet: option collection, the arg table, LUA_INIT, the protected
// calls with their traceback and interrupt, and the read-eval-print loop.
// The interpreter's own messages, banner, prompt and line input use the C
// library's standard streams; scripts use the qxfile streams.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "liblue/lua_applet.h"
#include "liblue/lua_archive.h"
#include "liblue/luabox.h"
#include "liblue/lualib/lua_guard.h"
#include "libpal/os/posix/os_env.h"

namespace {

constexpr char kProgName[] = "lua";
constexpr int kMaxInput = 512;  // bytes of one input line, its LF included
constexpr char kEofMark[] = "<eof>";

enum : int { kHasError = 1, kHasI = 2, kHasV = 4, kHasE = 8, kHasBigE = 16 };

lua_State *g_state;           // the state that an interrupt stops
const char *g_progname = kProgName;

void message(const char *pname, const char *msg) {
  qx_fflush(qx_stdout);  // what the script wrote comes first
  if (pname) fprintf(stderr, "%s: ", pname);
  fprintf(stderr, "%s\n", msg);
  fflush(stderr);
}

int report(lua_State *L, int status) {
  if (status != LUA_OK) {
    message(g_progname, lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  return status;
}

void set_signal(int sig, void (*handler)(int)) {
  struct sigaction sa;
  sa.sa_handler = handler;
  sa.sa_flags = 0;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void lstop(lua_State *L, lua_Debug *) {
  lua_sethook(L, nullptr, 0, 0);
  luaL_error(L, "interrupted!");
}

// SIGINT while a chunk runs: back to the default action, and a hook that
// raises the error at the next step of the script.
void laction(int sig) {
  set_signal(sig, SIG_DFL);
  lua_sethook(g_state, lstop, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT, 1);
}

void print_usage(const char *badoption) {
  fprintf(stderr, "%s: ", g_progname);
  if (badoption[1] == 'e' || badoption[1] == 'l')
    fprintf(stderr, "'%s' needs argument\n", badoption);
  else
    fprintf(stderr, "unrecognized option '%s'\n", badoption);
  fprintf(stderr,
          "usage: %s [options] [script [args]]\n"
          "Available options are:\n"
          "  -e stat   execute string 'stat'\n"
          "  -i        enter interactive mode after executing 'script'\n"
          "  -l mod    require library 'mod' into global 'mod'\n"
          "  -l g=mod  require library 'mod' into global 'g'\n"
          "  -v        show version information\n"
          "  -E        ignore environment variables\n"
          "  -W        turn warnings on\n"
          "  --        stop handling options\n"
          "  -         stop handling options and execute stdin\n",
          g_progname);
  fflush(stderr);
}

int msg_handler(lua_State *L) {
  const char *msg = lua_tostring(L, 1);
  if (msg == nullptr) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
    msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, msg, 1);
  return 1;
}

int docall(lua_State *L, int narg, int nres) {
  int base = lua_gettop(L) - narg;
  lua_pushcfunction(L, msg_handler);
  lua_insert(L, base);
  lua_State *outer = g_state;
  g_state = L;
  set_signal(SIGINT, laction);
  int status = lua_pcall(L, narg, nres, base);
  set_signal(SIGINT, SIG_DFL);
  g_state = outer;
  lua_remove(L, base);
  return status;
}

void print_version() {
  fputs(LUA_COPYRIGHT " qox", stdout);
  if (zlua_is_vfile()) fputs("_vfile", stdout);
  fputs("\n", stdout);
  fflush(stdout);
}

void create_arg_table(lua_State *L, char **argv, int argc, int script) {
  if (script == argc) script = 0;  // no script name
  int narg = argc - (script + 1);
  lua_createtable(L, narg, script + 1);
  for (int i = 0; i < argc; i++) {
    lua_pushstring(L, argv[i]);
    lua_rawseti(L, -2, i - script);
  }
  lua_setglobal(L, "arg");
}

int dochunk(lua_State *L, int status) {
  if (status == LUA_OK) status = docall(L, 0, 0);
  return report(L, status);
}

int dofile(lua_State *L, const char *name) { return dochunk(L, luaL_loadfile(L, name)); }

int dostring(lua_State *L, const char *s, const char *name) {
  return dochunk(L, luaL_loadbuffer(L, s, strlen(s), name));
}

// -l mod or -l g=mod: require mod into the global g (default mod).
int dolibrary(lua_State *L, char *globname) {
  char *modname = strchr(globname, '=');
  if (modname == nullptr) {
    modname = globname;
  } else {
    *modname = '\0';
    modname++;
  }
  lua_getglobal(L, "require");
  lua_pushstring(L, modname);
  int status = docall(L, 1, 1);
  if (status == LUA_OK) lua_setglobal(L, globname);
  return report(L, status);
}

int push_args(lua_State *L) {
  if (lua_getglobal(L, "arg") != LUA_TTABLE) luaL_error(L, "'arg' is not a table");
  int n = (int)luaL_len(L, -1);
  luaL_checkstack(L, n + 3, "too many arguments to script");
  int i;
  for (i = 1; i <= n; i++) lua_rawgeti(L, -i, i);
  lua_remove(L, -i);  // the arg table
  return n;
}

int handle_script(lua_State *L, char **argv) {
  const char *fname = argv[0];
  if (strcmp(fname, "-") == 0 && strcmp(argv[-1], "--") != 0) fname = nullptr;  // the standard input
  int status = luaL_loadfile(L, fname);
  if (status == LUA_OK) {
    int n = push_args(L);
    status = docall(L, n, LUA_MULTRET);
  }
  return report(L, status);
}

// Scans the options; *first is the index of the script (argc without one)
// or of the bad option.
int collect_args(char **argv, int *first) {
  int args = 0;
  int i;
  for (i = 1; argv[i] != nullptr; i++) {
    *first = i;
    if (argv[i][0] != '-') return args;  // the script
    switch (argv[i][1]) {
      case '-':
        if (argv[i][2] != '\0') return kHasError;
        *first = i + 1;
        return args;
      case '\0': return args;  // "-": the standard input is the script
      case 'E':
        if (argv[i][2] != '\0') return kHasError;
        args |= kHasBigE;
        break;
      case 'W':
        if (argv[i][2] != '\0') return kHasError;
        break;
      case 'i':
        args |= kHasI;  // -i implies -v
        [[fallthrough]];
      case 'v':
        if (argv[i][2] != '\0') return kHasError;
        args |= kHasV;
        break;
      case 'e':
        args |= kHasE;
        [[fallthrough]];
      case 'l':
        if (argv[i][2] == '\0') {
          i++;
          if (argv[i] == nullptr || argv[i][0] == '-') return kHasError;
        }
        break;
      default: return kHasError;
    }
  }
  *first = i;
  return args;
}

// Runs the -e, -l and -W options in their order; false after a failure.
bool run_args(lua_State *L, char **argv, int n) {
  for (int i = 1; i < n; i++) {
    int option = argv[i][1];
    switch (option) {
      case 'e':
      case 'l': {
        char *extra = argv[i] + 2;
        if (*extra == '\0') extra = argv[++i];
        int status = option == 'e' ? dostring(L, extra, "=(command line)") : dolibrary(L, extra);
        if (status != LUA_OK) return false;
        break;
      }
      case 'W': lua_warning(L, "@on", 0); break;
      default: break;
    }
  }
  return true;
}

int handle_luainit(lua_State *L) {
  const char *name = "=LUA_INIT_" LUA_VERSION_MAJOR "_" LUA_VERSION_MINOR;
  const char *init = os_getenv(name + 1);
  if (init == nullptr) {
    name = "=LUA_INIT";
    init = os_getenv(name + 1);
  }
  if (init == nullptr) return LUA_OK;
  if (init[0] == '@') return dofile(L, init + 1);
  return dostring(L, init, name);
}

// ---- the read-eval-print loop ----

const char *get_prompt(lua_State *L, bool firstline) {
  if (lua_getglobal(L, firstline ? "_PROMPT" : "_PROMPT2") == LUA_TNIL) return firstline ? "> " : ">> ";
  const char *p = luaL_tolstring(L, -1, nullptr);
  lua_remove(L, -2);
  return p;
}

// A syntax error at the end of the input: the statement goes on.
bool incomplete(lua_State *L, int status) {
  if (status != LUA_ERRSYNTAX) return false;
  size_t lmsg;
  const char *msg = lua_tolstring(L, -1, &lmsg);
  size_t marklen = sizeof kEofMark - 1;
  if (lmsg >= marklen && strcmp(msg + lmsg - marklen, kEofMark) == 0) {
    lua_pop(L, 1);
    return true;
  }
  return false;
}

// Prompts and reads one line onto the stack; false at the end of input.
bool push_line(lua_State *L, bool firstline) {
  char buffer[kMaxInput];
  const char *prmt = get_prompt(L, firstline);
  qx_fflush(qx_stdout);
  fputs(prmt, stdout);
  fflush(stdout);
  if (fgets(buffer, sizeof buffer, stdin) == nullptr) return false;
  lua_pop(L, 1);  // the prompt
  size_t l = strlen(buffer);
  if (l > 0 && buffer[l - 1] == '\n') buffer[--l] = '\0';
  if (firstline && buffer[0] == '=')
    lua_pushfstring(L, "return %s", buffer + 1);
  else
    lua_pushlstring(L, buffer, l);
  return true;
}

// Tries the line as an expression to print.
int add_return(lua_State *L) {
  const char *line = lua_tostring(L, -1);
  const char *retline = lua_pushfstring(L, "return %s;", line);
  int status = luaL_loadbuffer(L, retline, strlen(retline), "=stdin");
  if (status == LUA_OK)
    lua_remove(L, -2);  // the modified line
  else
    lua_pop(L, 2);  // the result and the modified line
  return status;
}

int multi_line(lua_State *L) {
  for (;;) {
    size_t len;
    const char *line = lua_tolstring(L, 1, &len);
    int status = luaL_loadbuffer(L, line, len, "=stdin");
    if (!incomplete(L, status) || !push_line(L, false)) return status;
    lua_pushliteral(L, "\n");
    lua_insert(L, -2);
    lua_concat(L, 3);  // the lines so far, LF, the new line
  }
}

// The next statement compiled on top of an empty stack, or -1 at the end.
int load_line(lua_State *L) {
  lua_settop(L, 0);
  if (!push_line(L, true)) return -1;
  int status = add_return(L);
  if (status != LUA_OK) status = multi_line(L);
  lua_remove(L, 1);  // the line
  return status;
}

void l_print(lua_State *L) {
  int n = lua_gettop(L);
  if (n == 0) return;
  luaL_checkstack(L, LUA_MINSTACK, "too many results to print");
  lua_getglobal(L, "print");
  lua_insert(L, 1);
  if (lua_pcall(L, n, 0, 0) != LUA_OK)
    message(g_progname, lua_pushfstring(L, "error calling 'print' (%s)", lua_tostring(L, -1)));
}

void do_repl(lua_State *L) {
  clearerr(stdin);  // an earlier run in this process may have met the end of input
  const char *oldprogname = g_progname;
  g_progname = nullptr;
  int status;
  while ((status = load_line(L)) != -1) {
    if (status == LUA_OK) status = docall(L, 0, LUA_MULTRET);
    if (status == LUA_OK)
      l_print(L);
    else
      report(L, status);
  }
  lua_settop(L, 0);
  fputs("\n", stdout);
  fflush(stdout);
  g_progname = oldprogname;
}

int pmain(lua_State *L) {
  int argc = (int)lua_tointeger(L, 1);
  auto **argv = static_cast<char **>(lua_touserdata(L, 2));
  int script;
  int args = collect_args(argv, &script);
  luaL_checkversion(L);
  if (argv[0] && argv[0][0]) g_progname = argv[0];
  if (args == kHasError) {
    print_usage(argv[script]);
    return 0;
  }
  if (args & kHasV) print_version();
  if (args & kHasBigE) {  // the module path then ignores the environment
    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, "LUA_NOENV");
  }
  luabox_open_libs(L);
  create_arg_table(L, argv, argc, script);
  lua_gc(L, LUA_GCRESTART);
  lua_gc(L, LUA_GCGEN, 0, 0);
  if (!(args & kHasBigE) && handle_luainit(L) != LUA_OK) return 0;
  if (!run_args(L, argv, script)) return 0;
  if (script < argc && handle_script(L, argv + script) != LUA_OK) return 0;
  if (args & kHasI) {
    do_repl(L);
  } else if (script == argc && !(args & (kHasE | kHasV))) {
    print_version();  // also when the standard input is no terminal
    do_repl(L);
  }
  lua_pushboolean(L, 1);
  return 1;
}

}  // namespace

int lua_applet_main(int argc, char **argv) {
  // A run inside a run (through the shell) keeps the outer run's state.
  const char *outer_progname = g_progname;
  g_progname = kProgName;
  struct sigaction old_int;
  sigaction(SIGINT, nullptr, &old_int);
  luabox_set_archive(lua_archive_data(), lua_archive_size());
  luabox_init();
  int status = LUA_ERRRUN, result = 0;
  lua_State *L = luaL_newstate();
  if (L == nullptr) {
    message(argv[0], "cannot create state: not enough memory");
  } else {
    lua_gc(L, LUA_GCSTOP);
    lua_pushcfunction(L, lua_guarded<pmain>);
    lua_pushinteger(L, argc);
    lua_pushlightuserdata(L, argv);
    status = lua_pcall(L, 2, 1, 0);
    result = lua_toboolean(L, -1);
    report(L, status);
    lua_close(L);
  }
  qx_fflush(qx_stdout);
  luabox_exit();
  sigaction(SIGINT, &old_int, nullptr);
  g_progname = outer_progname;
  return (L != nullptr && result && status == LUA_OK) ? 0 : 1;
}
