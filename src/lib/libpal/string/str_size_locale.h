// The "C" locale for number reading and writing of the size, duration and speed texts, so that a script
// that changes the process locale does not change how "1.5M" reads or how "1.5KB/S" is written.
#pragma once
#include <clocale>
#include <locale.h>

// The process-wide "C" locale object; (locale_t)0 when it cannot be made.
locale_t str_size_c_locale();

// Makes the calling thread use the "C" locale for one scope (printf's decimal point).
class StrCLocaleScope {
 public:
  StrCLocaleScope() : loc_(str_size_c_locale()), old_(loc_ ? uselocale(loc_) : static_cast<locale_t>(0)) {}
  ~StrCLocaleScope() {
    if (loc_) uselocale(old_);
  }
  StrCLocaleScope(const StrCLocaleScope &) = delete;
  StrCLocaleScope &operator=(const StrCLocaleScope &) = delete;

 private:
  locale_t loc_;
  locale_t old_;
};
