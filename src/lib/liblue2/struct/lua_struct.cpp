// The "struct" Lua module: struct.pack, struct.unpack and struct.size over a
// format text of letters (sizes native to this build), endianness and alignment marks.
#include "liblue2/struct/lua_struct.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Integers of up to this many bytes; bytes past the eighth carry only the sign.
constexpr int kMaxIntSize = 32;
// The largest alignment '!' takes when given no number.
constexpr int kMaxAlign = alignof(max_align_t) > 8 ? 8 : alignof(max_align_t);

enum Endian { kBig = 0, kLittle = 1 };

struct Header {
  int endian;
  int align;
};

Endian native_endian() {
  const uint16_t one = 1;
  unsigned char b;
  memcpy(&b, &one, 1);
  return b ? kLittle : kBig;
}

void default_options(Header *h) {
  h->endian = native_endian();
  h->align = 1;
}

// A decimal count after a letter, or `df` when none follows; a count too large
// for an int is held at INT_MAX so that the size checks reject it.
int get_num(const char **fmt, int df) {
  if (!isdigit(static_cast<unsigned char>(**fmt))) return df;
  int a = 0;
  do {
    int d = *(*fmt)++ - '0';
    a = a > (INT_MAX - d) / 10 ? INT_MAX : a * 10 + d;
  } while (isdigit(static_cast<unsigned char>(**fmt)));
  return a;
}

size_t opt_size(lua_State *L, int opt, const char **fmt) {
  switch (opt) {
    case 'B': case 'b': return sizeof(char);
    case 'H': case 'h': return sizeof(short);
    case 'L': case 'l': return sizeof(long);
    case 'T': return sizeof(size_t);
    case 'f': return sizeof(float);
    case 'd': return sizeof(double);
    case 'x': return 1;
    case 'c': return static_cast<size_t>(get_num(fmt, 1));
    case 'i': case 'I': {
      int sz = get_num(fmt, sizeof(int));
      if (sz > kMaxIntSize) luaL_error(L, "integral size %d is larger than limit of %d", sz, kMaxIntSize);
      return static_cast<size_t>(sz);
    }
    default: return 0;  // marks and strings take no alignment
  }
}

// Padding bytes before an item of `size` at offset `len`.
size_t to_align(size_t len, const Header *h, int opt, size_t size) {
  if (size == 0 || opt == 'c') return 0;
  if (size > static_cast<size_t>(h->align)) size = static_cast<size_t>(h->align);
  return (size - (len & (size - 1))) & (size - 1);
}

void control_options(lua_State *L, int opt, const char **fmt, Header *h) {
  switch (opt) {
    case ' ': return;
    case '>': h->endian = kBig; return;
    case '<': h->endian = kLittle; return;
    case '!': {
      int a = get_num(fmt, kMaxAlign);
      if (a <= 0 || (a & (a - 1)) != 0) luaL_error(L, "alignment %d is not a power of 2", a);
      h->align = a;
      return;
    }
    default: {
      const char *msg = lua_pushfstring(L, "invalid format option '%c'", opt);
      luaL_argerror(L, 1, msg);
    }
  }
}

// Bytes of a float or double in memory order turned to the wanted order.
void correct_bytes(char *b, size_t size, int endian) {
  if (endian == native_endian()) return;
  for (size_t i = 0, j = size - 1; i < j; ++i, --j) {
    char t = b[i];
    b[i] = b[j];
    b[j] = t;
  }
}

// A float or double as its bytes in the wanted order, and back.
template <typename T>
void pack_real(luaL_Buffer *b, T v, int endian) {
  char buf[sizeof v];
  memcpy(buf, &v, sizeof v);
  correct_bytes(buf, sizeof v, endian);
  luaL_addlstring(b, buf, sizeof v);
}

