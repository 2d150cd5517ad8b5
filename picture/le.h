#pragma once

#include <cstdint>

#include "platform/stream.h"

namespace qv {

// Little-endian fields of the platform's picture headers. Callers check the length first.
inline uint16_t LE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t LES16(const uint8_t* p) {
  return static_cast<int16_t>(LE16(p));
}
inline int32_t LES32(const uint8_t* p) {
  return static_cast<int32_t>(LE32(p));
}

// Reads count bytes; answers false when the stream holds fewer.
inline bool ReadFully(TStream& stream, void* buffer, int64_t count) {
  return count == 0 || stream.Read(buffer, count) == count;
}

}  // namespace qv
