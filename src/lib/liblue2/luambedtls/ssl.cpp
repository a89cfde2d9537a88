// "mbedtls.ssl": TLS and DTLS 1.2 configurations and contexts driven over a
// transport of the script's own read and write functions, and DTLS cookies.
#include <mbedtls/base64.h>
#include <mbedtls/error.h>
#include <mbedtls/ssl.h>
#include <mbedtls/ssl_cookie.h>
#include <mbedtls/x509_crt.h>

#include <cstring>

#include "liblue2/luambedtls/identity.h"
#include "liblue2/luambedtls/luambedtls.h"
#include "libpal/os/posix/os_clock.h"

namespace {

// A configuration holds certificates, key and mode, and a context runs one connection with it.
// Handshake, read, write and closenotify go through begin, the mbed TLS call and finish; meanwhile
// mbed TLS calls bio_recv and bio_send, which run the script's functions through transport. There
// lua_pcall stops a Lua error from jumping across mbed TLS frames, and the error waits in a stack
// slot until finish returns it. User values keep the chain alive: the context holds its
// configuration, and that holds the base object with the generator.
#define UNEXPECTED(rc) luambedtls_unexpected(L, (rc), "ssl", __LINE__)

constexpr const char *kConfigMeta = "mbedtls.ssl.config";
constexpr const char *kContextMeta = "mbedtls.ssl.context";
// The system's CA bundle: what a client trusts when the script names no CA.
constexpr const char *kSystemCa = "/etc/ssl/certs/ca-certificates.crt";
constexpr size_t kMaxRead = 16384;
constexpr size_t kCookieMax = 32;

// The values are bits and also the positions in kModes: "dtls-server" is entry 3, which is server
// 1 plus datagram 2.
enum : int { MODE_SERVER = 1, MODE_DATAGRAM = 2, MODE_DTLS_SERVER = 3 };

// conf stores pointers to the chains and key beside it, so they share one userdata and are freed
// together.
struct config_t {
  mbedtls_ssl_config conf;
  mbedtls_x509_crt ca;
  mbedtls_x509_crt own;
  mbedtls_pk_context key;
  int mode;
};

// User values of a context: 1 the extra value, 2 write, 3 read, 4 config.
enum : int { UV_VALUE = 1, UV_WRITE = 2, UV_READ = 3, UV_CONFIG = 4 };

// ssl keeps this struct's address for its callbacks, which works because a Lua userdata does not
// move. L, ud_index and err_index have meaning between begin and finish.
struct context_t {
  mbedtls_ssl_context ssl;
  config_t *cfg;
  int busy;
  lua_State *L;     // state of the running operation
  int ud_index;     // stack index of the context in that operation's frame
  int err_index;    // slot for an error raised by a transport function
  unsigned char *io_buf;  // buffer and length of the current transport call
  size_t io_len;
  uint32_t int_ms, fin_ms;
  int64_t start_us;
};

int64_t now_us() {
  os_timeval_t tv{};
  os_timeval_get(&tv);
  return tv.sec * 1000000 + tv.usec;
}

// ---- configuration

int config_gc(lua_State *L) {
  auto *c = (config_t *)lua_touserdata(L, 1);
  mbedtls_ssl_config_free(&c->conf);
  mbedtls_x509_crt_free(&c->ca);
  mbedtls_x509_crt_free(&c->own);
  mbedtls_pk_free(&c->key);
  return 0;
}

int ssl_newconfig(lua_State *L) {
  static const char *const kModes[] = {"tls-client", "tls-server", "dtls-client", "dtls-server", nullptr};
  int mode = luaL_checkoption(L, 1, nullptr, kModes);
  const char *ca_file = luaL_optstring(L, 2, nullptr);
  const char *cert_file = luaL_optstring(L, 3, nullptr);
  const char *key_file = luaL_optstring(L, 4, nullptr);
  luambedtls_base_t *base = luambedtls_base(L);
  auto *c = (config_t *)lua_newuserdatauv(L, sizeof(config_t), 1);
  // The parts are initialised before the metatable with __gc is set, so config_gc can free the
  // object after an error in a later step.
  mbedtls_ssl_config_init(&c->conf);
  mbedtls_x509_crt_init(&c->ca);
  mbedtls_x509_crt_init(&c->own);
  mbedtls_pk_init(&c->key);
  c->mode = mode;
  if (luaL_newmetatable(L, kConfigMeta)) {
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pushcfunction(L, config_gc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -2);  // the configuration keeps the base object (its generator) alive
  lua_setiuservalue(L, -2, 1);

  bool server = (mode & MODE_SERVER) != 0;
  int rc = mbedtls_ssl_config_defaults(&c->conf, server ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT,
                                       (mode & MODE_DATAGRAM) ? MBEDTLS_SSL_TRANSPORT_DATAGRAM : MBEDTLS_SSL_TRANSPORT_STREAM,
                                       MBEDTLS_SSL_PRESET_DEFAULT);
  if (rc != 0) UNEXPECTED(rc);
  mbedtls_ssl_conf_rng(&c->conf, mbedtls_ctr_drbg_random, &base->drbg);
  mbedtls_ssl_conf_dtls_cookies(&c->conf, mbedtls_ssl_cookie_write, mbedtls_ssl_cookie_check, &base->cookie);
  mbedtls_ssl_conf_authmode(&c->conf, MBEDTLS_SSL_VERIFY_NONE);

  // A client always verifies its peer: against the script's CA, else the
  // system's trusted CAs.
  const char *trust = ca_file ? ca_file : (server ? nullptr : kSystemCa);
  if (trust) {
    // A positive result counts certificates that did not parse, so a partly readable bundle is
    // refused too.
    if (mbedtls_x509_crt_parse_file(&c->ca, trust) != 0) return luaL_error(L, "%s: can't parse CA certificate", trust);
    mbedtls_ssl_conf_ca_chain(&c->conf, &c->ca, nullptr);
    mbedtls_ssl_conf_authmode(&c->conf, MBEDTLS_SSL_VERIFY_REQUIRED);
  }
  if (cert_file) {
    if (mbedtls_x509_crt_parse_file(&c->own, cert_file) != 0) return luaL_error(L, "%s: can't parse certificate", cert_file);
    if (key_file) {
      if (mbedtls_pk_parse_keyfile(&c->key, key_file, "") != 0) return luaL_error(L, "%s: can't parse private key", key_file);
      // Compares the key with the certificate's public key now, so that a mismatch shows here and
      // not during a handshake.
      if (mbedtls_pk_check_pair(&c->own.pk, &c->key) != 0)
        return luaL_error(L, "%s: certificate/private key mismatch", cert_file);
      rc = mbedtls_ssl_conf_own_cert(&c->conf, &c->own, &c->key);
      if (rc != 0) UNEXPECTED(rc);
    }
  } else if (server) {
    rc = luambedtls_default_identity(&base->drbg, &c->own, &c->key);
    if (rc == 0) rc = mbedtls_ssl_conf_own_cert(&c->conf, &c->own, &c->key);
    if (rc != 0) UNEXPECTED(rc);
  }
  return 1;
}

// ---- transport callbacks: each runs the script's function in protected mode

// Protected part of the receive callback: read([value,] n) -> bytes copied.
int recv_protected(lua_State *L) {
  auto *ctx = (context_t *)lua_touserdata(L, 1);
  lua_getiuservalue(L, 1, UV_READ);
  int nargs = 1;
  // A nil extra value is left out of the call: the script's function gets (n), otherwise (value,
  // n).
  if (lua_getiuservalue(L, 1, UV_VALUE) == LUA_TNIL)
    lua_pop(L, 1);
  else
    nargs++;
  lua_pushinteger(L, (lua_Integer)ctx->io_len);
  lua_call(L, nargs, 1);
  size_t n;
  // The type test keeps a number from being taken as a string. A result longer than asked for
  // would overrun io_buf, and an empty one means that there is no data yet.
  const char *s = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &n) : nullptr;
  if (s == nullptr || n > ctx->io_len) return luaL_error(L, "invalid read result");
  memcpy(ctx->io_buf, s, n);
  lua_pushinteger(L, (lua_Integer)n);
  return 1;
}

// Protected part of the send callback: write([value,] data) -> bytes sent.
int send_protected(lua_State *L) {
  auto *ctx = (context_t *)lua_touserdata(L, 1);
  lua_getiuservalue(L, 1, UV_WRITE);
  int nargs = 1;
  if (lua_getiuservalue(L, 1, UV_VALUE) == LUA_TNIL)
    lua_pop(L, 1);
  else
    nargs++;
  lua_pushlstring(L, (const char *)ctx->io_buf, ctx->io_len);
  lua_call(L, nargs, 1);
  int ok;
  lua_Integer n = lua_tointegerx(L, -1, &ok);
  // lua_tointegerx accepts the string "5", so the type is tested as well. A count above io_len
  // would claim bytes that mbed TLS never handed over.
  if (!ok || lua_type(L, -1) != LUA_TNUMBER || n < 0 || (lua_Unsigned)n > ctx->io_len)
    return luaL_error(L, "invalid write result");
  lua_pushinteger(L, n);
  return 1;
}

// Runs one protected half; a raised error is kept for the operation's result.
int transport(context_t *ctx, lua_CFunction f, unsigned char *buf, size_t len) {
  lua_State *L = ctx->L;
  // With no stack room the error slot stays nil, and finish then reports -1 as an mbed TLS error.
  if (!lua_checkstack(L, 8)) return -1;
  ctx->io_buf = buf;
  ctx->io_len = len;
  lua_pushcfunction(L, f);
  lua_pushvalue(L, ctx->ud_index);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
    lua_replace(L, ctx->err_index);
    return -1;
  }
  lua_Integer n = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return (int)n;
}

