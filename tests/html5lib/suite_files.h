#pragma once

// Where the suite programs find html5lib-tests: a fetched copy named by QUORVEL_HTML5LIB_TESTS
// (never in the repository).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// The files of the suite's folder part ending in extension, in name order; nothing, with the
// reason on standard output, when there is no such folder (the caller then exits 77: skipped).
inline std::optional<std::vector<std::filesystem::path>> Html5libFiles(const char* part,
                                                                       const char* extension) {
  const char* root = std::getenv("QUORVEL_HTML5LIB_TESTS");
  if (root == nullptr) {
    std::puts("QUORVEL_HTML5LIB_TESTS names no html5lib-tests folder: skipped");
    return std::nullopt;
  }
  const std::filesystem::path folder = std::filesystem::path(root) / part;
  if (!std::filesystem::is_directory(folder)) {
    std::printf(
        "%s: no such folder (the tree-construction tests are in the commits before they "
        "moved to WPT): skipped\n",
        folder.string().c_str());
    return std::nullopt;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace qv::test
