#pragma once

// Until the portable date formatter and the POSIX locale reader live in files of their own, the
// file that holds both is compiled for Windows against these stand-ins: the locale reader then
// finds no locale (Windows reads its settings through UserRegionalSettings instead).

#include <locale.h>

using locale_t = void*;
using nl_item = int;
enum : nl_item {
  D_FMT,
  T_FMT,
  T_FMT_AMPM,
  AM_STR,
  PM_STR,
  ABMON_1,
  MON_1 = ABMON_1 + 12,
  ABDAY_1 = MON_1 + 12,
  DAY_1 = ABDAY_1 + 7,
};
#define LC_TIME_MASK 0
inline locale_t newlocale(int, const char*, locale_t) {
  return nullptr;
}
inline void freelocale(locale_t) {}
inline const char* nl_langinfo_l(nl_item, locale_t) {
  return "";
}
