// Quoting for command lines, configuration lines and the POSIX shell, and the stripping of enclosing quotes.
#include "libpal/string/str_line_quote.h"

#include <cstring>

#include "libpal/basic/pl_assert.h"
#include "libpal/string/str_bound.h"
#include "libpal/string/str_tools.h"

// Only the first character is tested for an existing quote, so with '"' the text "a b (no closing
// quote) is copied as it stands, while a b gains both quotes.
char *str_quote_if(const char *text, const char *set, int quote, char *out, size_t size) {
  PL_ASSERT_RET(out != NULL && size > 0 && set != NULL, out);
  if (text == NULL || text[0] == 0)
    str_sprintf_s(out, size, "%c%c", quote, quote);
  else if (text[0] != (char)quote && strpbrk(text, set) != NULL)
    str_sprintf_s(out, size, "%c%s%c", quote, text, quote);
  else
    str_safecopy(out, size, text);
  return out;
}

char *str_dquote(const char *text, char *out, size_t size) { return str_quote_if(text, " \t;", '"', out, size); }
char *str_squote(const char *text, char *out, size_t size) { return str_quote_if(text, " \t;", '\'', out, size); }
char *str_squote_shell(const char *text, char *out, size_t size) {
  return str_quote_if(text, " \t$%;", '\'', out, size);
}
char *str_dquote_shell(const char *text, char *out, size_t size) {
  return str_quote_if(text, " \t$%;", '"', out, size);
}
char *str_dquote_conf(const char *text, char *out, size_t size) { return str_quote_if(text, " #;", '"', out, size); }

// The quoters read their source while writing out, so the text is first copied to work and quoted
// back from there. The bound passed is the constant, not a measured size, so text must own all
// STR_QUOTE_INPLACE_SIZE bytes.
static char *quote_inplace(char *text, char *(*quote)(const char *, char *, size_t)) {
  PL_ASSERT_RET(text != NULL, text);
  char work[STR_QUOTE_INPLACE_SIZE];
  if (str_safecopy(work, sizeof work, text) != 0) {
    text[0] = 0;
    return text;
  }
  return quote(work, text, STR_QUOTE_INPLACE_SIZE);
}

char *str_dquote_inplace(char *text) { return quote_inplace(text, str_dquote); }
char *str_squote_inplace(char *text) { return quote_inplace(text, str_squote); }

// Each turn takes one plain run and the quotes after it. For it's the first turn needs 4 + 2 bytes
// and the second 3, giving 'it'\''s', so size must be at least 10 with the NUL.
const char *str_shell_quote(const char *text, char *out, size_t size) {
  PL_ASSERT_RET(text != NULL && out != NULL, NULL);
  size_t pos = 0;
  const char *p = text;
  while (true) {
    size_t plain = strcspn(p, "'");
    size_t quotes = strspn(p + plain, "'");
    if (plain == 0 && quotes == 0) break;
    size_t need = (plain ? plain + 2 : 0) + (quotes == 0 ? 0 : quotes == 1 ? 2 : quotes + 2);
    // Checked before the turn writes anything; the extra 1 keeps room for the final NUL.
    if (pos + need + 1 > size) {
      if (size > 0) out[0] = 0;
      return NULL;
    }
    if (plain) {
      out[pos++] = '\'';
      memcpy(out + pos, p, plain);
      pos += plain;
      out[pos++] = '\'';
    }
    // Inside single quotes the shell has no escape, so the quote is written outside them.
    if (quotes == 1) {
      out[pos++] = '\\';
      out[pos++] = '\'';
    } else if (quotes > 1) {
      out[pos++] = '"';
      memcpy(out + pos, p + plain, quotes);
      pos += quotes;
      out[pos++] = '"';
    }
    p += plain + quotes;
  }
  // Reached with size 0 only for an empty text, as any run fails the check above.
  if (size == 0) return NULL;
  out[pos] = 0;
  return p;
}

// Each pass trims, strips a pair of double and then of single quotes, twice; passes repeat until one changes
// nothing, so nested quoting such as ' "x" ' comes off whole.
char *str_trim_quotes(char *text) {
  if (text == NULL) return text;
  size_t n = strlen(text), before;
  // Passes only shorten the text, so an equal length means nothing was removed.
  do {
    before = n;
    for (int round = 0; round < 2; round++) {
      str_trim(text);
      str_strip_pair(text, '"', '"');
      str_strip_pair(text, '\'', '\'');
    }
    n = strlen(text);
  } while (n != before);
  return text;
}
