// The field reader: descriptors, fields read by index and by name, the
// bounds of a short record, and the refusals of bad descriptors and indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/log_hook.h"
#include "libbsv/bsv.h"

namespace {

TEST(BsvValue, DescriptorFieldsAndOffsets) {
  LogHook log;
  bsv_value_t *v = bsv_type_open_value(BSV_TYPE_LOG);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(bsv_value_get_count(v), 11);
  EXPECT_EQ(v->str_idx, 5);
  struct Row {
    int idx;
    const char *name;
    int type, size, offset;
  } rows[] = {{0, "sec", 14, 8, 0},       {1, "usec", 10, 4, 8}, {2, "pid", 10, 4, 12}, {3, "tid", 10, 4, 16},
              {4, "level", 2, 1, 20},     {5, "tag", 28, -1, 21}, {6, "tid_name", 28, -1, -1},
              {10, "msg", 28, -1, -1}};
  for (const Row &r : rows) {
    const bsv_field_t *f = bsv_value_get_name(v, r.idx);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, r.name);
    EXPECT_EQ(f->type, r.type) << r.name;
    EXPECT_EQ(f->size, r.size) << r.name;
    EXPECT_EQ(f->offset, r.offset) << r.name;
  }
  bsv_value_exit(v);
  EXPECT_TRUE(log.Has(LOG_LV_VERB, "bsv", "==>\n"));
  EXPECT_EQ(value_get_info(nullptr, "a-u8,b-u16,c|d-str"), 4);
  v = bsv_value_init("a-u8,averyveryveryveryverylongfieldname_cut-u32", 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(strlen(bsv_value_get_name(v, 1)->name), 31u);
  bsv_value_exit(v);
}

TEST(BsvValue, BadDescriptorsAreRefused) {
  LogHook log;
  EXPECT_EQ(bsv_value_init("a-u8,bu16", 0), nullptr);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "buf=[bu16] info=[a-u8,bu16] error\n"));
  EXPECT_TRUE(log.Has(LOG_LV_DBG, "bsv", "value_get_info failed\n"));
  EXPECT_EQ(bsv_value_init("a-u24", 0), nullptr);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "type=[u24] error\n"));
  EXPECT_EQ(bsv_type_open_value(4), nullptr);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "type=4 error: not found\n"));
  EXPECT_EQ(bsv_type_get_os_endian(2), 1);
  EXPECT_EQ(bsv_type_get_os_endian(3), 0);
  EXPECT_EQ(bsv_type_get_os_endian(9), 0);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "type=9 error: not found\n"));
}

TEST(BsvValue, ReadsNumbersStringsAndNamesWithinTheRecord) {
  LogHook log;
  bsv_value_t *v = bsv_value_init("a-u8,b-u16,c-u32,d-u64,x|y|z-str", 0);
  bsv_value_t *sw = bsv_value_init("a-u8,b-u16,c-u32,d-u64,x|y|z-str", 1);
  ASSERT_TRUE(v && sw);
  uint8_t rec[64] = {};
  rec[0] = 7;
  uint16_t b = 0x1234;
  uint32_t c = 0x01020304;
  uint64_t d = 0x1122334455667788ull;
  memcpy(rec + 1, &b, 2);
  memcpy(rec + 3, &c, 4);
  memcpy(rec + 7, &d, 8);
  memcpy(rec + 15, "one\0two\0three", 14);
  size_t len = 29;
  EXPECT_EQ(bsv_value_get_u8(v, rec, len, 0), 7);
  EXPECT_EQ(bsv_value_get_u16(v, rec, len, 1), 0x1234);
  EXPECT_EQ(bsv_value_get_u32(v, rec, len, 2), 0x01020304u);
  EXPECT_EQ(bsv_value_get_u64(v, rec, len, 3), d);
  EXPECT_EQ(bsv_value_get_u16(sw, rec, len, 1), 0x3412);
  EXPECT_EQ(bsv_value_get_u64(sw, rec, len, 3), 0x8877665544332211ull);
  EXPECT_STREQ(bsv_value_get_str(v, rec, len, 4), "one");
  EXPECT_STREQ(bsv_value_get_str(v, rec, len, 6), "three");
  bsv_kv_t kv;
  ASSERT_EQ(bsv_value_get_by_name(v, rec, len, "y", &kv), 0);
  EXPECT_EQ(kv.type, 28);
  EXPECT_STREQ(reinterpret_cast<const char *>(kv.value), "two");
  ASSERT_EQ(bsv_value_get_by_name(v, rec, len, "c", &kv), 0);
  EXPECT_EQ(kv.type, 10);
  EXPECT_EQ(kv.value, 0x01020304u);
  EXPECT_EQ(bsv_value_get_by_name(v, rec, len, "nope", &kv), -1);

  // Short records: a field past the end reads 0, a string without its NUL
  // inside the length is absent.
  EXPECT_EQ(bsv_value_get_u64(v, rec, 10, 3), 0u);
  EXPECT_EQ(bsv_value_get_str(v, rec, 28, 6), nullptr);
  EXPECT_STREQ(bsv_value_get_str(v, rec, 28, 5), "two");
  EXPECT_EQ(bsv_value_get_str(v, rec, 15, 4), nullptr);

  // Bad index or kind: an assertion message, result 0.
  g_log_calls.clear();
  EXPECT_EQ(bsv_value_get(v, rec, len, 7), 0u);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "expr[idx<ctx->count_idx]: assert failed\n"));
  EXPECT_EQ(bsv_value_get_u32(v, rec, len, 4), 0u);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "expr[ctx->val[idx].type!=VALUE_TYPE_STRING]: assert failed\n"));
  EXPECT_EQ(bsv_value_get_str(v, rec, len, 0), nullptr);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "expr[ctx->val[idx].type==VALUE_TYPE_STRING]: assert failed\n"));
  EXPECT_EQ(bsv_value_get_u8(v, rec, len, -1), 0u);
  EXPECT_TRUE(log.Has(LOG_LV_ERR, "bsv", "expr[idx < ctx->count_idx]: assert failed\n"));
  bsv_value_exit(v);
  bsv_value_exit(sw);
}

TEST(BsvIdname, Tables) {
  EXPECT_STREQ(bsv_os_name("5"), "freebsd");
  EXPECT_STREQ(bsv_os_name("2"), "linux");
  EXPECT_STREQ(bsv_arch_name("2"), "x64");
  EXPECT_STREQ(bsv_arch_name("25"), "loongarch64");
  EXPECT_STREQ(bsv_arch_name("3"), "unkown(3)");
  EXPECT_STREQ(bsv_app_name("1"), "qxsh");
  EXPECT_STREQ(bsv_app_name("12"), "unkown(12)");
  EXPECT_EQ(bsv_app_id_by_name("qxsh"), 1);
  EXPECT_EQ(bsv_app_id_by_name(""), 0);
  EXPECT_EQ(bsv_app_id_by_name("other"), 0);
}

}  // namespace
