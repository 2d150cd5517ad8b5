/*
 * Builds the regional settings from the user's locale. The environment is checked first, so that
 * an unset or plain C locale gets the default settings; otherwise the C library's time formats and
 * names are handed to SettingsFromLocaleFormats and the names added.
 */
#include "platform/regional.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

namespace qv {

TRegionalSettings RegionalSettingsFromEnvironment() {
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && value[0] != '\0') {
      name = value;
      break;
    }
  }
  // Only tells whether a real locale is wanted; newlocale reads the environment again by itself.
  const std::string_view n = name != nullptr ? name : "";
  if (n.empty() || n == "C" || n == "POSIX" || n.starts_with("C.")) return TRegionalSettings{};

  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return TRegionalSettings{};
  const std::string dateFormat = nl_langinfo_l(D_FMT, loc);
  std::string timeFormat = nl_langinfo_l(T_FMT, loc);
  // A format that merely refers to the 12-hour time is replaced whole by the locale's own 12-hour
  // format.
  if (timeFormat.find("%r") != std::string::npos) {
    const std::string ampm = nl_langinfo_l(T_FMT_AMPM, loc);
    if (!ampm.empty()) timeFormat = ampm;
  }
  TRegionalSettings s = SettingsFromLocaleFormats(
      dateFormat, timeFormat, nl_langinfo_l(AM_STR, loc), nl_langinfo_l(PM_STR, loc));
  for (int m = 0; m < 12; ++m) {
    s.ShortMonthNames[static_cast<size_t>(m)] = nl_langinfo_l(ABMON_1 + m, loc);
    s.LongMonthNames[static_cast<size_t>(m)] = nl_langinfo_l(MON_1 + m, loc);
  }
  // Day 0 is Sunday.
  for (int d = 0; d < 7; ++d) {
    s.ShortDayNames[static_cast<size_t>(d)] = nl_langinfo_l(ABDAY_1 + d, loc);
    s.LongDayNames[static_cast<size_t>(d)] = nl_langinfo_l(DAY_1 + d, loc);
  }
  freelocale(loc);
  return s;
}

}  // namespace qv
