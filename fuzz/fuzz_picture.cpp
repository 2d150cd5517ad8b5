// The whole picture load as the driver makes it: the first input byte picks the file name's
// extension, the rest is the file; the registry chooses the reader and the image holder takes the
// size. Every error other than the invalid-picture family must be one the driver expects from
// opening, reading or memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/picture_modules.h"
#include "picture/errors.h"
#include "picture/measure.h"
#include "support/fuzz_inputs.h"

namespace {

struct Workspace {
  std::string folder;
  Workspace() {
    char pattern[] = "/tmp/qv-fuzz-picture-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Workspace& Work() {
  static Workspace work;
  return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& extensions = qv::test::kPictureFuzzExtensions;
  const char* extension = extensions[data[0] % extensions.size()];
  const std::string path =
      Work().folder + "/picture" + (extension[0] != '\0' ? std::string(".") + extension : "");
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1) std::abort();
  std::fclose(file);

  // The picture modules start and end around every input, as in one run of the program.
  const qv::PictureModules units;
  qv::TMeasurement measured = qv::MeasurePicture(path);
  if (measured.Error) {
    try {
      std::rethrow_exception(measured.Error);
    } catch (const qv::EInvalidGraphic&) {
    } catch (const qv::EStreamError&) {
    } catch (const qv::EOutOfMemory&) {
    }
  }
  // The holder takes a size only when both sides are above 0.
  if ((measured.Width == 0) != (measured.Height == 0)) std::abort();
  if (measured.Width < 0 || measured.Height < 0) std::abort();
  measured.Holder.reset();
  std::remove(path.c_str());
  return 0;
}