int bio_recv(void *p, unsigned char *buf, size_t len) {
  int n = transport((context_t *)p, recv_protected, buf, len);
  // Zero bytes become want-read, because mbed TLS takes 0 from a receive callback as the end of
  // the connection.
  return n == 0 ? MBEDTLS_ERR_SSL_WANT_READ : n;
}

int bio_send(void *p, const unsigned char *buf, size_t len) {
  int n = transport((context_t *)p, send_protected, (unsigned char *)buf, len);
  return n == 0 ? MBEDTLS_ERR_SSL_WANT_WRITE : n;
}

void timer_set(void *p, uint32_t int_ms, uint32_t fin_ms) {
  auto *ctx = (context_t *)p;
  ctx->int_ms = int_ms;
  ctx->fin_ms = fin_ms;
  if (fin_ms != 0) ctx->start_us = now_us();
}

// The codes are those mbed TLS expects: -1 cancelled, 0 running, 1 past the intermediate delay, 2
// past the final one. With delays of 250 and 1000 ms, 300 ms elapsed gives 1 and 1000 ms gives 2.
int timer_get(void *p) {
  auto *ctx = (context_t *)p;
  if (ctx->fin_ms == 0) return -1;
  int64_t elapsed = (now_us() - ctx->start_us) / 1000;
  if (elapsed >= ctx->fin_ms) return 2;
  if (elapsed >= ctx->int_ms) return 1;
  return 0;
}

