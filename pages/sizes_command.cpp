#include "pages/sizes_command.h"

#include "json/json_text.h"
#include "pages/jobs.h"
#include "web/browser_size.h"

namespace qv::pages {
namespace {

constexpr const char* kUsage = "usage: quorvel-pages sizes [--decode] [--jobs N] FILE...";

// Files are measured in batches, each spread over the jobs and printed in order before the next
// begins, so that memory stays flat however many files there are.
constexpr size_t kBatch = 512;

struct TSizeLine {
  std::string Text;
  bool Shown = false;
};

TSizeLine MeasureToLine(const std::string& file, bool decode) {
  const web::TBrowserSize size =
      web::MeasureFileForBrowser(file, decode ? web::TDepth::Decode : web::TDepth::Header);
  std::string line =
      "{\"file\": " + json::JsonQuoted(file) + ", \"format\": " + json::JsonQuoted(size.Format);
  if (size.Shown()) {
    line += ", \"width\": " + std::to_string(size.Width) +
            ", \"height\": " + std::to_string(size.Height);
    if (size.Decoded) {
      line += ", \"decoded\": ";
      line +=
          !size.Decode ? "true" : "false, \"decode_error\": " + json::JsonQuoted(size.Decode.Text);
    }
  } else {
    line += ", \"error\": " + json::JsonQuoted(size.Refusal.Text);
  }
  return {line + "}", size.Shown()};
}

}  // namespace

std::string SizeLine(const std::string& file, bool decode) {
  return MeasureToLine(file, decode).Text;
}

int RunSizesCommand(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
  bool decode = false;
  unsigned jobs = DefaultJobs();
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (size_t k = 0; k < arguments.size(); ++k) {
    const std::string& a = arguments[k];
    if (!optionsEnd && a == "--decode") {
      decode = true;
    } else if (!optionsEnd && a == "--jobs") {
      const std::optional<unsigned> value =
          ParseJobs(k + 1 < arguments.size() ? arguments[++k] : "");
      if (!value) {
        err << "quorvel-pages sizes: --jobs needs a number from 1 to 9999\n" << kUsage << "\n";
        return 2;
      }
      jobs = *value;
    } else if (!optionsEnd && a == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && a.size() > 1 && a[0] == '-') {
      err << "quorvel-pages sizes: unknown option " << a << "\n" << kUsage << "\n";
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    err << kUsage << "\n";
    return 2;
  }
  int status = 0;
  std::vector<TSizeLine> lines(std::min(kBatch, files.size()));
  for (size_t begin = 0; begin < files.size(); begin += kBatch) {
    const size_t end = std::min(files.size(), begin + kBatch);
    ForEachOnJobs(begin, end, jobs,
                  [&](size_t i) { lines[i - begin] = MeasureToLine(files[i], decode); });
    for (size_t i = 0; i < end - begin; ++i) {
      if (!lines[i].Shown) status = 1;
      out << lines[i].Text << '\n';
    }
  }
  out.flush();
  return status;
}

}  // namespace qv::pages
