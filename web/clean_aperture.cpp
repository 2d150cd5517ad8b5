#include "web/clean_aperture.h"

#include <cstdlib>
#include <limits>
#include <numeric>

namespace qv::web {
namespace {

// A fraction of 32-bit terms, as the box stores them; every step that leaves that range fails,
// as it does in the browser's reading.
struct TFraction {
  int64_t N = 0, D = 1;
};

bool Fits32(int64_t x) {
  return x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
}

void Simplify(TFraction& f) {
  const int64_t divisor = std::gcd(f.N, f.D);
  if (divisor > 1) {
    f.N /= divisor;
    f.D /= divisor;
  }
}

// a and b over one denominator (each simplified first, then cross-multiplied).
bool CommonDenominator(TFraction& a, TFraction& b) {
  Simplify(a);
  Simplify(b);
  if (a.D == b.D) return true;
  const TFraction an{a.N * b.D, a.D * b.D}, bn{b.N * a.D, b.D * a.D};
  if (!Fits32(an.N) || !Fits32(an.D) || !Fits32(bn.N) || !Fits32(bn.D)) return false;
  a = an;
  b = bn;
  return true;
}

// a + sign * b.
std::optional<TFraction> Combine(TFraction a, TFraction b, int sign) {
  if (!CommonDenominator(a, b)) return std::nullopt;
  TFraction sum{a.N + sign * b.N, a.D};
  if (!Fits32(sum.N)) return std::nullopt;
  Simplify(sum);
  return sum;
}

// The crop's offset on one axis: the picture's centre moved by the offset, less half the crop.
std::optional<int64_t> CropOffset(uint32_t image, uint32_t offN, uint32_t offD, int64_t crop) {
  const std::optional<TFraction> centre =
      Combine({int64_t{image}, 2}, {static_cast<int32_t>(offN), static_cast<int32_t>(offD)}, 1);
  if (!centre) return std::nullopt;
  const std::optional<TFraction> start = Combine(*centre, {crop, 2}, -1);
  if (!start || start->N % start->D != 0) return std::nullopt;
  return start->N / start->D;
}

}  // namespace

std::optional<TCropRect> CleanApertureCrop(const TCleanAperture& a, uint32_t imageWidth,
                                           uint32_t imageHeight, TChroma chroma) {
  // The terms are signed 32-bit numbers in the browser's reading, whatever the box's syntax says.
  const auto s = [](uint32_t v) { return int64_t{static_cast<int32_t>(v)}; };
  if (s(a.WidthD) <= 0 || s(a.HeightD) <= 0 || s(a.HorizOffD) <= 0 || s(a.VertOffD) <= 0) {
    return std::nullopt;
  }
  if (s(a.WidthN) < 0 || s(a.HeightN) < 0) return std::nullopt;
  if (s(a.WidthN) % s(a.WidthD) != 0 || s(a.HeightN) % s(a.HeightD) != 0) return std::nullopt;
  const int64_t width = s(a.WidthN) / s(a.WidthD), height = s(a.HeightN) / s(a.HeightD);
  constexpr uint32_t kMax32 = std::numeric_limits<int32_t>::max();
  if (imageWidth > kMax32 || imageHeight > kMax32) return std::nullopt;
  const std::optional<int64_t> x = CropOffset(imageWidth, a.HorizOffN, a.HorizOffD, width);
  if (!x) return std::nullopt;
  const std::optional<int64_t> y = CropOffset(imageHeight, a.VertOffN, a.VertOffD, height);
  if (!y || *x < 0 || *y < 0) return std::nullopt;
  const TCropRect crop{static_cast<uint32_t>(*x), static_cast<uint32_t>(*y),
                       static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  if (crop.Width == 0 || crop.Height == 0) return std::nullopt;
  if (uint64_t{crop.X} + crop.Width > imageWidth || uint64_t{crop.Y} + crop.Height > imageHeight) {
    return std::nullopt;
  }
  const bool subsampledX = chroma == TChroma::Yuv420 || chroma == TChroma::Yuv422;
  if (subsampledX && (crop.X % 2 != 0 || crop.Width % 2 != 0)) return std::nullopt;
  if (chroma == TChroma::Yuv420 && (crop.Y % 2 != 0 || crop.Height % 2 != 0)) return std::nullopt;
  return crop;
}

}  // namespace qv::web
