#include "pages/site_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>

#include "json/json_text.h"
#include "pages/jobs.h"
#include "pages/page_check.h"
#include "platform/ascii.h"
#include "web/browser_size.h"

namespace qv::pages {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: quorvel-pages [check] [--root DIR] [--jobs N] [--json] [--decode] PATH...\n"
    "       quorvel-pages fix [--root DIR] [--jobs N] [--dry-run] [--decode] PATH...\n"
    "       quorvel-pages fix -\n"
    "       quorvel-pages sizes [--decode] [--jobs N] FILE...";

struct TOptions {
  bool Fix = false;
  bool DryRun = false;
  bool Json = false;
  bool Decode = false;
  std::optional<std::string> Root;
  unsigned Jobs = DefaultJobs();
  std::vector<std::string> Paths;
};

constexpr size_t kLargePageBytes = size_t{1} << 20;

struct TPage {
  std::string Path;  // as found: the argument, or the folder argument joined with the name
  std::string Root;  // the root for root-relative URLs
};

// Pictures are measured once per run, whichever page and thread asks first.
class TPictureCache {
 public:
  explicit TPictureCache(bool decode)
      : depth_(decode ? web::TDepth::Decode : web::TDepth::Header) {}
  web::TBrowserSize Measure(const TPictureRef& ref) {
    if (ref.Kind == TPictureRef::TKind::Data) {
      return web::MeasureForBrowser(
          ref.Bytes, ref.DeclaredSvg ? web::TDeclaredType::Svg : web::TDeclaredType::Other, depth_);
    }
    // The key is the path made normal (a relative one starts at the run's one current folder),
    // without asking the file system: a picture reached through two links is measured twice,
    // which costs less than resolving every path.
    const fs::path key = fs::path(ref.Path).lexically_normal();
    // The first to ask measures; the others wait for its answer.
    std::shared_future<web::TBrowserSize> answer;
    std::optional<std::promise<web::TBrowserSize>> mine;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      auto [it, inserted] = sizes_.try_emplace(key.string());
      if (inserted) it->second = mine.emplace().get_future().share();
      answer = it->second;
    }
    if (mine) mine->set_value(web::MeasureFileForBrowser(ref.Path, depth_));
    return answer.get();
  }

 private:
  web::TDepth depth_;
  std::mutex mutex_;
  std::map<std::string, std::shared_future<web::TBrowserSize>> sizes_;
};

bool IsPageName(const fs::path& path) {
  const std::string extension = AsciiLowered(path.extension().string());
  return extension == ".html" || extension == ".htm" || extension == ".xhtml";
}

// The pages of the arguments: files as given, folders searched (not their hidden folders, nor
// links to folders), in name order. A path that is neither is an error.
std::vector<TPage> CollectPages(const TOptions& options, std::ostream& err, bool& ioError) {
  std::vector<TPage> pages;
  for (const std::string& argument : options.Paths) {
    std::error_code ec;
    const fs::file_status status = fs::status(argument, ec);
    if (fs::is_directory(status)) {
      std::vector<std::string> found;
      fs::recursive_directory_iterator it(argument, fs::directory_options::none, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // A status that cannot be had (a link into a folder that may not be read) only leaves the
        // entry out; it does not end the walk.
        std::error_code entryError;
        const fs::file_status own = entry.symlink_status(entryError);
        if (fs::is_directory(own)) {
          if (entry.path().filename().string().starts_with(".")) it.disable_recursion_pending();
          continue;
        }
        // A link to a folder is not entered (and not a page); a link to a page is a page.
        const fs::file_status target = entry.status(entryError);
        if (fs::is_symlink(own) && fs::is_directory(target)) continue;
        if (IsPageName(entry.path()) && fs::is_regular_file(target)) {
          found.push_back(entry.path().string());
        }
      }
      if (ec) {
        err << "quorvel-pages: " << argument << ": " << ec.message() << "\n";
        ioError = true;
      }
      std::sort(found.begin(), found.end());
      const std::string root = options.Root.value_or(argument);
      for (std::string& path : found) pages.push_back({std::move(path), root});
    } else if (fs::is_regular_file(status)) {
      const std::string folder = fs::path(argument).parent_path().string();
      pages.push_back({argument, options.Root.value_or(folder.empty() ? "." : folder)});
    } else {
      err << "quorvel-pages: " << argument << ": "
          << (ec ? ec.message() : std::string("not a page or folder")) << "\n";
      ioError = true;
    }
  }
  return pages;
}

