#pragma once

namespace qv {

// A local date and time as the clock reads it.
struct TDateTime {
  int Year = 1900;
  int Month = 1;  // 1..12
  int Day = 1;    // 1..31
  int Hour = 0;   // 0..23
  int Minute = 0;
  int Second = 0;
  int DayOfWeek = 0;  // 0 = Sunday
};

class TClock {
 public:
  virtual ~TClock() = default;
  virtual TDateTime Now() = 0;
};

// The system's local time.
class TSystemClock final : public TClock {
 public:
  TDateTime Now() override;
};

}  // namespace qv
