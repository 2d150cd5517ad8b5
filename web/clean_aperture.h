#pragma once

// The crop a clean aperture box (clap) describes, as libavif's rules and so Chromium's take it:
// fractions of 32-bit terms whose sums and common denominators must not overflow them, a size of
// whole pixels, offsets that are whole, not negative and inside the picture, even where the
// chroma is subsampled. Answers nothing for an aperture these rules do not take.
#include <cstdint>
#include <optional>

namespace qv::web {

struct TCleanAperture {
  uint32_t WidthN = 0, WidthD = 0, HeightN = 0, HeightD = 0;
  uint32_t HorizOffN = 0, HorizOffD = 0, VertOffN = 0, VertOffD = 0;
};

enum class TChroma { Yuv444, Yuv422, Yuv420, Yuv400 };

struct TCropRect {
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const TCropRect&) const = default;
};

std::optional<TCropRect> CleanApertureCrop(const TCleanAperture& aperture, uint32_t imageWidth,
                                           uint32_t imageHeight, TChroma chroma);

}  // namespace qv::web
