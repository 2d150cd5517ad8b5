#pragma once

// What a "picture not found" finding adds to help find the picture.
#include <string>

#include "pages/picture_ref.h"

namespace qv::pages {

// " (there is img/Logo.png: the name differs in case)" when a name that differs only in case is
// beside where the picture was looked for (a server on a case-sensitive file system does not find
// it either); for a root-relative URL on a page whose root was guessed, where it was looked for and
// the hint to name the root; else nothing.
std::string MissingPictureHint(const TPictureRef& ref, const TPageContext& page);

}  // namespace qv::pages
