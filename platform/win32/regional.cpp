// The user's regional settings from the user's locale, in the terms of TRegionalSettings.

#include <windows.h>

#include "platform/regional.h"
#include "platform/win32/wide.h"

namespace qv {
namespace {

bool Read(LCTYPE type, std::string& out) {
  wchar_t buffer[256];
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 256);
  if (n <= 1) return false;  // failed, or only the terminating NUL
  out = win32::Utf8(std::wstring_view(buffer, static_cast<size_t>(n - 1)));
  return true;
}

// A numeric setting ("0", "1") with its default when it cannot be read.
int ReadNumber(LCTYPE type, int fallback) {
  std::string text;
  if (!Read(type, text) || text.empty() || text[0] < '0' || text[0] > '9') return fallback;
  return text[0] - '0';
}

// A date pattern of the system (dd.MM.yyyy, M/d/yyyy, yyyy-MM-dd, dddd, d. MMMM yyyy): its letters
// are the formatter's in any case, apostrophes quote text, and "/" stands for the date
// separator in both. Only the era "g" has no counterpart: it is dropped.
std::string DatePattern(const std::string& system) {
  std::string pattern;
  bool quoted = false;
  for (const char c : system) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && (c == 'g' || c == 'G')) continue;
    pattern += c;
  }
  return pattern;
}

}  // namespace

TRegionalSettings RegionalSettingsFromEnvironment() {
  TRegionalSettings s;
  std::string text;
  s.ShortDateFormat = Read(LOCALE_SSHORTDATE, text) ? DatePattern(text) : "m/d/yy";
  if (s.ShortDateFormat.empty()) s.ShortDateFormat = "m/d/yy";
  if (Read(LOCALE_SDATE, text)) s.DateSeparator = text;
  if (Read(LOCALE_STIME, text)) s.TimeSeparator = text;
  s.HourLeadingZero = ReadNumber(LOCALE_ITLZERO, 0) == 1;
  s.TwelveHour = ReadNumber(LOCALE_ITIME, 0) == 0;
  s.AmPmFirst = ReadNumber(LOCALE_ITIMEMARKPOSN, 0) == 1;
  s.TimeAMString = Read(LOCALE_S1159, text) ? text : std::string();
  s.TimePMString = Read(LOCALE_S2359, text) ? text : std::string();
  for (size_t m = 0; m < 12; ++m) {
    if (Read(static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + m), text)) s.ShortMonthNames[m] = text;
    if (Read(static_cast<LCTYPE>(LOCALE_SMONTHNAME1 + m), text)) s.LongMonthNames[m] = text;
  }
  // The system counts its days from Monday (1) to Sunday (7); TDateTime from Sunday (0).
  for (size_t d = 0; d < 7; ++d) {
    const size_t from = (d + 6) % 7;
    if (Read(static_cast<LCTYPE>(LOCALE_SABBREVDAYNAME1 + from), text)) s.ShortDayNames[d] = text;
    if (Read(static_cast<LCTYPE>(LOCALE_SDAYNAME1 + from), text)) s.LongDayNames[d] = text;
  }
  return s;
}

}  // namespace qv
