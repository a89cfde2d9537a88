// The INI writer: entries with their comments in slot order, values quoted only
// where needed, and the check that a written line reads back as the same entry.
#include <cstring>
#include <initializer_list>

#include "libconf/ini/ini_line.h"
#include "libconf/ini/iniparser.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools.h"
#include "libpal/vfile/qxfile.h"

namespace {

bool has_break(const char *s) { return strpbrk(s, "\r\n") != nullptr; }

// Classifies a written line as the loader reads it; a line that would be
// continued by a final backslash reads back as no entry.
ini_line_kind read_back(char *line, char *name, char *value) {
  size_t len = ini_rtrim(line);
  if (len > 0 && line[len - 1] == '\\') return INI_LINE_ERROR;
  str_trim(line);
  return ini_line_parse(line, name, value);
}

// A written line and its newline fit the loader's line buffer.
bool fits(size_t len) { return len + 2 <= INI_LINE_SIZE; }

void put(qxfile_t *out, const char *text) { qx_fwrite(text, 1, strlen(text), out); }

// A sectionless document spaces its "=", unless only the tight form reads
// back (a line near the length bound).
void write_entry(const dictionary *d, int i, const char *name, const char *sep, qxfile_t *out) {
  if (d->comment[i] != nullptr) put(out, d->comment[i]);
  const char *v = d->val[i] ? d->val[i] : "";
  int q = ini_entry_quote(name, v, sep);
  if (q < 0 && strcmp(sep, "=") != 0) {
    sep = "=";
    q = ini_entry_quote(name, v, sep);
  }
  if (q > 0)
    qx_fprintf(out, "%s%s%c%s%c\n", name, sep, q, v, q);
  else
    qx_fprintf(out, "%s%s%s\n", name, sep, v);
}

bool is_section(const char *key) { return key != nullptr && strchr(key, '\t') == nullptr; }

}  // namespace

int ini_entry_quote(const char *key, const char *val, const char *sep) {
  if (key == nullptr || sep == nullptr) return -1;
  if (val == nullptr) val = "";
  if (has_break(key) || has_break(val) || has_break(sep)) return -1;
  size_t plain = strlen(key) + strlen(sep) + strlen(val);
  char line[INI_LINE_SIZE], name[INI_LINE_SIZE], value[INI_LINE_SIZE];
  for (int q : {0, (int)'"', (int)'\''}) {
    if (!fits(plain + (q ? 2 : 0))) return -1;
    if (q)
      str_sprintf_s2(line, sizeof line, "%s%s%c%s%c", key, sep, q, val, q);
    else
      str_sprintf_s2(line, sizeof line, "%s%s%s", key, sep, val);
    if (read_back(line, name, value) == INI_LINE_VALUE && strcmp(name, key) == 0 && strcmp(value, val) == 0)
      return q;
  }
  return -1;
}

int ini_section_name_ok(const char *name) {
  if (name == nullptr || has_break(name) || strchr(name, '\t') || !fits(strlen(name) + 2)) return 0;
  char line[INI_LINE_SIZE], got[INI_LINE_SIZE], value[INI_LINE_SIZE];
  str_sprintf_s2(line, sizeof line, "[%s]", name);
  return read_back(line, got, value) == INI_LINE_SECTION && strcmp(got, name) == 0 ? 1 : 0;
}

int ini_write_sec(const dictionary *d, const char *sec, int index, qxfile_t *out) {
  if (d == nullptr || sec == nullptr || out == nullptr) return -1;
  const char *comment = dictionary_get_comment(d, sec);
  if (comment != nullptr)
    put(out, comment);
  else if (index != 0)
    put(out, "\n");
  qx_fprintf(out, "[%s]\n", sec);
  size_t len = strlen(sec);
  for (int i = 0; i < d->size; i++) {
    const char *k = d->key[i];
    if (k != nullptr && strncmp(k, sec, len) == 0 && k[len] == '\t') write_entry(d, i, k + len + 1, "=", out);
  }
  return qx_ferror(out) ? -1 : 0;
}

// Keys before any section (an empty section name) come first, so that they
// stay outside every section when the file is read again. A "[]" header
// names that same empty section and is folded into them.
int ini_write_all(const dictionary *d, qxfile_t *out) {
  if (d == nullptr || out == nullptr) return -1;
  int sections = 0;
  for (int i = 0; i < d->size; i++)
    if (is_section(d->key[i]) && d->key[i][0] != 0) sections++;
  const char *sep = sections == 0 ? " = " : "=";
  for (int i = 0; i < d->size; i++)
    if (d->key[i] != nullptr && d->key[i][0] == '\t') write_entry(d, i, d->key[i] + 1, sep, out);
  int index = 0;
  for (int i = 0; i < d->size; i++)
    if (is_section(d->key[i]) && d->key[i][0] != 0) ini_write_sec(d, d->key[i], index++, out);
  put(out, d->tail ? d->tail : "\n");
  return qx_ferror(out) ? -1 : 0;
}
