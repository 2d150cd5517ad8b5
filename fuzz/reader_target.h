#pragma once

// Shared by the fuzz targets of the picture readers: one load of a picture object from memory,
// with the checks every reader owes its caller.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture/errors.h"
#include "picture/graphic.h"
#include "platform/stream.h"

namespace qv::fuzz {

// Loads the bytes into a fresh object of the class. A reader may refuse the data only with an
// error of the invalid-picture family, a stream error, or EOutOfMemory for a picture beyond the
// pixel budget (the run writes the failure lines for it); a refused object keeps a size of 0 by 0
// as far as a caller can tell, because the picture service throws it away. Anything else (another
// exception, a crash, a leak) is a finding.
template <typename Graphic>
void LoadOnce(std::span<const uint8_t> data) {
  Graphic graphic;
  TMemoryStream stream(data);
  try {
    graphic.LoadFromStream(stream);
  } catch (const EInvalidGraphic&) {
    return;
  } catch (const EStreamError&) {
    return;
  } catch (const EOutOfMemory&) {
    return;
  }
  // What the holder asks after a load.
  (void)graphic.Width();
  (void)graphic.Height();
  (void)graphic.Transparent();
  graphic.SetTransparent(false);
  if (graphic.PaletteModified) (void)graphic.Palette();
  if (stream.Position() < 0) std::abort();
}

}  // namespace qv::fuzz
