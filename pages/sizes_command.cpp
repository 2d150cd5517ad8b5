#include "pages/sizes_command.h"

#include "tools/json_text.h"
#include "web/browser_size.h"

namespace qv::pages {
namespace {

// A JSON string of program text (file names are bytes; see TextToUtf8).
std::string Quoted(std::string_view text) {
  const std::string utf8 = inspect::TextToUtf8(text);
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

constexpr const char* kUsage = "usage: quorvel-pages sizes [--decode] FILE...";

}  // namespace

std::string SizeLine(const std::string& file, bool decode) {
  const web::TBrowserSize size =
      web::MeasureFileForBrowser(file, decode ? web::TDepth::Decode : web::TDepth::Header);
  std::string line = "{\"file\": " + Quoted(file) + ", \"format\": " + Quoted(size.Format);
  if (size.Shown()) {
    line += ", \"width\": " + std::to_string(size.Width) +
            ", \"height\": " + std::to_string(size.Height);
    if (size.Decoded) {
      line += ", \"decoded\": ";
      line += size.DecodeError.empty() ? "true"
                                       : "false, \"decode_error\": " + Quoted(size.DecodeError);
    }
  } else {
    line += ", \"error\": " + Quoted(size.Error);
  }
  return line + "}";
}

int RunSizesCommand(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
  bool decode = false;
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (const std::string& a : arguments) {
    if (!optionsEnd && a == "--decode") {
      decode = true;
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
  for (const std::string& file : files) {
    const std::string line = SizeLine(file, decode);
    if (line.find("\"error\": ") != std::string::npos) status = 1;
    out << line << '\n';
  }
  out.flush();
  return status;
}

}  // namespace qv::pages
