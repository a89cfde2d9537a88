// The generic field reader: descriptor texts parsed into field tables, and
// numbers and strings read from a record by index or name, never past it.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "libbsv/bsv.h"
#include "libbsv/bsv_int.h"
#include "libpal/basic/pl_assert.h"
#include "libpal/memory/os_malloc.h"
#include "libpal/string/str_map.h"
#include "libpal/value/value_type.h"

namespace {

// One type word of a descriptor. A size of -1 means that the length is known only from the record
// itself.
struct type_word_t {
  std::string_view word;
  int type;
  int size;
};

constexpr type_word_t kTypes[] = {
    {"u64", VALUE_TYPE_U64, 8}, {"u32", VALUE_TYPE_U32, 4}, {"u16", VALUE_TYPE_U16, 2},
    {"u8", VALUE_TYPE_U8, 1},   {"str", VALUE_TYPE_STRING, -1},
};

// A long name is cut to fit, and the zeroed struct supplies its NUL. The name map is keyed by the
// cut name.
bsv_field_t make_field(std::string_view name, int type, int size, int offset) {
  bsv_field_t f{};
  size_t n = name.size() < sizeof f.name - 1 ? name.size() : sizeof f.name - 1;
  memcpy(f.name, name.data(), n);
  f.type = type;
  f.size = size;
  f.offset = offset;
  return f;
}

// Parses the descriptor into fields; false (logged) on a bad group.
bool parse_desc(const char *desc, std::vector<bsv_field_t> &out) {
  // Number fields are packed without padding, each offset being the sum of the sizes before it:
  // "sec-u64,usec-u32,pid-u32" gives 0, 8 and 12.
  std::string_view all(desc);
  int offset = 0;
  bool have_str = false;
  size_t at = 0;
  while (at <= all.size()) {
    size_t comma = all.find(',', at);
    if (comma == std::string_view::npos) comma = all.size();
    std::string_view group = all.substr(at, comma - at);
    at = comma + 1;
    // An empty descriptor or a trailing comma therefore adds no field and is no error.
    if (group.empty()) continue;
    // Searching from the end lets a name contain a dash: "a-b-u8" is the field "a-b" of type u8.
    size_t dash = group.rfind('-');
    // Nothing may follow the string group, because fields behind strings have no fixed offset.
    if (dash == std::string_view::npos || have_str) {
      std::string g(group);
      PL_LOG(LOG_LV_ERR, "bsv", "buf=[%s] info=[%s] error\n", g.c_str(), desc);
      return false;
    }
    std::string_view word = group.substr(dash + 1), names = group.substr(0, dash);
    const type_word_t *t = nullptr;
    for (const auto &k : kTypes)
      if (k.word == word) t = &k;
    if (t == nullptr) {
      std::string w(word);
      PL_LOG(LOG_LV_ERR, "bsv", "type=[%s] error\n", w.c_str());
      return false;
    }
    if (t->type != VALUE_TYPE_STRING) {
      out.push_back(make_field(names, t->type, t->size, offset));
      offset += t->size;
      continue;
    }
    have_str = true;
    bool first = true;
    size_t p = 0;
    while (p <= names.size()) {
      size_t bar = names.find('|', p);
      if (bar == std::string_view::npos) bar = names.size();
      // Only the first string has a known offset; the others get -1 and are found by walking the
      // record. In "hostname|data-str", data is such a field.
      out.push_back(make_field(names.substr(p, bar - p), VALUE_TYPE_STRING, -1, first ? offset : -1));
      first = false;
      p = bar + 1;
    }
  }
  return true;
}

// Offset of the string field idx within rec[0, len), or -1 when it or an
// earlier string is missing its NUL.
long string_offset(const bsv_value_t *v, const uint8_t *rec, size_t len, int idx) {
  // Walks from the first string, skipping one NUL at a time. With hostname "pc1" at offset 34, its
  // NUL is at 37 and data starts at 38; a record of 38 bytes has no data and gives -1.
  long off = v->val[v->str_idx].offset;
  for (int i = v->str_idx;; i++) {
    if (off < 0 || (size_t)off >= len) return -1;
    const void *nul = memchr(rec + off, 0, len - (size_t)off);
    if (nul == nullptr) return -1;
    if (i == idx) return off;
    off = static_cast<const uint8_t *>(nul) - rec + 1;
  }
}

}  // namespace