// A client takes the server's certificate only for a named host: without a
// name set by sethostname the leaf counts as a name mismatch, so a
// certificate issued for any other host is never accepted.
int verify_named(void *p, mbedtls_x509_crt *, int depth, uint32_t *flags) {
  auto *ctx = (context_t *)p;
  // Depth 0 is the peer's own certificate. The flag makes the required verification fail; a
  // nonzero return would instead abort it at once as a fatal error.
  if (depth == 0 && ctx->ssl.hostname == nullptr) *flags |= MBEDTLS_X509_BADCERT_CN_MISMATCH;
  return 0;
}

// ---- context

context_t *check_context(lua_State *L) {
  auto *ctx = (context_t *)luaL_checkudata(L, 1, kContextMeta);
  // The mark is found set when a read or write function of the script calls back into the same
  // context; a nested operation would disturb the mbed TLS state in use.
  if (ctx->busy) luaL_error(L, "context is busy");
  return ctx;
}

// Expects the context at index 1 and slots for read, write and the extra value from first on; just
// the extra value may be nil. mbed TLS need not be told, since the callbacks look the functions up
// at each call.
void set_transport(lua_State *L, int first) {
  luaL_argcheck(L, !lua_isnoneornil(L, first), first, "value is nil");
  luaL_argcheck(L, !lua_isnoneornil(L, first + 1), first + 1, "value is nil");
  lua_pushvalue(L, first);
  lua_setiuservalue(L, 1, UV_READ);
  lua_pushvalue(L, first + 1);
  lua_setiuservalue(L, 1, UV_WRITE);
  lua_pushvalue(L, first + 2);
  lua_setiuservalue(L, 1, UV_VALUE);
}

