#pragma once

namespace qv {

// The picture modules of the program for the time of a run. The constructor starts them in their
// order (the platform's formats, the GIF reader, JPEG), so the registry searches JPEG, then GIF,
// then the platform's formats; the destructor ends them in reverse.
class FormatUnits {
 public:
  FormatUnits();
  ~FormatUnits();
  FormatUnits(const FormatUnits&) = delete;
  FormatUnits& operator=(const FormatUnits&) = delete;
};

}  // namespace qv