// With a null value it only counts the fields. Otherwise value must come in zeroed, since a
// failure can leave it untouched or partly filled, and the caller then releases it with
// bsv_value_exit.
int value_get_info(bsv_value_t *value, const char *desc) {
  if (desc == nullptr) return -1;
  std::vector<bsv_field_t> fields;
  if (!parse_desc(desc, fields)) return -1;
  if (value == nullptr) return (int)fields.size();
  // The extra element keeps the request above zero bytes for a descriptor without fields.
  value->val = static_cast<bsv_field_t *>(os_malloc(sizeof(bsv_field_t) * (fields.size() + 1)));
  value->map = str_map_new(STR_MAP_KEY_COPY | STR_MAP_SORTED);
  if (value->val == nullptr || value->map == nullptr) return -1;
  value->count_idx = (int)fields.size();
  // Stays equal to the count when there is no string field.
  value->str_idx = value->count_idx;
  for (int i = 0; i < value->count_idx; i++) {
    value->val[i] = fields[(size_t)i];
    if (fields[(size_t)i].type == VALUE_TYPE_STRING && value->str_idx == value->count_idx) value->str_idx = i;
    // Stored as index plus one, so that field 0 is not taken for a missing name;
    // bsv_value_get_by_name subtracts it again.
    if (str_map_add(value->map, value->val[i].name, reinterpret_cast<void *>((intptr_t)i + 1)) != 0) return -1;
  }
  return value->count_idx;
}

// Keeps its own copy of the descriptor. A null descriptor fails, while an empty one gives a reader
// with no fields. Non-zero swap is for records in the other byte order.
bsv_value_t *bsv_value_init(const char *desc, int swap) {
  PL_LOG(LOG_LV_VERB, "bsv", "==>\n");
  auto *v = static_cast<bsv_value_t *>(os_malloc(sizeof(bsv_value_t)));
  if (v == nullptr) return nullptr;
  memset(v, 0, sizeof *v);
  v->swap = swap;
  size_t n = desc ? strlen(desc) : 0;
  v->desc = static_cast<char *>(os_malloc(n + 1));
  if (v->desc) memcpy(v->desc, desc ? desc : "", n + 1);
  if (v->desc == nullptr || value_get_info(v, desc) < 0) {
    PL_LOG(LOG_LV_DBG, "bsv", "value_get_info failed\n");
    bsv_value_exit(v);
    return nullptr;
  }
  return v;
}

// Also releases a value that bsv_value_init could fill only in part.
void bsv_value_exit(bsv_value_t *value) {
  PL_ASSERT_RET_TAG("bsv", value != nullptr, "ctx!=NULL", );
  if (value->map) str_map_free(value->map);
  os_free(value->val);
  os_free(value->desc);
  os_free(value);
}

int bsv_value_get_count(const bsv_value_t *value) { return value ? value->count_idx : 0; }

const bsv_field_t *bsv_value_get_name(const bsv_value_t *value, int idx) {
  if (value == nullptr || idx < 0 || idx >= value->count_idx) return nullptr;
  return &value->val[idx];
}

// Strings come back as an address inside the record, valid only as long as the record is. A field
// that does not fit gives 0, which a caller cannot tell from a stored 0. Each read also updates v,
// so threads sharing one need a lock.
uint64_t bsv_value_get(bsv_value_t *v, const void *record, size_t len, int idx) {
  PL_ASSERT_RET_TAG("bsv", v != nullptr && idx >= 0 && idx < v->count_idx, "idx<ctx->count_idx", 0);
  if (record == nullptr) return 0;
  const auto *rec = static_cast<const uint8_t *>(record);
  v->rec = rec;
  v->rec_len = len;
  const bsv_field_t &f = v->val[idx];
  if (f.type == VALUE_TYPE_STRING) {
    long off = string_offset(v, rec, len, idx);
    return off < 0 ? 0 : (uint64_t)(uintptr_t)(rec + off);
  }
  // The whole field must lie inside: a u16 at offset 32 needs at least 34 bytes.
  if ((size_t)f.offset + (size_t)f.size > len) return 0;
  const uint8_t *p = rec + f.offset;
  bool sw = v->swap != 0;
  switch (f.size) {
    case 1: return *p;
    case 2: return bsv_load<uint16_t>(p, sw);
    case 4: return bsv_load<uint32_t>(p, sw);
    default: return bsv_load<uint64_t>(p, sw);
  }
}

