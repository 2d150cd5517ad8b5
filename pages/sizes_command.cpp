#include "pages/sizes_command.h"

#include "platform/file_system.h"

#include "json/json_text.h"
#include "pages/jobs.h"
#include "web/browser_size.h"

namespace qv::pages {
namespace {

// Files are measured in batches, each spread over the jobs and printed in order before the next
// begins, so that memory stays flat however many files there are.
constexpr size_t kBatch = 512;

struct TSizeLine {
  std::string Text;
  bool Shown = false;
};

// ", \"key\": " and the value as a JSON string.
void AppendField(std::string& line, std::string_view key, std::string_view value) {
  line += ", \"";
  line += key;
  line += "\": ";
  json::AppendJsonQuoted(line, value);
}

TSizeLine MeasureToLine(const std::string& file, bool decode) {
  std::string line;
  line.reserve(file.size() + 96);  // a line of a shown picture without growing
  line += "{\"file\": ";
  json::AppendJsonQuoted(line, file);
  const web::TBrowserSize size =
      web::MeasureFileForBrowser(file, decode ? web::TDepth::Decode : web::TDepth::Header);
  // A folder is said as such, rather than as a file that does not open (asked only then, so that
  // a picture costs no look beyond its open and read).
  if (size.Refusal.Code == web::TRefusal::CannotOpen &&
      sys::PathStatus(file).Kind == sys::TPathKind::Folder) {
    return {line +
                ", \"format\": \"unknown\", \"status\": \"unreadable\", \"reason\": "
                "\"cannot-open\", \"error\": \"a folder, not a picture\"}",
            false};
  }
  AppendField(line, "format", web::FormatName(size.Format));
  if (size.Shown()) {
    line += ", \"width\": ";
    line += std::to_string(size.Width);
    line += ", \"height\": ";
    line += std::to_string(size.Height);
    if (size.Decoded) {
      line += ", \"decoded\": ";
      if (!size.Decode) {
        line += "true";
      } else {
        line += "false";
        AppendField(line, "decode_problem", web::DecodeProblemName(size.Decode.Code));
        AppendField(line, "decode_error", size.Decode.Text);
      }
    }
  } else {
    AppendField(line, "status", web::StatusName(size.Status()));
    AppendField(line, "reason", web::RefusalName(size.Refusal.Code));
    AppendField(line, "error", size.Refusal.Text);
  }
  line += '}';
  return {std::move(line), size.Shown()};
}

}  // namespace

int RunSizesCommand(const TOptions& options, TStreams streams) {
  int status = 0;
  RunInBatches<TSizeLine>(
      options.Paths.size(), kBatch, options.Jobs,
      [&](size_t i) { return MeasureToLine(options.Paths[i], options.Decode); },
      [&](size_t, const TSizeLine& line) {
        if (!line.Shown) status = 1;
        streams.Out << line.Text << '\n';
      },
      [](size_t) {});
  streams.Out.flush();
  return status;
}

}  // namespace qv::pages