int context_gc(lua_State *L) {
  auto *ctx = (context_t *)lua_touserdata(L, 1);
  // __gc can be reached as a method too. Without its metatable the object fails luaL_checkudata
  // afterwards and is not finalized a second time, so ssl is freed once.
  lua_pushnil(L);
  lua_setmetatable(L, 1);
  mbedtls_ssl_free(&ctx->ssl);
  return 0;
}

// Sets up the busy mark and the error slot before a call into mbed TLS.
void begin(lua_State *L, context_t *ctx) {
  // The nil reserves the error slot. It lies above what the method has pushed so far, so arguments
  // and buffers stay in place below it.
  lua_pushnil(L);
  ctx->err_index = lua_gettop(L);
  ctx->ud_index = 1;
  ctx->L = L;
  ctx->busy = 1;
}

// Clears the busy mark and turns a result into the method's results: true
// for ok >= 0 (the caller pushes other results), else nil and a result word.
int finish(lua_State *L, context_t *ctx, int rc) {
  ctx->busy = 0;
  ctx->L = nullptr;
  // -1 tells the caller to push its own results; 2 is the count of values, nil and the reason,
  // already pushed.
  if (rc >= 0) return -1;
  lua_pushnil(L);
  switch (rc) {
    case MBEDTLS_ERR_SSL_BAD_INPUT_DATA:
      lua_pushliteral(L, "invalid operation");
      break;
    // The want cases leave the session as it is, so the script can repeat the same call once the
    // transport is ready.
    case MBEDTLS_ERR_SSL_WANT_READ:
      lua_pushliteral(L, "want-read");
      break;
    case MBEDTLS_ERR_SSL_WANT_WRITE:
      lua_pushliteral(L, "want-write");
      break;
    case MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY:
      lua_pushliteral(L, "close-notify");
      break;
    default:
      // A script error comes back as the value it was raised with, which need not be a string, and
      // the session is not reset.
      if (rc == -1 && !lua_isnil(L, ctx->err_index)) {
        lua_pushvalue(L, ctx->err_index);
        break;
      }
      // After other failures the session is reset, so that the context can start a new handshake.
      int r = mbedtls_ssl_session_reset(&ctx->ssl);
      if (r != 0) UNEXPECTED(r);
      char text[160];
      mbedtls_strerror(rc, text, sizeof text);
      lua_pushfstring(L, "mbedtls error %d (%s)", rc, text);
      break;
  }
  return 2;
}

int ctx_gettimeout(lua_State *L) {
  context_t *ctx = check_context(L);
  // The result is the whole final delay in seconds, not the time left: 1000 ms gives 1.0.
  if (ctx->fin_ms == 0)
    lua_pushnil(L);
  else
    lua_pushnumber(L, ctx->fin_ms / 1000.0);
  return 1;
}

int ctx_setbio(lua_State *L) {
  check_context(L);
  lua_settop(L, 4);
  set_transport(L, 2);
  return 0;
}

