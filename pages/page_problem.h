#pragma once

// How a page or a named path fails in the page tool (web/failure.h: a code and a text).
#include "web/failure.h"

namespace qv::pages {

enum class TPageProblem {
  None,
  // The paths named.
  NoSuchPath,  // neither a page nor a folder
  NotAPage,    // a file that is something else (a picture, ...)
  NoPages,     // a folder without pages
  // Reading and writing.
  CannotRead,
  CannotWrite,
  // Pages that are left alone rather than edited in the wrong place.
  TooLarge,
  Utf16,
  ControlCharacter,
  PositionsDrift,
};
using TPageFailure = web::TFailure<TPageProblem>;

}  // namespace qv::pages