template <typename T>
T unpack_real(const char *at, int endian) {
  char buf[sizeof(T)];
  memcpy(buf, at, sizeof buf);
  correct_bytes(buf, sizeof buf, endian);
  T v;
  memcpy(&v, buf, sizeof v);
  return v;
}

// The 64-bit pattern of an integer argument: integers as they are, other
// numbers truncated when they fit a signed or unsigned 64-bit value.
// `negative` tells how bytes past the eighth are filled.
uint64_t int_arg(lua_State *L, int arg, bool *negative) {
  int isint = 0;
  lua_Integer i = lua_tointegerx(L, arg, &isint);
  *negative = isint && i < 0;
  if (isint) return static_cast<uint64_t>(i);
  lua_Number n = luaL_checknumber(L, arg);
  *negative = n < 0;
  if (n >= -9223372036854775808.0 && n < 0) return static_cast<uint64_t>(static_cast<int64_t>(n));
  if (n >= 0 && n < 18446744073709551616.0) return static_cast<uint64_t>(n);
  luaL_argerror(L, arg, "number has no integer representation");
  return 0;
}

void put_integer(luaL_Buffer *b, uint64_t v, bool negative, int endian, size_t size) {
  char buff[kMaxIntSize];
  const char fill = negative ? '\xff' : '\0';
  for (size_t i = 0; i < size; ++i) {
    char c = i < 8 ? static_cast<char>(v >> (8 * i)) : fill;
    buff[endian == kLittle ? i : size - 1 - i] = c;
  }
  luaL_addlstring(b, buff, size);
}

void push_integer(lua_State *L, const char *buff, int endian, bool issigned, size_t size) {
  uint64_t v = 0;
  for (size_t k = 0; k < size; ++k) {
    size_t i = endian == kLittle ? size - 1 - k : k;  // most significant byte first
    v = (v << 8) | static_cast<unsigned char>(buff[i]);
  }
  if (issigned) {
    if (size < 8 && size > 0) {
      uint64_t mask = ~uint64_t{0} << (size * 8 - 1);
      if (v & mask) v |= mask;  // sign extension
    }
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  } else if (v > static_cast<uint64_t>(LLONG_MAX)) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
  } else {
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  }
}

int b_pack(lua_State *L) {
  const char *fmt = luaL_checkstring(L, 1);
  Header h;
  default_options(&h);
  int arg = 2;
  size_t total = 0;
  luaL_Buffer b;
  lua_pushnil(L);  // keeps the arguments apart from the buffer
  luaL_buffinit(L, &b);
  while (*fmt != '\0') {
    int opt = *fmt++;
    size_t size = opt_size(L, opt, &fmt);
    size_t pad = to_align(total, &h, opt, size);
    total += pad;
    while (pad-- > 0) luaL_addchar(&b, '\0');
    switch (opt) {
      case 'b': case 'B': case 'h': case 'H': case 'l': case 'L': case 'T': case 'i': case 'I': {
        bool negative;
        uint64_t v = int_arg(L, arg, &negative);
        put_integer(&b, v, negative, h.endian, size);
        ++arg;
        break;
      }
      case 'x':
        luaL_addchar(&b, '\0');
        break;
      case 'f': {
        lua_Number n = luaL_checknumber(L, arg++);
        // A finite value beyond float's range becomes an infinity of its sign.
        float f = std::isfinite(n) && std::fabs(n) > 3.4028234663852886e38 ? static_cast<float>(n > 0 ? HUGE_VAL : -HUGE_VAL)
                                                                              : static_cast<float>(n);
        pack_real(&b, f, h.endian);
        break;
      }
      case 'd':
        pack_real(&b, static_cast<double>(luaL_checknumber(L, arg++)), h.endian);
        break;
      case 'c': case 's': {
        size_t l;
        const char *s = luaL_checklstring(L, arg, &l);
        if (size == 0) size = l;
        luaL_argcheck(L, l >= size, arg, "string too short");
        ++arg;
        luaL_addlstring(&b, s, size);
        if (opt == 's') {
          luaL_addchar(&b, '\0');
          ++size;
        }
        break;
      }
      default:
        control_options(L, opt, &fmt, &h);
    }
    total += size;
  }
  luaL_pushresult(&b);
  return 1;
}

