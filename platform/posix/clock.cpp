/*
 * Splits the system time into local calendar fields, adjusting tm's years since 1900 and months
 * from 0; if the conversion fails, a default TDateTime is returned.
 */
#include "platform/clock.h"

#include <algorithm>
#include <ctime>

namespace qv {

TDateTime TSystemClock::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return TDateTime{};
  TDateTime t;
  t.Year = local.tm_year + 1900;
  t.Month = local.tm_mon + 1;
  t.Day = local.tm_mday;
  t.Hour = local.tm_hour;
  t.Minute = local.tm_min;
  t.Second = std::min(local.tm_sec, 59);  // a leap second reads as :59
  t.DayOfWeek = local.tm_wday;
  return t;
}

}  // namespace qv
