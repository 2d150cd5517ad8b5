#include "pages/site_command.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "json/json_text.h"
#include "pages/finding_lines.h"
#include "pages/glob.h"
#include "pages/html_report.h"
#include "pages/jobs.h"
#include "pages/layout_verify.h"
#include "pages/page_check.h"
#include "pages/page_file.h"
#include "pages/page_walk.h"
#include "pages/picture_cache.h"
#include "pages/progress.h"
#include "pages/unified_diff.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace qv::pages {
namespace {

constexpr size_t kLargePageBytes = size_t{1} << 20;
constexpr size_t kBatch = 64;

struct TPageOutcome {
  std::string Diff;      // of a dry run
  TPageFailure Problem;  // an I/O error, or a page that could not be checked
  TPageResult Result;    // its findings are printed when the page's turn comes
  bool Changed = false;
};

// The findings a command prints: a check all, a fix those it cannot mend; on standard output, but
// for a dry run, whose standard output is the diff alone.
void PrintFindings(const TPage& page, const TPageOutcome& outcome, const TOptions& options,
                   TStreams streams, TSarifLog& sarif) {
  const bool fixing = options.Command == TCommand::Fix;
  std::ostream& out = options.DryRun ? streams.Err : streams.Out;
  if (fixing && options.Format == TOptions::TFormat::Json) {
    // fix's JSON: one object a page, what was mended and what is left.
    if (outcome.Result.Findings.empty()) return;
    const bool written = outcome.Changed || (options.DryRun && !outcome.Result.Edits.empty());
    std::string fixed, left;
    for (const TFinding& f : outcome.Result.Findings) {
      std::string& list = f.Fixable && written ? fixed : left;
      list += (list.empty() ? "" : ", ") + FindingJson(page.Path, f);
    }
    out << "{\"file\": " << json::JsonQuoted(page.Path)
        << ", \"changed\": " << (outcome.Changed ? "true" : "false") << ", \"fixed\": [" << fixed
        << "], \"left\": [" << left << "]}\n";
    return;
  }
  size_t notes = 0;
  for (const TFinding& f : outcome.Result.Findings) {
    if (fixing && f.Fixable) continue;
    switch (options.Format) {
      case TOptions::TFormat::Text:
        if (IsNote(f.Kind)) {
          ++notes;
          continue;
        }
        out << FindingText(page.Path, f) << "\n";
        break;
      case TOptions::TFormat::Json:
        out << FindingJson(page.Path, f) << "\n";
        break;
      case TOptions::TFormat::Github:
        out << FindingGithub(page.Path, f) << "\n";
        break;
      case TOptions::TFormat::Sarif:
        sarif.Add(page.Path, f);
        break;
    }
  }
  // In text, the elements not measured are one line a page.
  if (notes > 0) {
    out << page.Path << ": " << Counted(notes, "element", "elements")
        << " not measured (remote pictures, or no picture named; --map PREFIX=DIR measures a "
           "site's own URLs)\n";
  }
}

TPageResult CheckBytes(const std::string& bytes, const TPageContext& context, TPictureCache& cache,
                       bool withEdits) {
  const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // A page full of pictures holds its findings, several times the page: large pages are checked
  // one at a time, so that the jobs together stay within about a hundred megabytes.
  static std::mutex oneLargePage;
  std::unique_lock<std::mutex> large(oneLargePage, std::defer_lock);
  if (bytes.size() > kLargePageBytes) large.lock();
  return CheckPage(
      view, context, [&cache](const TPictureRef& ref) { return cache.Measure(ref); }, withEdits);
}

// --verify: the edits whose element Chromium lays out elsewhere after the fix are taken back,
// and their findings say so; a Chromium that gives no answer is a problem of the page.
void TakeBackMovedEdits(const std::string& path, const std::string& bytes,
                        const std::string& chromium, TPageOutcome& outcome) {
  TPageResult& result = outcome.Result;
  const TVerifyOutcome verified = VerifyInChromium(chromium, path, bytes, result.Edits);
  if (!verified.Problem.empty()) {
    outcome.Problem = {TPageProblem::NotVerified,
                       path + ": not fixed: --verify: " + verified.Problem};
    result.Edits.clear();
    return;
  }
  for (const TMovedBox& moved : verified.Moved) {
    std::erase_if(result.Edits, [&](const TEdit& e) { return e.Element == moved.Element; });
    for (TFinding& f : result.Findings) {
      if (f.Index != moved.Element || !f.Fixable) continue;
      f.Fixable = false;
      f.Message += "; not fixed: in Chromium the fix moves its box (" + moved.How + ")";
    }
  }
}

// Checks or fixes one page; fixed, when given, takes the fixed bytes instead of the page file
// (standard input).
TPageOutcome RunOnePage(const TPage& page, const std::string* stdinPage, const TOptions& options,
                        const TWriteScope& scope, TPictureCache& cache, std::string* fixed,
                        const std::string* chromium) {
  TPageOutcome outcome;
  std::string bytes;
  if (stdinPage != nullptr) {
    bytes = *stdinPage;
  } else if ((outcome.Problem = ReadPage(page.Path, bytes))) {
    return outcome;
  } else if (page.Named && (outcome.Problem = NotAPage(page.Path, bytes))) {
    return outcome;
  }
  const std::string folder =
      stdinPage != nullptr ? std::string() : std::string(ParentFolder(page.Path));
  TPageContext context;
  context.PageFolder = folder;
  context.Root = page.Root;
  context.RootGuessed = page.RootGuessed;
  context.PagePath = page.Path;
  context.Maps = options.Maps;
  context.OnlyMissing = options.OnlyMissing;
  context.Remote = options.Remote;
  context.Strict = options.Strict;
  context.IgnorePictures = options.IgnorePictures;
  const bool fixing = options.Command == TCommand::Fix;
  outcome.Result = CheckBytes(bytes, context, cache, fixing);
  if (outcome.Result.Problem) {
    outcome.Problem = {outcome.Result.Problem.Code, page.Path + ": " + outcome.Result.Problem.Text};
    if (fixed != nullptr) *fixed = bytes;
    return outcome;
  }
  if (!fixing) return outcome;
  if (chromium != nullptr && stdinPage == nullptr && !outcome.Result.Edits.empty()) {
    TakeBackMovedEdits(page.Path, bytes, *chromium, outcome);
  }
  const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const std::string after = ApplyEdits(view, outcome.Result.Edits);
  outcome.Changed = !outcome.Result.Edits.empty();
  if (fixed != nullptr) {
    *fixed = after;
  } else if (options.DryRun) {
    if (outcome.Changed) outcome.Diff = UnifiedDiff(page.Path, bytes, after);
  } else if (outcome.Changed && (outcome.Problem = WritePage(page.Path, after, scope))) {
    outcome.Changed = false;
  }
  return outcome;
}

// A page on standard input: it resolves against the current folder. check prints its findings;
// fix the fixed page on standard output and the findings left on standard error.
int StandardInputPage(const TOptions& options, TStreams streams, TPictureCache& cache) {
  const std::string page((std::istreambuf_iterator<char>(streams.In)),
                         std::istreambuf_iterator<char>());
  std::string fixed;
  const TPage stdinPage{"-", options.Root.value_or("."), false, !options.Root.has_value()};
  const TPageOutcome outcome =
      RunOnePage(stdinPage, &page, options, TWriteScope({}), cache, &fixed, nullptr);
  if (options.Command == TCommand::Check) {
    // check -: the findings in the format asked for, on standard output.
    TSarifLog sarif;
    PrintFindings(stdinPage, outcome, options, streams, sarif);
    if (options.Format == TOptions::TFormat::Sarif) streams.Out << sarif.Text(QUORVEL_VERSION);
    if (outcome.Problem) {
      streams.Err << "quorvel-pages: " << outcome.Problem.Text << "\n";
      return 2;
    }
    return std::any_of(outcome.Result.Findings.begin(), outcome.Result.Findings.end(),
                       [](const TFinding& f) { return !IsNote(f.Kind); })
               ? 1
               : 0;
  }
  streams.Out << fixed;
  streams.Out.flush();
  // The findings a fix cannot mend, on standard error: standard output is the page.
  size_t left = 0;
  for (const TFinding& f : outcome.Result.Findings) {
    if (f.Fixable || IsNote(f.Kind)) continue;
    streams.Err << FindingText(stdinPage.Path, f) << "\n";
    ++left;
  }
  if (outcome.Problem) {
    streams.Err << "quorvel-pages: " << outcome.Problem.Text << "\n";
    return 2;
  }
  return left == 0 ? 0 : 1;
}

}  // namespace

