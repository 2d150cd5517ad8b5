#pragma once

namespace qv {

// Registers "GIF" ("GIF Image", TGIFImage) with the format registry and notes whether the screen
// is a palette display. Runs once, before the picture service is used and before JPEG registers.
void GifUnitStart();
// Frees the two extension registries and takes TGIFImage out of the format registry.
void GifUnitEnd();

}  // namespace qv
