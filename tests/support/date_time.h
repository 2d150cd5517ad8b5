#pragma once

#include "platform/clock.h"

namespace qv::test {

// A clock reading; the day of the week defaults to Thursday (17.12.2026 is one).
inline TDateTime At(int year, int month, int day, int hour, int minute, int second,
                    int dayOfWeek = 4) {
  TDateTime t;
  t.Year = year;
  t.Month = month;
  t.Day = day;
  t.Hour = hour;
  t.Minute = minute;
  t.Second = second;
  t.DayOfWeek = dayOfWeek;
  return t;
}

}  // namespace qv::test
