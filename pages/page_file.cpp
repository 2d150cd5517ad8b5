#include "pages/page_file.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>

#include "pages/html_scan.h"
#include "pages/page_walk.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/file_stream.h"
#include "platform/system.h"
#include "web/browser_size.h"
#include "web/sniff.h"

namespace qv::pages {
namespace {

namespace fs = std::filesystem;

// Why a file did not open, as far as the file system tells.
std::string WhyNotOpened(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return "no such file";
  if (fs::is_directory(status)) return "a folder";
  if (!fs::is_regular_file(status)) return "not a regular file";
  return "not readable";
}

// "a PNG", "an AVIF": the article as the letters are spoken.
std::string WithArticle(std::string name) {
  if (name == "WEBP") name = "WebP";
  const bool vowel =
      !name.empty() && std::string_view("AEFHILMNORSX").find(name[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + name;
}

}  // namespace

TPageFailure ReadPage(const std::string& path, std::string& bytes) {
  try {
    TFileStream file(path);
    const int64_t size = file.Size();
    const auto wanted = static_cast<size_t>(
        std::min<int64_t>(std::max<int64_t>(size, 0), static_cast<int64_t>(kMaxPageBytes) + 1));
    bytes.resize(wanted);
    size_t have = 0;
    while (have < wanted) {
      const int64_t got = file.ReadDirect(bytes.data() + have, static_cast<int64_t>(wanted - have));
      if (got <= 0) break;
      have += static_cast<size_t>(got);
    }
    bytes.resize(have);
    return {};
  } catch (const EFOpenError&) {
    return {TPageProblem::CannotRead, path + ": cannot read: " + WhyNotOpened(path)};
  } catch (const Exception&) {
    return {TPageProblem::CannotRead, path + ": cannot read: a read error"};
  }
}

TPageFailure NotAPage(const std::string& path, const std::string& bytes) {
  if (IsPageName(path)) return {};
  const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string what;
  if (web::SniffRaster(view) != web::TRasterFormat::None) {
    what =
        WithArticle(AsciiUppered(web::FormatName(
            web::MeasureForBrowser(view, web::TDeclaredType::Other, web::TDepth::Header).Format))) +
        " picture";
  } else if (web::DeclaredTypeOfName(path) == web::TDeclaredType::Svg) {
    what = "an SVG picture";
  } else if (const web::TPictureFormat format = web::UnshownFormat(view);
             format != web::TPictureFormat::Unknown) {
    what = WithArticle(AsciiUppered(web::FormatName(format))) + " file";
  } else {
    return {};
  }
  return {TPageProblem::NotAPage, path + ": not an HTML page: " + what};
}

TWriteScope::TWriteScope(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code ec;
    const fs::path folder =
        fs::is_directory(path, ec) ? fs::path(path) : fs::path(path).parent_path();
    const fs::path resolved = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, ec);
    if (!ec) folders_.push_back(resolved.string());
  }
}

bool TWriteScope::Holds(const std::string& resolved) const {
  return std::any_of(folders_.begin(), folders_.end(), [&](const std::string& folder) {
    return resolved.size() > folder.size() && resolved.compare(0, folder.size(), folder) == 0 &&
           (folder.back() == '/' || resolved[folder.size()] == '/');
  });
}

TPageFailure WritePage(const std::string& path, const std::string& bytes,
                       const TWriteScope& scope) {
  std::error_code ec;
  std::string target = path;
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
    target = fs::canonical(path, ec).string();
    if (ec) return {TPageProblem::CannotWrite, path + ": cannot write: " + ec.message()};
    if (!scope.Holds(target)) {
      return {TPageProblem::LinkOutside,
              path + ": not fixed: a link to " + target + ", outside the pages and folders named"};
    }
  }
  if (!sys::MayWrite(target)) {
    return {TPageProblem::ReadOnly, path + ": not fixed: the page is read-only"};
  }
  const TReplaceOutcome outcome = ReplaceFileBytes(target, bytes);
  const std::string why = std::system_category().message(outcome.Error);
  switch (outcome.FailedStep) {
    case TReplaceOutcome::TStep::None:
      return {};
    case TReplaceOutcome::TStep::Create: {
      const std::string folder = fs::path(target).parent_path().string();
      return {TPageProblem::CannotWrite, path + ": cannot create a file in " +
                                             (folder.empty() ? std::string(".") : folder) + ": " +
                                             why};
    }
    case TReplaceOutcome::TStep::Write:
    case TReplaceOutcome::TStep::Flush:
      return {TPageProblem::CannotWrite, path + ": cannot write the new page: " + why};
    case TReplaceOutcome::TStep::Move:
      return {TPageProblem::CannotWrite, path + ": cannot replace the page: " + why};
  }
  return {};
}

}  // namespace qv::pages
