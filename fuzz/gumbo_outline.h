#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv::fuzz {

// libgumbo's document of the page, written out (elements with their attributes, text, comments),
// but for the width and height of img, input and source elements.
std::string GumboOutline(std::span<const uint8_t> page);

}  // namespace qv::fuzz
