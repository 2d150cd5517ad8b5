/*
 * Fills a TDateTime from a single reading of the Windows local time, so its fields belong to the
 * same moment.
 */
#include "platform/clock.h"

#include <windows.h>

namespace qv {

TDateTime TSystemClock::Now() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  TDateTime t;
  t.Year = local.wYear;
  t.Month = local.wMonth;
  t.Day = local.wDay;
  t.Hour = local.wHour;
  t.Minute = local.wMinute;
  t.Second = local.wSecond;
  t.DayOfWeek = local.wDayOfWeek;  // 0 = Sunday, as TDateTime counts
  return t;
}

}  // namespace qv
