// The rule language's operators: the name table, the conditions over texts
// and over numbers at their width, the dump line of a statement, and rules
// files read whole.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "liblog/log2.h"
#include "libpal/basic/verror.h"
#include "libpal/qexpr/qexpr_int.h"
#include "libpal/regex/mem_search.h"
#include "libpal/regex/regex_ex.h"
#include "libpal/regex/str_glob.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_escape.h"
#include "libpal/string/str_num.h"
#include "libpal/string/str_tools.h"
#include "libpal/string/str_tools_ascii.h"

namespace {

// Both lookups, name to code and code to name, read this table, so a new operator needs a row here
// as well as a case in text_cond. Ignore-case codes have no rows: they exist only as a named code
// plus 2.
constexpr idname_t kOps[] = {
    {2, "=="}, {3, "!="}, {6, "<"}, {7, ">"}, {10, "<="}, {11, ">="}, {14, "find"}, {15, "!find"},
    {18, "gfind"}, {19, "!gfind"}, {0, "findhex"}, {1, "!findhex"}, {22, "startswith"}, {23, "!startswith"},
    {26, "endswith"}, {27, "!endswith"}, {30, "glob"}, {31, "!glob"}, {34, "match"}, {35, "!match"},
};
// One row for each named code of the operator enum; adding a code means updating the table and
// this count together.
static_assert(sizeof kOps / sizeof kOps[0] == 20);

int cmp_text(const char *t, const char *v, bool icase) { return icase ? qx_ascii::icmp(t, v) : strcmp(t, v); }

// The condition of a text operator; the "!" forms (odd codes) negate it.
bool text_cond(const char *t, const char *v, int code) {
  // The low bit selects the second operator of a pair and the rest selects the condition. Code 5
  // gives neg and base 4, which folds to base 2 with icase set, so it is "!=" ignoring case.
  bool neg = code & 1;
  int base = code & ~1;
  bool icase = false;
  // Ignore-case forms sit two above their named code.
  switch (base) {
    case 4: case 8: case 12: case 16: case 20: case 24: case 28: case 32: case 36:
      icase = true;
      base -= 2;
      break;
  }
  bool r;
  switch (base) {
    // Hex search compares raw bytes, so icase plays no part. A pattern that does not parse finds
    // nothing, which makes "!findhex" true.
    case 0: r = mem_search_hex(t, strlen(t), v) != nullptr; break;
    case 2: r = cmp_text(t, v, icase) == 0; break;
    case 6: {
      // < and > share the even code 6: the odd one is ">", not a negation.
      int c = cmp_text(t, v, icase);
      return neg ? c > 0 : c < 0;
    }
    case 10: {
      int c = cmp_text(t, v, icase);
      return neg ? c >= 0 : c <= 0;
    }
    case 14: r = (icase ? str_istr(t, v) : strstr(t, v)) != nullptr; break;
    case 18: r = (icase ? str_ifind_word(t, v) : str_find_word(t, v)) != nullptr; break;
    case 22: r = icase ? str_istartswith(t, v) : str_startswith(t, v); break;
    case 26: r = icase ? str_iendswith(t, v) : str_endswith(t, v); break;
    case 30: r = icase ? pl_glob_match_list_icase(t, v) : pl_glob_match_list(t, v); break;
    case 34: r = icase ? regmatch_icase(t, v) : regmatch(t, v); break;
    // An unknown code is false outright and skips the negation below, so an odd unknown code does
    // not turn true.
    default: return false;
  }
  return neg ? !r : r;
}

int width_bytes(int type) {
  switch (type) {
    case 2: return 1;
    case 6: return 2;
    case 10: return 4;
    default: return 8;
  }
}

}  // namespace

// Matches the exact spelling, case included. Failure is -1 because 0 is a real code (findhex), so
// callers must test for a negative result.
int expr_opcode_by_name(const char *name) {
  if (name == nullptr) return -1;
  for (const auto &o : kOps)
    if (strcmp(o.name, name) == 0) return o.id;
  return -1;
}

const char *expr_opcode_name(int code) {
  return idname_get(code, kOps, (int)(sizeof kOps / sizeof kOps[0]));
}