namespace {

// Refuses string fields, whose value is an address and would make no sense as a number.
uint64_t get_number(bsv_value_t *v, const void *rec, size_t len, int idx) {
  PL_ASSERT_RET_TAG("bsv", v != nullptr && idx >= 0 && idx < v->count_idx, "idx < ctx->count_idx", 0);
  PL_ASSERT_RET_TAG("bsv", v->val[idx].type != VALUE_TYPE_STRING, "ctx->val[idx].type!=VALUE_TYPE_STRING", 0);
  return bsv_value_get(v, rec, len, idx);
}

}  // namespace

// The field is read at its own width and then narrowed: 0x1234 in a u16 field gives 0x34 here.
uint8_t bsv_value_get_u8(bsv_value_t *v, const void *rec, size_t len, int idx) {
  return (uint8_t)get_number(v, rec, len, idx);
}
uint16_t bsv_value_get_u16(bsv_value_t *v, const void *rec, size_t len, int idx) {
  return (uint16_t)get_number(v, rec, len, idx);
}
uint32_t bsv_value_get_u32(bsv_value_t *v, const void *rec, size_t len, int idx) {
  return (uint32_t)get_number(v, rec, len, idx);
}
uint64_t bsv_value_get_u64(bsv_value_t *v, const void *rec, size_t len, int idx) {
  return get_number(v, rec, len, idx);
}

// Refuses number fields, whose value would otherwise be used as a pointer. Null also means that
// the string, or one before it, has no NUL within len.
const char *bsv_value_get_str(bsv_value_t *v, const void *rec, size_t len, int idx) {
  PL_ASSERT_RET_TAG("bsv", v != nullptr && idx >= 0 && idx < v->count_idx, "idx < ctx->count_idx", nullptr);
  PL_ASSERT_RET_TAG("bsv", v->val[idx].type == VALUE_TYPE_STRING, "ctx->val[idx].type==VALUE_TYPE_STRING",
                    nullptr);
  return reinterpret_cast<const char *>((uintptr_t)bsv_value_get(v, rec, len, idx));
}

// Returns -1 for an unknown name but 0 for a known field missing from a short record, with value
// 0; callers wanting a string must test for that, as filter_field does.
int bsv_value_get_by_name(bsv_value_t *v, const void *rec, size_t len, const char *name, bsv_kv_t *out) {
  if (v == nullptr || name == nullptr || out == nullptr) return -1;
  void *hit = str_map_get(v->map, name);
  if (hit == nullptr) return -1;
  int idx = (int)(intptr_t)hit - 1;
  out->type = v->val[idx].type;
  out->value = bsv_value_get(v, rec, len, idx);
  return 0;
}

namespace {

// The numbers take 24 bytes, so tag starts at offset 24.
constexpr const char *kLog3Desc =
    "sec-u64,usec-u32,pid-u32,tid-u32,cpu_num-u16,irql-u8,level-u8,tag|tid_name|file|line|func|msg-str";
// The numbers take 34 bytes, so hostname starts at offset 34.
constexpr const char *kNetDesc =
    "sid-u64,bid-u64,stime-u64,ver_id-u32,app_id-u16,os_id-u8,arch_id-u8,type_id-u16,hostname|data-str";

}  // namespace

// The swapped ids share the layout of the plain ones and differ only in the swap flag. The caller
// releases the result with bsv_value_exit.
bsv_value_t *bsv_type_open_value(int type_id) {
  switch (type_id) {
    case BSV_TYPE_LOG: return bsv_value_init(kBsvLogDesc, 0);
    case BSV_TYPE_LOG_SWAP: return bsv_value_init(kBsvLogDesc, 1);
    case BSV_TYPE_LOG3: return bsv_value_init(kLog3Desc, 0);
    case BSV_TYPE_NET: return bsv_value_init(kNetDesc, 0);
    case BSV_TYPE_NET_SWAP: return bsv_value_init(kNetDesc, 1);
    default: PL_LOG(LOG_LV_ERR, "bsv", "type=%d error: not found\n", type_id); return nullptr;
  }
}

// An id not listed also gives 0, so only the log tells it from an unswapped type.
int bsv_type_get_os_endian(int type_id) {
  switch (type_id) {
    case BSV_TYPE_LOG:
    case BSV_TYPE_LOG3: return 0;
    case BSV_TYPE_LOG_SWAP: return 1;
    default: PL_LOG(LOG_LV_ERR, "bsv", "type=%d error: not found\n", type_id); return 0;
  }
}
