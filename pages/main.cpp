// quorvel-pages: checks and fixes the sizes of the pictures of HTML pages, as the browser shows
// them; `sizes` measures picture files.
#include <iostream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#define QV_ISATTY _isatty
#else
#include <unistd.h>
#define QV_ISATTY isatty
#endif

#include "pages/site_command.h"
#include "pages/sizes_command.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == "sizes") {
    arguments.erase(arguments.begin());
    return qv::pages::RunSizesCommand(arguments, std::cout, std::cerr);
  }
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::cout
        << "usage: quorvel-pages [check] [--root DIR] [--jobs N] [--json] [--decode] PATH...\n"
           "       quorvel-pages fix [--root DIR] [--jobs N] [--dry-run] [--decode] PATH...\n"
           "       quorvel-pages fix -\n"
           "       quorvel-pages sizes [--decode] [--jobs N] FILE...\n";
    return 0;
  }
  const qv::pages::TStreams streams{std::cin, std::cout, std::cerr, QV_ISATTY(2) != 0};
  return qv::pages::RunSiteCommand(arguments, streams);
}
