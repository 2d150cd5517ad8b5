// quorvel-pages: checks and fixes the sizes of the pictures of HTML pages. This build has the
// `sizes` command: the size a browser shows for each picture file.
#include <iostream>
#include <string>
#include <vector>

#include "pages/sizes_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == "sizes") {
    arguments.erase(arguments.begin());
    return qv::pages::RunSizesCommand(arguments, std::cout, std::cerr);
  }
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout << "usage: quorvel-pages sizes [--decode] [--jobs N] FILE...\n";
    return 0;
  }
  std::cerr << "usage: quorvel-pages sizes [--decode] [--jobs N] FILE...\n";
  return 2;
}
