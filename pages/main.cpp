// quorvel-pages: checks and fixes the sizes of the pictures of HTML pages, as the browser shows
// them; `sizes` measures picture files.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "pages/program.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return qv::pages::RunQuorvelPages(arguments, {std::cin, std::cout, std::cerr, isatty(2) != 0});
}
