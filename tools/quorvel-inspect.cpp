// quorvel-inspect FILE...: loads each FILE the way quorvel does and prints one JSON object with the
// outcome and, for a GIF, the whole object model with every warning and progress step; for a JPEG
// the stored frame size and the orientation found.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/picture_modules.h"
#include "driver/report.h"
#include "gif/picture.h"
#include "json/json_text.h"
#include "picture/jpeg.h"
#include "picture/measure.h"
#include "picture/registry.h"
#include "platform/cmdline.h"
#include "tools/gif_dump.h"

namespace qv::inspect {
namespace {

using json::TextToUtf8;

using Json = nlohmann::ordered_json;

constexpr const char* kUsage = "usage: quorvel-inspect [--pixels] FILE...";

struct Options {
  std::vector<std::string> Files;
  bool Pixels = false;
};

// Files and the --pixels switch in any order; "--" ends the switches. Nothing when the command
// line names no file, an empty one or an unknown switch.
std::optional<Options> ParseCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  bool switches = true;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    if (switches && arg == "--") {
      switches = false;
    } else if (switches && arg == "--pixels") {
      options.Pixels = true;
    } else if (switches && arg.size() > 1 && arg[0] == '-') {
      return std::nullopt;
    } else if (arg.empty()) {
      return std::nullopt;
    } else {
      options.Files.emplace_back(arg);
    }
  }
  if (options.Files.empty()) return std::nullopt;
  return options;
}

// Looks into the load: records warnings and progress, keeps the picture object whether the load
// succeeds or fails, and the stream position a GIF's load left.
class Recorder final : public TLoadObserver {
 public:
  void Built(TGraphic& graphic) override {
    // The picture service's own progress callback still runs after the recorder.
    graphic.OnProgress = [this, next = graphic.OnProgress](
                             TObject& sender, TProgressStage stage, uint8_t percentDone,
                             bool redrawNow, const TRect& rect, const std::string& message) {
      Json step;
      step["sender"] = sender.ClassName();
      step["stage"] = static_cast<int>(stage);
      step["percent_done"] = int{percentDone};
      step["redraw_now"] = redrawNow;
      step["message"] = TextToUtf8(message);
      Progress.push_back(std::move(step));
      if (next) next(sender, stage, percentDone, redrawNow, rect, message);
    };
    auto* gif = dynamic_cast<TGIFImage*>(&graphic);
    if (gif == nullptr) return;
    gif->WarningHandler = [this](TObject& sender, TGIFSeverity severity, const char* message) {
      Json warning;
      warning["sender"] = sender.ClassName();
      warning["severity"] = int{severity};
      warning["message"] = TextToUtf8(message);
      Warnings.push_back(std::move(warning));
    };
  }
  void StreamLoaded(TGraphic&, TStream& stream) override { StreamPosition = stream.Position(); }
  void Failed(std::unique_ptr<TGraphic> graphic) override { Kept = std::move(graphic); }

  Json Warnings = Json::array();
  Json Progress = Json::array();
  std::optional<int64_t> StreamPosition;
  std::unique_ptr<TGraphic> Kept;  // the object of a failed load
};

Json ErrorJson(std::exception_ptr error) {
  if (!error) return nullptr;
  const TErrorText text = DescribeError(error);
  Json json;
  json["class"] = TextToUtf8(text.ClassName);
  json["message"] = TextToUtf8(text.Message);
  return json;
}

Json JpegJson(TGraphic* graphic) {
  const auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic);
  if (jpeg == nullptr) return nullptr;
  Json json;
  json["frame_width"] = jpeg->FrameWidth();
  json["frame_height"] = jpeg->FrameHeight();
  json["orientation"] = jpeg->Orientation() ? Json(*jpeg->Orientation()) : Json(nullptr);
  return json;
}

// One file, loaded as in a run of its own: the picture modules start before it and end after it,
// so that no file's outcome depends on another's.
Json Inspect(const std::string& file, bool pixels) {
  const PictureModules modules;
  const TFileFormat* format = FileFormats().FindExt(PictureFileExtension(file));
  Recorder recorder;
  const TMeasurement measured = MeasurePicture(file, &recorder);
  // The picture object, installed or kept after a failed load: its own size is shown (a GIF's
  // screen read before the failure, say).
  TGraphic* graphic = recorder.Kept     ? recorder.Kept.get()
                      : measured.Holder ? measured.Holder->Picture().Graphic()
                                        : nullptr;
  const auto* gif = dynamic_cast<const TGIFImage*>(graphic);

  Json json;
  json["file"] = TextToUtf8(file);
  json["format"] = format ? Json(format->Extension) : Json(nullptr);
  json["class"] = format ? Json(format->GraphicClass->Name) : Json(nullptr);
  json["loaded"] = !measured.Error;
  json["error"] = ErrorJson(measured.Error);
  json["width"] = graphic ? graphic->Width() : 0;
  json["height"] = graphic ? graphic->Height() : 0;
  json["warnings"] = std::move(recorder.Warnings);
  json["progress"] = std::move(recorder.Progress);
  // A GIF whose file could not be opened was never read: there is no model to show.
  json["gif"] = gif != nullptr && recorder.StreamPosition
                    ? DumpGif(*gif, *recorder.StreamPosition, GifDumpOptions{pixels})
                    : Json(nullptr);
  json["jpeg"] = recorder.StreamPosition ? JpegJson(graphic) : Json(nullptr);
  return json;
}

}  // namespace
}  // namespace qv::inspect

int main(int argc, char** argv) {
  // Every file name arrives whole, also on Windows outside the ANSI code page.
  const std::vector<std::string> arguments = qv::ProcessArguments(argc, argv);
  // Alone on the command line, --version and --help answer on standard output (a file of that
  // name is reached as ./--help or after --).
  if (arguments.size() == 2 && arguments[1] == "--version") {
    std::cout << "quorvel-inspect " << QUORVEL_VERSION << '\n';
    return 0;
  }
  if (arguments.size() == 2 && arguments[1] == "--help") {
    std::cout
        << qv::inspect::kUsage << "\n"
        << "Prints, as JSON, how quorvel loads each FILE: format, class, outcome, size,\n"
           "the JPEG header and the whole GIF object model (--pixels: each frame's pixels).\n";
    return 0;
  }
  const std::optional<qv::inspect::Options> options = qv::inspect::ParseCommandLine(arguments);
  if (!options) {
    std::cerr << qv::inspect::kUsage << '\n';
    return 2;
  }
  // One file prints one indented object; several print one compact object per line, in order.
  const bool several = options->Files.size() > 1;
  bool allLoaded = true;
  try {
    for (const std::string& file : options->Files) {
      const qv::inspect::Json json = qv::inspect::Inspect(file, options->Pixels);
      std::cout << (several ? json.dump() : json.dump(2)) << '\n' << std::flush;
      if (!std::cout) {
        std::cerr << "quorvel-inspect: cannot write the output\n";
        return 1;
      }
      if (!json.at("loaded").get<bool>()) allLoaded = false;
    }
    return allLoaded ? 0 : 1;
  } catch (const std::exception& e) {
    // Only the output itself can fail here (no memory for a huge --pixels dump, say).
    std::cerr << "quorvel-inspect: " << e.what() << '\n';
    return 1;
  }
}
