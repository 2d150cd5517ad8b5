// Writes the hostile GIFs as files.
//   write_hostile_gifs measure DIR [--large]   every case as DIR/<name>.gif (fuzz/measure);
//                                              --large adds the cases of tens to hundreds of MB
//   write_hostile_gifs regressions DIR         the fuzz regression cases as DIR/fuzz_gif/<name>
//                                              and DIR/fuzz_picture/gif_<name>
//   write_hostile_gifs picture-extensions      fuzz_picture's extensions, one a line, by index
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/fuzz_inputs.h"
#include "support/hostile_gifs.h"

namespace {

using qv::test::HostileGif;
using qv::test::HostileUse;

int Usage() {
  std::fputs(
      "usage: write_hostile_gifs measure DIR [--large] | regressions DIR | picture-extensions\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "picture-extensions") {
    for (const char* extension : qv::test::kPictureFuzzExtensions) std::printf("%s\n", extension);
    return 0;
  }
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  const std::filesystem::path dir = argv[2];
  const bool large = argc > 3 && std::string(argv[3]) == "--large";
  if (mode == "measure") {
    std::filesystem::create_directories(dir);
    for (const HostileGif& gif : qv::test::HostileGifs()) {
      if (gif.use == HostileUse::Large && !large) continue;
      qv::test::WriteBytes(dir / (std::string(gif.name) + ".gif"), gif.build());
    }
    return 0;
  }
  if (mode == "regressions") {
    std::filesystem::create_directories(dir / "fuzz_gif");
    std::filesystem::create_directories(dir / "fuzz_picture");
    for (const HostileGif& gif : qv::test::HostileGifs()) {
      if (!gif.regression) continue;
      const auto bytes = gif.build();
      qv::test::WriteBytes(dir / "fuzz_gif" / gif.name, bytes);
      qv::test::WriteBytes(dir / "fuzz_picture" / (std::string("gif_") + gif.name),
                           qv::test::AsPictureFuzzInput(0, bytes));
    }
    return 0;
  }
  return Usage();
}
