#pragma once

#include <iostream>

namespace qv::pages {

// The program's standard streams, passed in so that the tests run the commands as functions.
struct TStreams {
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal = false;  // progress lines only on a terminal
};

}  // namespace qv::pages
