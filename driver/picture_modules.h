#pragma once

namespace qv {

// The picture modules of the program, started and ended in order, for the time of a run. The
// constructor starts them in their order (the platform's formats, the GIF reader, JPEG), so the
// registry searches JPEG, then GIF, then the platform's formats; the destructor ends them in
// reverse.
class PictureModules {
 public:
  PictureModules();
  ~PictureModules();
  PictureModules(const PictureModules&) = delete;
  PictureModules& operator=(const PictureModules&) = delete;
};

}  // namespace qv