int RunSiteCommand(const TOptions& options, TStreams streams) {
  std::unique_ptr<TRemoteFetcher> remote;
  if (options.Remote) {
    remote =
        std::make_unique<TRemoteFetcher>(TRemoteLimits{}, DefaultCacheFolder(), options.Offline);
  }
  TPictureCache cache(options.Decode ? web::TDepth::Decode : web::TDepth::Header, remote.get());
  if (options.Paths.size() == 1 && options.Paths[0] == "-") {
    return StandardInputPage(options, streams, cache);
  }
  const bool fixing = options.Command == TCommand::Fix;
  const bool writing = fixing && !options.DryRun;
  std::optional<std::string> chromium;
  if (fixing && options.Verify && !(chromium = FindChromium())) {
    streams.Err << "quorvel-pages: --verify needs headless Chromium, and none of chromium, "
                   "chromium-browser, google-chrome is on the PATH (install Debian's chromium, "
                   "or fix without --verify)\n";
    return 2;
  }
  const TPageWalk walk = WalkPages(options.Paths, options.Root);
  const TWriteScope scope(options.Paths);
  bool ioError = false;
  for (const TPageFailure& problem : walk.Problems) {
    streams.Err << "quorvel-pages: " << problem.Text << "\n";
    ioError = true;
  }
  // Pages the configuration ignores are not read.
  std::vector<TPage> pages;
  size_t ignoredPages = 0;
  // Asked once, and only when globs need the pages' absolute paths.
  const std::string currentFolder =
      options.IgnorePages.empty() ? std::string() : sys::CurrentFolder();
  for (const TPage& page : walk.Pages) {
    bool ignored = false;
    if (!options.IgnorePages.empty()) {
      const std::string absolute = WithForwardSlashes(AbsolutePath(page.Path, currentFolder));
      ignored = std::any_of(options.IgnorePages.begin(), options.IgnorePages.end(),
                            [&](const std::string& glob) { return GlobMatches(glob, absolute); });
    }
    if (ignored) {
      ++ignoredPages;
    } else {
      pages.push_back(page);
    }
  }
  TSummary summary;
  summary.Pages = pages.size();
  summary.IgnoredPages = ignoredPages;
  TSarifLog sarif;
  std::optional<THtmlReport> report;
  if (options.Report) report.emplace(*options.Report);
  TProgress progress(streams.Err, streams.ErrIsTerminal, pages.size());
  RunInBatches<TPageOutcome>(
      pages.size(), kBatch, options.Jobs,
      [&](size_t i) {
        return RunOnePage(pages[i], nullptr, options, scope, cache, nullptr,
                          chromium ? &*chromium : nullptr);
      },
      [&](size_t i, const TPageOutcome& o) {
        progress.Clear();
        PrintFindings(pages[i], o, options, streams, sarif);
        if (report) report->AddPage(pages[i].Path, o.Result.Findings);
        if (!o.Diff.empty()) streams.Out << o.Diff << "\n";
        if (o.Problem) {
          streams.Err << "quorvel-pages: " << o.Problem.Text << "\n";
          ioError = true;
        }
        if (writing && o.Changed && !options.Quiet) {
          streams.Err << pages[i].Path << ": fixed "
                      << Counted(o.Result.Edits.size(), "picture", "pictures") << "\n";
        }
        summary.Pictures += o.Result.Elements;
        summary.Right += o.Result.Right;
        summary.Remote += o.Result.Remote;
        summary.StretchedByWidth += o.Result.StretchedByWidth;
        summary.Ignored += o.Result.Ignored;
        summary.IgnoredPages += o.Result.PageIgnored ? 1 : 0;
        summary.StretchedByHeight += o.Result.StretchedByHeight;
        for (const TFinding& f : o.Result.Findings) {
          if (IsNote(f.Kind)) continue;
          ++summary.Findings;
          summary.Fixable += f.Fixable ? 1 : 0;
        }
        summary.Fixed += o.Changed ? 1 : 0;
      },
      [&](size_t done) {
        streams.Out.flush();
        progress.Show(done);
      });
  progress.Clear();
  if (options.Format == TOptions::TFormat::Sarif) {
    (options.DryRun ? streams.Err : streams.Out) << sarif.Text(QUORVEL_VERSION);
  }
  if (report) {
    if (const TPageFailure failed = report->Write(SummaryLine(summary, writing))) {
      streams.Err << "quorvel-pages: " << failed.Text << "\n";
      ioError = true;
    }
  }
  if (!options.Quiet) streams.Err << SummaryLine(summary, writing) << "\n" << StretchLines(summary);
  if (ioError) return 2;
  // A fix ends well when only mended findings were there; a check or a dry run when none were.
  if (writing) return summary.Findings == summary.Fixable ? 0 : 1;
  return summary.Findings == 0 ? 0 : 1;
}

}  // namespace qv::pages
