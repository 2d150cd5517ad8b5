/*
 * Hooks GIF into the picture format registry at start-up and undoes this at shutdown, extension
 * registries before the class.
 */
#include "gif/unit.h"

#include "gif/extension_types.h"
#include "gif/picture.h"
#include "picture/registry.h"
#include "platform/screen.h"

namespace qv {

void GifUnitStart() {
  RegisterFileFormat("GIF", gifmsg::GIFImageDescription, GIFImageClass);
  SetPaletteDisplay(screen::IsPaletteDisplay);
}

void GifUnitEnd() {
  FreeExtensionRegistries();
  UnregisterGraphicClass(GIFImageClass);
}

}  // namespace qv
