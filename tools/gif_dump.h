#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "gif/picture.h"

namespace qv::inspect {

struct GifDumpOptions {
  bool Pixels = false;  // each frame with a buffer also gets its pixels in base64
};

// The GIF object model as it stands (after a load that succeeded or failed): the stream position
// the load left, the header and every frame with its extensions in stream order.
nlohmann::ordered_json DumpGif(const TGIFImage& image, int64_t streamPosition,
                               const GifDumpOptions& options);

}  // namespace qv::inspect
