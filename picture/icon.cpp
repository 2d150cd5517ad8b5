/*
 * Checks the type word in an icon's six-byte header and from then on answers the screen's icon
 * size, or 0 before a load succeeds.
 */
#include "picture/icon.h"

#include "picture/errors.h"
#include "picture/le.h"
#include "platform/screen.h"

namespace qv {

const TGraphicClass TIcon::Class{
    "TIcon", [] { return std::unique_ptr<TGraphic>(std::make_unique<TIcon>()); }};

void TIcon::LoadFromStream(TStream& stream) {
  uint8_t header[6];
  if (!ReadFully(stream, header, sizeof header)) throw EInvalidGraphic("Symbol ist ungültig");
  const uint16_t type = LE16(header + 2);
  if (type != 0 && type != 1) throw EInvalidGraphic("Symbol ist ungültig");  // 2: a cursor
  // Set last: a load that throws leaves the flag as it was.
  loaded_ = true;
}

int TIcon::Width() {
  return loaded_ ? screen::IconWidth : 0;
}
int TIcon::Height() {
  return loaded_ ? screen::IconHeight : 0;
}

}  // namespace qv
