/*
 * Finds the TOML settings file, reads it into a TConfig and merges that into the command line's
 * options. ReadConfig walks the file's top-level keys, checks each value's kind and makes relative
 * paths start at the file's folder. ApplyConfig must run after the command line is parsed, because
 * it fills only what is still unset and appends to what is there.
 */
#include "pages/config_file.h"

#include <cpptoml.h>

#include <sstream>

#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace qv::pages {
namespace {

constexpr std::string_view kFileName = "quorvel-pages.toml";

// The configuration beside the current folder or the nearest folder above it.
std::optional<std::string> FindConfig() {
  for (std::string folder = sys::CurrentFolder();;) {
    const std::string candidate = JoinPath(folder, kFileName);
    if (sys::PathStatus(candidate).Kind == sys::TPathKind::File) return candidate;
    const std::string_view parent = ParentFolder(folder);
    // At the top there is no parent, or the parent is the folder itself; without both tests the
    // climb would not end.
    if (parent.empty() || parent == folder) return std::nullopt;
    folder = std::string(parent);
  }
}

// A path of the file's, made relative to where it stands.
std::string InFolder(const std::string& folder, const std::string& path) {
  // With no folder to join, a relative path stays as written and so resolves against the current
  // folder.
  if (path.empty() || IsAbsolutePath(path) || folder.empty()) return path;
  return LexicallyNormal(JoinPath(folder, path));
}

}  // namespace

std::optional<TConfig> ReadConfig(const std::optional<std::string>& named, TUsageFailure& problem) {
  // A file named by the caller switches the search off: if it cannot be read, that is a problem,
  // not a reason to look elsewhere.
  const std::optional<std::string> file = named ? named : FindConfig();
  // An empty result here leaves problem untouched. Callers must look at problem to tell "no
  // configuration" from a bad one.
  if (!file) return std::nullopt;
  std::string bytes;
  // A configuration is a few lines; a megabyte is more than any.
  constexpr size_t kMaxConfigBytes = size_t{1} << 20;
  if (ReadWholeFile(*file, kMaxConfigBytes, bytes) != 0) {
    problem = {TUsageProblem::BadConfig, *file + ": no such configuration file"};
    return std::nullopt;
  }
  TConfig config;
  config.Path = *file;
  config.Folder = std::string(ParentFolder(*file));
  std::shared_ptr<cpptoml::table> table;
  try {
    std::istringstream in(bytes);
    table = cpptoml::parser(in).parse();
  } catch (const cpptoml::parse_exception& e) {
    // cpptoml's own words carry the line ("... at line 3").
    problem = {TUsageProblem::BadConfig, config.Path + ": " + e.what()};
    return std::nullopt;
  }
  // Returns nullopt so that one "return bad(...)" both records the problem and ends ReadConfig.
  const auto bad = [&](const std::string& key, const char* kind) {
    problem = {TUsageProblem::BadConfig, config.Path + ": " + key + " must be " + kind};
    return std::nullopt;
  };
  // Looping over the keys present, rather than asking for the known ones, is what exposes a
  // misspelt setting.
  for (const auto& [key, value] : *table) {
    if (key == "root") {
      const auto text = table->get_as<std::string>(key);
      if (!text) return bad(key, "a string");
      config.Root = InFolder(config.Folder, *text);
    } else if (key == "format") {
      const auto text = table->get_as<std::string>(key);
      if (!text) return bad(key, "a string");
      if (*text == "text") {
        config.Format = TOptions::TFormat::Text;
      } else if (*text == "json") {
        config.Format = TOptions::TFormat::Json;
      } else if (*text == "github") {
        config.Format = TOptions::TFormat::Github;
      } else if (*text == "sarif") {
        config.Format = TOptions::TFormat::Sarif;
      } else {
        return bad(key, "text, json, github or sarif");
      }
    } else if (key == "only-missing" || key == "strict") {
      // As a value rather than get_as<bool>, whose option<bool> g++ takes for uninitialized.
      const auto flag = value->as<bool>();
      if (!flag) return bad(key, "true or false");
      (key == "strict" ? config.Strict : config.OnlyMissing) = flag->get();
    } else if (key == "map") {
      const auto maps = table->get_table(key);
      if (!maps) return bad(key, "a table of prefixes and folders");
      for (const auto& [prefix, folderValue] : *maps) {
        const auto folder = maps->get_as<std::string>(prefix);
        // An empty prefix is refused because every URL begins with it.
        if (!folder || prefix.empty()) return bad("map." + prefix, "a folder");
        config.Maps.emplace_back(prefix, InFolder(config.Folder, *folder));
      }
    } else if (key == "ignore") {
      const auto ignore = table->get_table(key);
      if (!ignore) return bad(key, "a table of pages and pictures");
      for (const auto& [what, list] : *ignore) {
        // Comes back empty when the value is not an array of strings, so a single string in place
        // of a list is reported below.
        const auto globs = ignore->get_array_of<std::string>(what);
        if ((what != "pages" && what != "pictures") || !globs) {
          return bad("ignore." + what, "pages or pictures, a list of globs");
        }
        // With forward slashes, as the paths they are matched against (WithForwardSlashes).
        for (const std::string& glob : *globs) {
          (what == "pages" ? config.IgnorePages : config.IgnorePictures)
              .push_back(WithForwardSlashes(InFolder(config.Folder, glob)));
        }
      }
    } else {
      problem = {TUsageProblem::BadConfig, config.Path + ": unknown setting \"" + key + "\""};
      return std::nullopt;
    }
  }
  return config;
}

void ApplyConfig(const TConfig& config, TOptions& options) {
  if (!options.Root && config.Root) options.Root = config.Root;
  if (!options.FormatGiven && config.Format) options.Format = *config.Format;
  // Either side can switch these on, and no option switches them off: "strict = true" in the file
  // holds for every run that reads it.
  options.OnlyMissing = options.OnlyMissing || config.OnlyMissing;
  options.Strict = options.Strict || config.Strict;
  // The command line's maps come first: of two equal prefixes, theirs wins.
  options.Maps.insert(options.Maps.end(), config.Maps.begin(), config.Maps.end());
  // Replaced rather than appended, as the command line has no option that fills these lists.
  options.IgnorePages = config.IgnorePages;
  options.IgnorePictures = config.IgnorePictures;
}

}  // namespace qv::pages
