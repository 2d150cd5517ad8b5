#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace qv {

// The user's regional date and time settings, read once at start.
//
// ShortDateFormat is a date pattern: d dd (day), ddd dddd (day name), m mm (month), mmm mmmm
// (month name), yy yyyy (year); "/" stands for DateSeparator; text in quotation marks or
// apostrophes is copied. The long time format is hour ("h" or "hh" by HourLeadingZero), then
// ":mm:ss", and on a 12-hour clock the AM/PM text after a blank (or before it, with a blank after,
// when AmPmFirst); ":" stands for TimeSeparator.
struct TRegionalSettings {
  std::string ShortDateFormat = "m/d/yy";
  std::string DateSeparator = "/";
  bool HourLeadingZero = true;
  bool TwelveHour = false;
  bool AmPmFirst = false;
  std::string TimeSeparator = ":";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

  // German settings: 17.12.2026 and 09:05:03.
  static TRegionalSettings German();
};

std::string FormatShortDate(const TRegionalSettings& settings, const TDateTime& t);
std::string FormatLongTime(const TRegionalSettings& settings, const TDateTime& t);

// Settings from the strftime-style date and time formats of a locale (D_FMT, T_FMT or, for "%r",
// T_FMT_AMPM) and its AM/PM texts.
TRegionalSettings SettingsFromLocaleFormats(std::string_view dateFormat,
                                            std::string_view timeFormat, std::string_view am,
                                            std::string_view pm);

// The user's settings as the system keeps them. On Windows, those of the user's locale ("m/d/yy"
// when no date pattern can be read). Elsewhere, those of the environment's LC_TIME locale (the
// process locale is not changed); the plain C/POSIX locale, or one that cannot be loaded, gives
// the defaults above with the time as hh:mm:ss.
TRegionalSettings RegionalSettingsFromEnvironment();

}  // namespace qv
