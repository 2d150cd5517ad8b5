#pragma once

namespace qv {

// Root of every object that can send a notification or a warning: a listener tells senders apart
// by the class name they answer ("TGIFSubImage", "TGIFImageList", ...).
class TObject {
 public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const = 0;
};

}  // namespace qv
