#pragma once

#include <exception>
#include <memory>
#include <string>

#include "picture/image.h"
#include "picture/picture.h"

namespace qv {

// What loading one picture into the auto-sizing holder gave.
struct TMeasurement {
  // The holder with its picture; the caller frees it when its run says so. Null only when the
  // holder itself could not be made.
  std::unique_ptr<TImage> Holder;
  // The holder's size after the load: the size line's numbers when both are above 0.
  int Width = 0;
  int Height = 0;
  // The load's error, caught; null when the picture loaded.
  std::exception_ptr Error;
  // An error outside the invalid-picture family came after a picture was installed: the holder
  // is in doubt, and no report is written for it.
  bool HolderInDoubt = false;
};

// Measures the picture file as a run does: a holder of 0 by 0 with AutoSize, the file loaded into
// its picture through the format registry, every error caught. An invalid picture empties the
// holder's picture and keeps its size. The observer, when given, looks into the load.
TMeasurement MeasurePicture(const std::string& picturePath, TLoadObserver* observer = nullptr);

}  // namespace qv
