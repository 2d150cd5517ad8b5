// Writes pictures made by the tests' builders (tests/support), for the scripts that need pictures
// of given sizes: the browser test of fixed pages and the benchmark corpus.
//   write_test_pictures FOLDER NAME=PICTURE...
// PICTURE is one of
//   png:W:H[:T]          a PNG, with a tEXt chunk of T bytes before the image data
//   gif:W:H[:L:T:FW:FH]  a GIF screen of W x H, its one frame at L, T of FW x FH (default: the
//   screen) bmp:W:H              a 24-bit BMP; a negative H is stored top-down ico:S[,S...] an ICO
//   with a square 32-bit icon of each side S jpeg:W:H             a baseline JPEG webp a lossy WebP
//   of 3 x 2 avif:W:H             an AVIF
// NAME may hold folders below FOLDER, which are made. Exit 0, or 2 with the reason on standard
// error for a PICTURE it does not read.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/pictures.h"
#include "support/web_pictures.h"

namespace {

using qv::test::TFile;

// The numbers of a picture description's fields after its kind, separated by ':' (or ',' for ico).
bool Numbers(std::string_view text, char separator, std::vector<int>& out) {
  while (!text.empty()) {
    const size_t end = std::min(text.find(separator), text.size());
    int value = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + end, value);
    if (error != std::errc() || last != text.data() + end) return false;
    out.push_back(value);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return true;
}

bool Make(std::string_view picture, TFile& file) {
  using namespace qv::test;
  const size_t colon = picture.find(':');
  const std::string_view kind = picture.substr(0, colon);
  std::vector<int> n;
  const std::string_view rest = colon == std::string_view::npos ? "" : picture.substr(colon + 1);
  if (!Numbers(rest, kind == "ico" ? ',' : ':', n)) return false;
  const auto u16 = [](int v) { return static_cast<uint16_t>(v); };
  const auto u32 = [](int v) { return static_cast<uint32_t>(v); };
  if (kind == "png" && (n.size() == 2 || n.size() == 3)) {
    const TFile text = n.size() == 3 ? PngChunk("tEXt", TFile(u32(n[2]), 'a')) : TFile{};
    file = Join({PngSignature(), PngIhdr(u32(n[0]), u32(n[1])), text, PngIdat(u32(n[0]), u32(n[1])),
                 PngIend()});
  } else if (kind == "gif" && (n.size() == 2 || n.size() == 6)) {
    if (n.size() == 2) n.insert(n.end(), {0, 0, n[0], n[1]});
    file = Join({GifHeader(u16(n[0]), u16(n[1])),
                 GifFrame(u16(n[2]), u16(n[3]), u16(n[4]), u16(n[5])),
                 {';'}});
  } else if (kind == "bmp" && n.size() == 2) {
    file = MakeBmpFile(n[0], n[1]);
  } else if (kind == "ico" && !n.empty()) {
    std::vector<TIconEntry> entries;
    for (const int side : n)
      entries.push_back({static_cast<uint8_t>(side), static_cast<uint8_t>(side), 32});
    file = MakeIco(entries);
  } else if (kind == "jpeg" && n.size() == 2) {
    file = MakeJpeg(n[0], n[1], false);
  } else if (kind == "webp" && n.empty()) {
    file = WebpLossy();
  } else if (kind == "avif" && n.size() == 2) {
    file = Avif(u32(n[0]), u32(n[1]));
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: write_test_pictures FOLDER NAME=PICTURE...\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const size_t equals = argument.find('=');
    TFile file;
    if (equals == std::string_view::npos || !Make(argument.substr(equals + 1), file)) {
      std::fprintf(stderr, "write_test_pictures: not a NAME=PICTURE: %s\n", argv[i]);
      return 2;
    }
    const std::filesystem::path path = folder / std::string(argument.substr(0, equals));
    std::filesystem::create_directories(path.parent_path());
    qv::test::WriteBytes(path.string(), file);
  }
  return 0;
}
