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
  NotVerified,  // fix --verify: Chromium gave no answer, so the page is left as it was
  ReadOnly,     // the page's own permissions forbid writing it
  LinkOutside,  // a link to a file outside the pages and folders named
  // Pages that are not checked, for reasons their author can act on.
  TooLarge,
  Utf16,
};
using TPageFailure = web::TFailure<TPageProblem>;

}  // namespace qv::pages