std::string FindingLine(const std::string& page, const TFinding& f, bool json) {
  if (!json) {
    return page + ":" + std::to_string(f.Line) + ":" + std::to_string(f.Column) + ": " + f.Message;
  }
  std::string line =
      "{\"file\": " + json::JsonQuoted(page) + ", \"line\": " + std::to_string(f.Line) +
      ", \"column\": " + std::to_string(f.Column) +
      ", \"element\": " + json::JsonQuoted(f.Element) + ", \"url\": " + json::JsonQuoted(f.Url) +
      ", \"kind\": " + json::JsonQuoted(FindingKindName(f.Kind)) +
      ", \"message\": " + json::JsonQuoted(f.Message) +
      ", \"fixable\": " + (f.Fixable ? "true" : "false");
  if (f.Width >= 0) line += ", \"width\": " + std::to_string(f.Width);
  if (f.Height >= 0) line += ", \"height\": " + std::to_string(f.Height);
  return line + "}";
}

bool ReadFile(const std::string& path, std::string& bytes, std::string& why) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    why = std::generic_category().message(errno);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, n);
    if (bytes.size() > kMaxPageBytes) break;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) why = "read error";
  return !failed;
}

// Replaces the page by its new bytes: a temporary file beside it with the page's permissions,
// then a rename over it; a link stays a link and its target is replaced.
bool WritePageAtomically(const std::string& path, const std::string& bytes, std::string& why) {
  std::error_code ec;
  fs::path target = fs::path(path);
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    target = fs::canonical(target, ec);
    if (ec) {
      why = ec.message();
      return false;
    }
  }
  const fs::perms permissions = fs::status(target, ec).permissions();
  if (ec) {
    why = ec.message();
    return false;
  }
  std::random_device random;
  const fs::path temporary =
      target.parent_path() / ("." + target.filename().string() + ".quorvel-" +
                              std::to_string(random() % 1000000000u) + ".tmp");
  FILE* file = std::fopen(temporary.string().c_str(), "wbx");
  if (file == nullptr) {
    why = std::generic_category().message(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    why = "cannot write " + temporary.string();
    fs::remove(temporary, ec);
    return false;
  }
  fs::permissions(temporary, permissions, ec);
  if (!ec) fs::rename(temporary, target, ec);
  if (ec) {
    why = ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

struct TPageOutcome {
  std::vector<std::string> Lines;  // findings, or the diff
  std::string Error;               // an I/O error or a page that could not be checked
  TPageResult Result;
  bool Changed = false;
};

TPageOutcome RunOnePage(const TPage& page, const TOptions& options, TPictureCache& cache,
                        const std::string* stdinPage, std::string* fixedOut) {
  TPageOutcome outcome;
  std::string bytes, why;
  if (stdinPage != nullptr) {
    bytes = *stdinPage;
  } else if (!ReadFile(page.Path, bytes, why)) {
    outcome.Error = page.Path + ": cannot read: " + why;
    return outcome;
  }
  const std::string folder =
      stdinPage != nullptr ? std::string() : fs::path(page.Path).parent_path().string();
  const TPageContext context{folder, page.Root, std::nullopt};
  const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // The parser holds about forty times a page: large pages are checked one at a time, so that
  // the jobs together stay within a few hundred megabytes.
  static std::mutex oneLargePage;
  std::unique_lock<std::mutex> large(oneLargePage, std::defer_lock);
  if (bytes.size() > kLargePageBytes) large.lock();
  outcome.Result =
      CheckPage(view, context, [&cache](const TPictureRef& ref) { return cache.Measure(ref); });
  if (large.owns_lock()) large.unlock();
  if (!outcome.Result.Error.empty()) {
    outcome.Error = page.Path + ": " + outcome.Result.Error;
    if (fixedOut != nullptr) *fixedOut = bytes;
    return outcome;
  }
  if (!options.Fix) {
    for (const TFinding& f : outcome.Result.Findings) {
      outcome.Lines.push_back(FindingLine(page.Path, f, options.Json));
    }
    return outcome;
  }
  // Fixing: the findings a fix cannot mend are still said; the rest is mended.
  for (const TFinding& f : outcome.Result.Findings) {
    if (!f.Fixable) outcome.Lines.push_back(FindingLine(page.Path, f, false));
  }
  const std::string fixed = ApplyEdits(view, outcome.Result.Edits);
  outcome.Changed = !outcome.Result.Edits.empty();
  if (fixedOut != nullptr) {
    *fixedOut = fixed;
  } else if (options.DryRun) {
    if (outcome.Changed) outcome.Lines.push_back(UnifiedDiff(page.Path, bytes, fixed));
  } else if (outcome.Changed && !WritePageAtomically(page.Path, fixed, why)) {
    outcome.Error = page.Path + ": cannot write: " + why;
    outcome.Changed = false;
  }
  return outcome;
}

bool ParseOptions(const std::vector<std::string>& arguments, TOptions& options, std::ostream& err) {
  size_t k = 0;
  if (k < arguments.size() && (arguments[k] == "check" || arguments[k] == "fix")) {
    options.Fix = arguments[k] == "fix";
    ++k;
  }
  bool optionsEnd = false;
  for (; k < arguments.size(); ++k) {
    const std::string& a = arguments[k];
    const auto value = [&](std::string& out) {
      if (k + 1 >= arguments.size()) return false;
      out = arguments[++k];
      return true;
    };
    std::string v;
    std::optional<unsigned> jobs;
    if (optionsEnd || a == "-" || !a.starts_with("-")) {
      options.Paths.push_back(a);
    } else if (a == "--") {
      optionsEnd = true;
    } else if (a == "--json" && !options.Fix) {
      options.Json = true;
    } else if (a == "--dry-run" && options.Fix) {
      options.DryRun = true;
    } else if (a == "--decode") {
      options.Decode = true;
    } else if (a == "--root" && value(v)) {
      options.Root = v;
    } else if (a == "--jobs" && value(v) && (jobs = ParseJobs(v))) {
      options.Jobs = *jobs;
    } else {
      err << "quorvel-pages: bad option " << a << "\n" << kUsage << "\n";
      return false;
    }
  }
  const bool stdinPage =
      std::find(options.Paths.begin(), options.Paths.end(), "-") != options.Paths.end();
  if (options.Paths.empty() ||
      (stdinPage && (!options.Fix || options.Paths.size() != 1 || options.DryRun))) {
    err << kUsage << "\n";
    return false;
  }
  return true;
}

}  // namespace

std::string UnifiedDiff(const std::string& name, std::string_view before, std::string_view after) {
  const auto split = [](std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      const size_t next = end == std::string_view::npos ? text.size() : end + 1;
      lines.push_back(text.substr(at, next - at));
      at = next;
    }
    return lines;
  };
  const std::vector<std::string_view> a = split(before), b = split(after);
  std::string out = "--- " + name + "\n+++ " + name + "\n";
  const size_t count = std::min(a.size(), b.size());
  constexpr size_t kContext = 3;
  size_t i = 0;
  while (i < count) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    // A hunk: from the first changed line until kContext * 2 unchanged lines in a row.
    const size_t begin = i >= kContext ? i - kContext : 0;
    size_t end = i, lastChange = i;
    while (end < count && (a[end] != b[end] || end - lastChange <= 2 * kContext)) {
      if (a[end] != b[end]) lastChange = end;
      ++end;
    }
    end = std::min(count, lastChange + 1 + kContext);
    const std::string range = std::to_string(begin + 1) + "," + std::to_string(end - begin);
    out += "@@ -" + range + " +" + range + " @@\n";
    std::string removed, added;
    const auto line = [](char mark, std::string_view text) {
      std::string l(1, mark);
      l += text;
      if (l.back() != '\n') l += "\n\\ No newline at end of file\n";
      return l;
    };
    for (size_t k = begin; k < end; ++k) {
      if (a[k] == b[k]) {
        out += removed + added;
        removed.clear();
        added.clear();
        out += line(' ', a[k]);
      } else {
        removed += line('-', a[k]);
        added += line('+', b[k]);
      }
    }
    out += removed + added;
    i = end;
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int RunSiteCommand(const std::vector<std::string>& arguments, TStreams streams) {
  TOptions options;
  if (!ParseOptions(arguments, options, streams.Err)) return 2;
  TPictureCache cache(options.Decode);
  if (options.Paths.size() == 1 && options.Paths[0] == "-") {
    // A page on standard input: it resolves against the current folder; the fixed page goes to
    // standard output, the findings left to standard error.
    const std::string page((std::istreambuf_iterator<char>(streams.In)),
                           std::istreambuf_iterator<char>());
    std::string fixed;
    const TPageOutcome outcome =
        RunOnePage({"-", options.Root.value_or(".")}, options, cache, &page, &fixed);
    streams.Out << fixed;
    streams.Out.flush();
    for (const std::string& line : outcome.Lines) streams.Err << line << "\n";
    if (!outcome.Error.empty()) {
      streams.Err << "quorvel-pages: " << outcome.Error << "\n";
      return 2;
    }
    return outcome.Lines.empty() ? 0 : 1;  // the lines are the findings a fix cannot mend
  }

  bool ioError = false;
  const std::vector<TPage> pages = CollectPages(options, streams.Err, ioError);
  size_t findings = 0, elements = 0, right = 0, remote = 0, changed = 0, fixable = 0;
  constexpr size_t kBatch = 64;
  std::vector<TPageOutcome> outcomes(std::min(kBatch, pages.size()));
  const auto started = std::chrono::steady_clock::now();
  bool progressShown = false;
  for (size_t begin = 0; begin < pages.size(); begin += kBatch) {
    const size_t end = std::min(pages.size(), begin + kBatch);
    ForEachOnJobs(begin, end, options.Jobs, [&](size_t i) {
      outcomes[i - begin] = RunOnePage(pages[i], options, cache, nullptr, nullptr);
    });
    for (size_t i = 0; i < end - begin; ++i) {
      TPageOutcome& o = outcomes[i];
      if (progressShown) streams.Err << "\r\033[K";
      progressShown = false;
      for (const std::string& line : o.Lines) streams.Out << line << "\n";
      if (!o.Error.empty()) {
        streams.Err << "quorvel-pages: " << o.Error << "\n";
        ioError = true;
      }
      elements += o.Result.Elements;
      right += o.Result.Right;
      remote += o.Result.Remote;
      findings += o.Result.Findings.size();
      for (const TFinding& f : o.Result.Findings) fixable += f.Fixable ? 1 : 0;
      changed += o.Changed ? 1 : 0;
      o = {};
    }
    streams.Out.flush();
    if (streams.ErrIsTerminal && end < pages.size() &&
        std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500)) {
      streams.Err << "\r" << end << "/" << pages.size() << " pages" << std::flush;
      progressShown = true;
    }
  }
  if (progressShown) streams.Err << "\r\033[K";
  streams.Err << pages.size() << " pages, " << elements << " pictures: " << right << " right, "
              << findings << " findings (" << fixable << " fixable), " << remote
              << " not measured (remote)";
  if (options.Fix && !options.DryRun) streams.Err << ", " << changed << " pages fixed";
  streams.Err << "\n";
  if (ioError) return 2;
  // A fix ends well when only mended findings were there; a check or a dry run when none were.
  if (options.Fix && !options.DryRun) return findings == fixable ? 0 : 1;
  return findings == 0 ? 0 : 1;
}

}  // namespace qv::pages
