/*
 * Pins how dates and times are rendered from settings that are built in, filled by hand, derived
 * from strftime patterns or read from the environment. Each test passes a TRegionalSettings and a
 * fixed moment to FormatShortDate, FormatLongTime or both and compares whole strings. Only the
 * environment test changes process-wide state, LC_ALL, and it restores it before checking.
 */
#include <gtest/gtest.h>

#include "platform/regional.h"
#include "support/date_time.h"

namespace qv {
namespace {

using test::At;

TEST(RegionalSettings, GermanSettingsGiveDayMonthYearAnd24Hours) {
  const TRegionalSettings de = TRegionalSettings::German();
  EXPECT_EQ(FormatShortDate(de, At(2026, 12, 17, 9, 5, 3)), "17.12.2026");
  EXPECT_EQ(FormatLongTime(de, At(2026, 12, 17, 9, 5, 3)), "09:05:03");
  EXPECT_EQ(FormatLongTime(de, At(2026, 1, 2, 23, 59, 0)), "23:59:00");
}

TEST(RegionalSettings, DefaultsAreTheFallbackDateAndTwoDigitHours) {
  const TRegionalSettings c;
  EXPECT_EQ(FormatShortDate(c, At(2026, 12, 17, 9, 5, 3)), "12/17/26");
  // Day and month take no leading zero while the year keeps two digits: 4 March 2005 becomes
  // 3/4/05.
  EXPECT_EQ(FormatShortDate(c, At(2005, 3, 4, 9, 5, 3)), "3/4/05");
  EXPECT_EQ(FormatLongTime(c, At(2026, 12, 17, 9, 5, 3)), "09:05:03");
}

TEST(RegionalSettings, DatePatterns) {
  TRegionalSettings s;
  // A slash in the pattern stands for this separator, so yyyy/mm/dd gives 2026-03-07; dots are
  // copied as they are.
  s.DateSeparator = "-";
  const struct {
    const char* pattern;
    const char* expected;
  } cases[] = {{"yyyy/mm/dd", "2026-03-07"},   {"d/m/yy", "7-3-26"},
               {"dd MMM yyyy", "07 Mar 2026"}, {"dddd, d. mmmm", "Saturday, 7. March"},
               {"'Tag' d", "Tag 7"},           {"\"y\"yy", "y26"}};
  for (const auto& c : cases) {
    s.ShortDateFormat = c.pattern;
    // The last argument of At is the weekday; 6 yields Saturday for dddd.
    EXPECT_EQ(FormatShortDate(s, At(2026, 3, 7, 0, 0, 0, 6)), c.expected) << c.pattern;
  }
}

TEST(RegionalSettings, TwelveHourClockWithMarkerAfterOrBefore) {
  TRegionalSettings s;
  s.TwelveHour = true;
  s.HourLeadingZero = false;
  const struct {
    int hour;
    const char* after;
    const char* before;
  } cases[] = {{0, "12:05:03 AM", "AM 12:05:03"},
               {9, "9:05:03 AM", "AM 9:05:03"},
               {12, "12:05:03 PM", "PM 12:05:03"},
               {23, "11:05:03 PM", "PM 11:05:03"}};
  // Midnight and noon both read 12 and differ only in the marker; 23 becomes 11 PM.
  for (const auto& c : cases) {
    s.AmPmFirst = false;
    EXPECT_EQ(FormatLongTime(s, At(2026, 1, 1, c.hour, 5, 3)), c.after);
    s.AmPmFirst = true;
    EXPECT_EQ(FormatLongTime(s, At(2026, 1, 1, c.hour, 5, 3)), c.before);
  }
  s.AmPmFirst = false;
  s.TimeSeparator = ".";
  s.HourLeadingZero = true;
  // The zero is added after the conversion to twelve hours: 14 becomes 2, then 02.
  EXPECT_EQ(FormatLongTime(s, At(2026, 1, 1, 14, 5, 3)), "02.05.03 PM");
}

// What the formats of some locales give for 17 December 2026, 09:05:03 and 21:05:03.
TEST(RegionalSettings, FromLocaleFormats) {
  const struct {
    const char* name;
    const char* dateFormat;
    const char* timeFormat;
    const char* am;
    const char* pm;
    const char* date;
    const char* morning;
    const char* evening;
  } cases[] = {
      {"de_DE", "%d.%m.%Y", "%T", "", "", "17.12.2026", "09:05:03", "21:05:03"},
      {"en_US", "%m/%d/%Y", "%I:%M:%S %p", "AM", "PM", "12/17/2026", "09:05:03 AM", "09:05:03 PM"},
      {"en_GB", "%d/%m/%y", "%T", "am", "pm", "17/12/26", "09:05:03", "21:05:03"},
      {"ISO", "%F", "%H:%M:%S", "", "", "2026-12-17", "09:05:03", "21:05:03"},
      {"ko_KR-like", "%Y. %m. %d.", "%p %I시 %M분 %S초", "오전", "오후", "2026. 12. 17.",
       "오전 09:05:03", "오후 09:05:03"},
      {"no padding", "%-d.%-m.%Y", "%k:%M:%S", "", "", "17.12.2026", "9:05:03", "21:05:03"},
      {"%r", "%D", "%r", "AM", "PM", "12/17/26", "09:05:03 AM", "09:05:03 PM"},
  };
  for (const auto& c : cases) {
    // The en_GB row passes marker texts that must not show up, because %T is a 24-hour format; the
    // evening time tells the two clocks apart.
    const TRegionalSettings s = SettingsFromLocaleFormats(c.dateFormat, c.timeFormat, c.am, c.pm);
    EXPECT_EQ(FormatShortDate(s, At(2026, 12, 17, 9, 5, 3)), c.date) << c.name;
    EXPECT_EQ(FormatLongTime(s, At(2026, 12, 17, 9, 5, 3)), c.morning) << c.name;
    EXPECT_EQ(FormatLongTime(s, At(2026, 12, 17, 21, 5, 3)), c.evening) << c.name;
  }
}

TEST(RegionalSettings, PlainLocaleFromTheEnvironmentGivesTheFallback) {
  const char* saved = std::getenv("LC_ALL");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string keep = saved != nullptr ? saved : "";
  setenv("LC_ALL", "C", 1);
  const TRegionalSettings s = RegionalSettingsFromEnvironment();
  // A variable that was unset is removed again, since an empty value is not the same state.
  if (saved != nullptr) {
    setenv("LC_ALL", keep.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  EXPECT_EQ(FormatShortDate(s, At(2026, 12, 17, 9, 5, 3)), "12/17/26");
  EXPECT_EQ(FormatLongTime(s, At(2026, 12, 17, 9, 5, 3)), "09:05:03");
}

}  // namespace
}  // namespace qv