int expr_operate_str(const char *text, const char *value, int opcode, bool icase, bool trace) {
  // A missing text or value fails the condition, even for the "!" operators.
  if (text == nullptr || value == nullptr) return 0;
  // Logged before the shift below, since the shifted codes have no name in kOps.
  if (trace) PL_LOG(LOG_LV_DBG, "pal", "%s [%s] [%s]\n", expr_opcode_name(opcode), text, value);
  // The two hex codes are left alone: 0 + 2 would turn findhex into "==".
  if (icase && opcode > 1) opcode += 2;
  return text_cond(text, value, opcode) ? 1 : 0;
}

const char *qexpr_field_text(const qexpr_value_t &f, char *buf, size_t size) {
  if (f.type == 28) return f.str ? f.str : "";
  int w = width_bytes(f.type);
  // Drops bits above the field's width, so an 8-bit field with num 0x1FF reads as 255. Eight bytes
  // are handled apart because shifting a 64-bit value by 64 is undefined.
  uint64_t n = w == 8 ? f.num : f.num & ((1ull << (8 * w)) - 1);
  snprintf(buf, size, "%llu", (unsigned long long)n);
  return buf;
}

bool qexpr_apply(const qexpr_value_t &f, const char *value, uint64_t v, int code) {
  if (f.type == 28) return text_cond(f.str ? f.str : "", value, code);
  int w = width_bytes(f.type);
  uint64_t n = w == 8 ? f.num : f.num & ((1ull << (8 * w)) - 1);
  if (code >= 2 && code <= 13) {
    // Numbers compare in 64 bits: a rule value wider than the field never matches by truncation.
    switch (code) {
      case 2: return n == v;
      case 3: return n != v;
      case 6: return n < v;
      case 7: return n > v;
      case 10: return n <= v;
      case 11: return n >= v;
      default: return false;
    }
  }
  if (code == 0 || code == 1) {
    unsigned char bytes[8];
    memcpy(bytes, &n, sizeof bytes);  // memory order of this little-endian host
    // Only the field's own bytes are searched, low byte first: a 16-bit 0x1234 is the bytes 34 12,
    // so "3412" matches and "1234" does not.
    bool r = mem_search_hex(bytes, (size_t)w, value) != nullptr;
    return code == 1 ? !r : r;
  }
  // The largest 64-bit number has 20 digits, so it fits with its terminator.
  char text[24];
  snprintf(text, sizeof text, "%llu", (unsigned long long)n);
  return text_cond(text, value, code);
}

bool qexpr_apply(const qexpr_value_t &f, const char *value, int code) {
  // Text fields never use the numeric form, so parsing is skipped for them.
  return qexpr_apply(f, value, f.type == 28 ? 0 : str_parse_number_u64(value), code);
}

std::string qexpr_line(int enabled, int kind, const char *name, int opcode, const char *value, char quote) {
  char *esc = str_escape_tab(value ? value : "");
  std::string v = esc ? esc : "";
  os_free(esc);
  // Tested on the raw value, because an unquoted value would end at its first blank when parsed
  // again.
  bool blank = strchr(value ? value : "", ' ') != nullptr;
  std::string line = enabled ? "" : "~ ";
  if (kind == QEXPR_DIRECTIVE) {
    line += std::string("@ ") + name + " ";
    line += blank ? std::string(1, quote) + v + quote : v;
  } else {
    // An enabled negated rule on field a with "==" and the value b c becomes: ! a == "b c". Rules
    // take double quotes whatever the quote argument says.
    if (kind == QEXPR_NEGATED) line += "!";
    line += std::string(" ") + name + " " + expr_opcode_name(opcode) + " ";
    line += blank ? "\"" + v + "\"" : v;
  }
  return line + "\n";
}

bool qexpr_read_file(const char *path, std::string *text, std::string *why) {
  FILE *f = path ? fopen(path, "rb") : nullptr;
  if (f == nullptr) {
    *why = strerror(path ? errno : EINVAL);
    return false;
  }
  char buf[65536];
  size_t n;
  text->clear();
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  // After an error, text holds what was read so far.
  bool ok = !ferror(f);
  // Taken before fclose, which may change errno.
  if (!ok) *why = strerror(errno);
  fclose(f);
  return ok;
}