int b_unpack(lua_State *L) {
  const char *fmt = luaL_checkstring(L, 1);
  size_t ld;
  const char *data = luaL_checklstring(L, 2, &ld);
  lua_Integer start = luaL_optinteger(L, 3, 1);
  luaL_argcheck(L, start >= 1 && static_cast<uint64_t>(start - 1) <= ld, 3, "offset out of range");
  size_t pos = static_cast<size_t>(start - 1);
  Header h;
  default_options(&h);
  int n = 0;
  while (*fmt != '\0') {
    int opt = *fmt++;
    size_t size = opt_size(L, opt, &fmt);
    size_t pad = to_align(pos, &h, opt, size);
    luaL_argcheck(L, pad <= ld - pos, 2, "data string too short");
    pos += pad;
    luaL_argcheck(L, size <= ld - pos, 2, "data string too short");
    luaL_checkstack(L, 2, "too many results");
    switch (opt) {
      case 'b': case 'B': case 'h': case 'H': case 'l': case 'L': case 'T': case 'i': case 'I':
        push_integer(L, data + pos, h.endian, islower(opt) != 0, size);
        ++n;
        break;
      case 'x':
        break;
      case 'f':
        lua_pushnumber(L, unpack_real<float>(data + pos, h.endian));
        ++n;
        break;
      case 'd':
        lua_pushnumber(L, unpack_real<double>(data + pos, h.endian));
        ++n;
        break;
      case 'c': {
        if (size == 0) {
          // "c0": the length is the number read just before.
          int isint = 0;
          lua_Integer len = n > 0 ? lua_tointegerx(L, -1, &isint) : 0;
          if (!isint) luaL_error(L, "format 'c0' needs a previous size");
          luaL_argcheck(L, len >= 0 && static_cast<uint64_t>(len) <= ld - pos, 2, "data string too short");
          size = static_cast<size_t>(len);
          lua_pop(L, 1);
          --n;
        }
        lua_pushlstring(L, data + pos, size);
        ++n;
        break;
      }
      case 's': {
        const void *e = memchr(data + pos, '\0', ld - pos);
        if (e == nullptr) luaL_error(L, "unfinished string in data");
        size = static_cast<size_t>(static_cast<const char *>(e) - (data + pos)) + 1;
        lua_pushlstring(L, data + pos, size - 1);
        ++n;
        break;
      }
      default:
        control_options(L, opt, &fmt, &h);
    }
    pos += size;
  }
  lua_pushinteger(L, static_cast<lua_Integer>(pos) + 1);  // where the next item begins
  return n + 1;
}

int b_size(lua_State *L) {
  const char *fmt = luaL_checkstring(L, 1);
  Header h;
  default_options(&h);
  size_t pos = 0;
  while (*fmt != '\0') {
    int opt = *fmt++;
    size_t size = opt_size(L, opt, &fmt);
    pos += to_align(pos, &h, opt, size);
    if (opt == 's' || (opt == 'c' && size == 0)) luaL_argerror(L, 1, "variable-length format");
    if (!strchr("bBhHlLTiIxfdc", opt)) control_options(L, opt, &fmt, &h);
    luaL_argcheck(L, size <= static_cast<size_t>(LLONG_MAX) - pos, 1, "format result too large");
    pos += size;
  }
  lua_pushinteger(L, static_cast<lua_Integer>(pos));
  return 1;
}

const luaL_Reg kStructLib[] = {
    {"pack", b_pack},
    {"unpack", b_unpack},
    {"size", b_size},
    {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_struct(lua_State *L) {
  luaL_newlib(L, kStructLib);
  return 1;
}
