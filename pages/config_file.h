#pragma once

// quorvel-pages.toml: the settings of a site, read with cpptoml (Debian's libcpptoml-dev).
//
//   root = "public"                      # where root-relative URLs start
//   format = "github"                    # text, json, github, sarif
//   only-missing = true
//   strict = false
//   [map]
//   "https://example.com/" = "public"    # --map PREFIX=DIR
//   [ignore]
//   pages = ["drafts/**"]                # globs over the pages' paths
//   pictures = ["img/generated/*"]       # globs over the pictures' files
//
// Folders and globs are relative to the file's folder. Options on the command line win.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pages/command_line.h"

namespace qv::pages {

struct TConfig {
  std::string Path;    // the file read
  std::string Folder;  // its folder, where its relative paths start
  std::optional<std::string> Root;
  std::optional<TOptions::TFormat> Format;
  bool OnlyMissing = false, Strict = false;
  std::vector<std::pair<std::string, std::string>> Maps;
  std::vector<std::string> IgnorePages, IgnorePictures;
};

// The configuration: the file named, else quorvel-pages.toml in the current folder or the
// nearest folder above it; nothing when there is none. A file that does not read, or a setting
// of the wrong kind, is a usage problem that names the file and the line or the key.
std::optional<TConfig> ReadConfig(const std::optional<std::string>& named, TUsageFailure& problem);

// The settings into the options where the command line left them unset.
void ApplyConfig(const TConfig& config, TOptions& options);

}  // namespace qv::pages