int ctx_setpeerid(lua_State *L) {
  context_t *ctx = check_context(L);
  size_t len;
  const char *id = luaL_checklstring(L, 2, &len);
  if (ctx->cfg->mode != MODE_DTLS_SERVER) return luaL_error(L, "operation not supported");
  int rc = mbedtls_ssl_set_client_transport_id(&ctx->ssl, (const unsigned char *)id, len);
  if (rc != 0) UNEXPECTED(rc);
  return 0;
}

int ctx_sethostname(lua_State *L) {
  context_t *ctx = check_context(L);
  luaL_checkany(L, 2);
  // nil removes a name set before; the client's handshake then fails through verify_named.
  const char *name = lua_isnil(L, 2) ? nullptr : luaL_checkstring(L, 2);
  if (ctx->cfg->mode & MODE_SERVER) return luaL_error(L, "operation not supported");
  int rc = mbedtls_ssl_set_hostname(&ctx->ssl, name);
  if (rc != 0) UNEXPECTED(rc);
  return 0;
}

int ctx_handshake(lua_State *L) {
  context_t *ctx = check_context(L);
  begin(L, ctx);
  int rc = 0;
  // Goes one state at a time so that the loop can stop midway. When the handshake is already over,
  // the result is true at once.
  while (ctx->ssl.state != MBEDTLS_SSL_HANDSHAKE_OVER) {
    rc = mbedtls_ssl_handshake_step(&ctx->ssl);
    if (rc != 0) break;
    // A DTLS server reports success once its first flight is out; the rest
    // of the handshake completes inside the next read or write.
    if (ctx->cfg->mode == MODE_DTLS_SERVER && ctx->ssl.state == MBEDTLS_SSL_SERVER_HELLO_DONE) break;
  }
  if (finish(L, ctx, rc) == 2) return 2;
  lua_pushboolean(L, 1);
  return 1;
}

int ctx_read(lua_State *L) {
  context_t *ctx = check_context(L);
  lua_Integer n = luaL_checkinteger(L, 2);
  luaL_argcheck(L, n >= 0, 2, "value out of range");
  size_t want = (lua_Unsigned)n < kMaxRead ? (size_t)n : kMaxRead;
  // The buffer is a userdata, so Lua frees it even if a later push raises. A count of 0 still gets
  // one byte.
  auto *buf = (unsigned char *)lua_newuserdatauv(L, want ? want : 1, 0);
  begin(L, ctx);
  int rc = mbedtls_ssl_read(&ctx->ssl, buf, want);
  if (finish(L, ctx, rc) == 2) return 2;
  lua_pushlstring(L, (const char *)buf, (size_t)rc);
  return 1;
}

int ctx_write(lua_State *L) {
  context_t *ctx = check_context(L);
  size_t len;
  const char *s = luambedtls_range(L, 2, &len);
  begin(L, ctx);
  int rc = mbedtls_ssl_write(&ctx->ssl, (const unsigned char *)s, len);
  if (finish(L, ctx, rc) == 2) return 2;
  // This can be less than len, in which case the script passes the rest again with a later start.
  lua_pushinteger(L, rc);
  return 1;
}

int ctx_closenotify(lua_State *L) {
  context_t *ctx = check_context(L);
  begin(L, ctx);
  int rc = mbedtls_ssl_close_notify(&ctx->ssl);
  if (finish(L, ctx, rc) == 2) return 2;
  lua_pushboolean(L, 1);
  return 1;
}

int ctx_reset(lua_State *L) {
  context_t *ctx = check_context(L);
  int rc = mbedtls_ssl_session_reset(&ctx->ssl);
  if (rc != 0) UNEXPECTED(rc);
  return 0;
}

const luaL_Reg kContextMethods[] = {
    {"gettimeout", ctx_gettimeout}, {"setbio", ctx_setbio},           {"setpeerid", ctx_setpeerid},
    {"sethostname", ctx_sethostname}, {"handshake", ctx_handshake},   {"read", ctx_read},
    {"write", ctx_write},           {"closenotify", ctx_closenotify}, {"reset", ctx_reset},
    {"__gc", context_gc},           {nullptr, nullptr}};

