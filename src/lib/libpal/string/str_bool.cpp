// Boolean words: the two word lists and the case-blind lookup over them.
// A word is looked up whole; blanks around it make it unknown.
#include "libpal/string/str_bool.h"

#include <cstring>
#include <string_view>

#include "libpal/string/str_tools_ascii.h"

namespace {

constexpr std::string_view kTrue[] = {"true", "t", "yes", "y", "on", "up", "running", "enabled", "available"};
constexpr std::string_view kFalse[] = {"false", "f", "no", "n", "off", "down", "unused", "disabled", "unavailable"};

// Texts of 16 bytes or more are no boolean word.
constexpr size_t kWordMax = 16;

}  // namespace

int str_to_bool(const char *text) {
  if (text == nullptr) return -1;
  char low[kWordMax];
  size_t n = 0;
  for (; text[n] != 0; n++) {
    if (n + 1 >= kWordMax) return -1;
    low[n] = static_cast<char>(qx_ascii::lower(static_cast<unsigned char>(text[n])));
  }
  std::string_view w(low, n);
  for (auto t : kTrue)
    if (w == t) return 1;
  for (auto f : kFalse)
    if (w == f) return 0;
  return -1;
}