int ssl_newcontext(lua_State *L) {
  auto *cfg = (config_t *)luaL_checkudata(L, 1, kConfigMeta);
  luaL_argcheck(L, !lua_isnoneornil(L, 2), 2, "value is nil");
  luaL_argcheck(L, !lua_isnoneornil(L, 3), 3, "value is nil");
  // Fixes the frame at four slots, with nil for a missing extra value, so the new context lands at
  // index 5.
  lua_settop(L, 4);
  auto *ctx = (context_t *)lua_newuserdatauv(L, sizeof(context_t), 4);
  // Zeroing gives busy 0, no timer and no running state.
  memset((void *)ctx, 0, sizeof *ctx);
  mbedtls_ssl_init(&ctx->ssl);
  ctx->cfg = cfg;
  if (luaL_newmetatable(L, kContextMeta)) {
    luaL_setfuncs(L, kContextMethods, 0);
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
  }
  lua_setmetatable(L, -2);
  lua_pushvalue(L, 1);
  // ssl refers to cfg->conf after setup, so the configuration must outlive the context.
  lua_setiuservalue(L, 5, UV_CONFIG);
  lua_pushvalue(L, 2);
  lua_setiuservalue(L, 5, UV_READ);
  lua_pushvalue(L, 3);
  lua_setiuservalue(L, 5, UV_WRITE);
  lua_pushvalue(L, 4);
  lua_setiuservalue(L, 5, UV_VALUE);
  mbedtls_ssl_set_bio(&ctx->ssl, ctx, bio_send, bio_recv, nullptr);
  mbedtls_ssl_set_timer_cb(&ctx->ssl, ctx, timer_set, timer_get);
  if (!(cfg->mode & MODE_SERVER)) mbedtls_ssl_set_verify(&ctx->ssl, verify_named, ctx);
  int rc = mbedtls_ssl_setup(&ctx->ssl, &cfg->conf);
  if (rc != 0) UNEXPECTED(rc);
  return 1;
}

int ssl_getcookie(lua_State *L) {
  size_t len;
  const char *id = luaL_checklstring(L, 1, &len);
  luambedtls_base_t *base = luambedtls_base(L);
  unsigned char cookie[kCookieMax], *p = cookie;
  int rc = mbedtls_ssl_cookie_write(&base->cookie, &p, cookie + sizeof cookie, (const unsigned char *)id, len);
  if (rc != 0) UNEXPECTED(rc);
  // 32 bytes encode to 44 characters and a NUL, 45 in all; the expression gives 42 + 4 = 46.
  unsigned char text[4 * kCookieMax / 3 + 4];
  size_t olen;
  rc = mbedtls_base64_encode(text, sizeof text, &olen, cookie, (size_t)(p - cookie));
  if (rc != 0) UNEXPECTED(rc);
  lua_pushlstring(L, (const char *)text, olen);
  return 1;
}

int ssl_checkcookie(lua_State *L) {
  size_t clen, len, olen = 0;
  const char *text = luaL_checklstring(L, 1, &clen);
  const char *id = luaL_checklstring(L, 2, &len);
  luambedtls_base_t *base = luambedtls_base(L);
  unsigned char cookie[kCookieMax];
  // Text that is malformed or decodes to more than 32 bytes fails first, and olen is used just
  // after a good decode. The cookie key belongs to this Lua state's base object, so cookies made
  // in another state do not pass.
  bool ok = mbedtls_base64_decode(cookie, sizeof cookie, &olen, (const unsigned char *)text, clen) == 0 &&
            mbedtls_ssl_cookie_check(&base->cookie, cookie, olen, (const unsigned char *)id, len) == 0;
  lua_pushboolean(L, ok);
  return 1;
}

}  // namespace

extern "C" int luaopen_mbedtls_ssl(lua_State *L) {
  static const luaL_Reg kFuncs[] = {{"newconfig", ssl_newconfig},
                                    {"newcontext", ssl_newcontext},
                                    {"getcookie", ssl_getcookie},
                                    {"checkcookie", ssl_checkcookie},
                                    {nullptr, nullptr}};
  luaL_newlib(L, kFuncs);
  return 1;
}
