// quorvel-inspect FILE: loads FILE the way quorvel does and prints one JSON object with the outcome
// and, for a GIF, the whole object model with every warning and progress step.
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "driver/picture_modules.h"
#include "gif/picture.h"
#include "picture/picture.h"
#include "picture/registry.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "tools/gif_dump.h"
#include "tools/json_text.h"

namespace qv::inspect {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage = "usage: quorvel-inspect [--pixels] FILE";

struct Options {
  std::string File;
  bool Pixels = false;
};

// FILE and the --pixels switch in any order; "--" ends the switches. Nothing when the command
// line does not name exactly one file.
std::optional<Options> ParseCommandLine(int argc, char** argv) {
  Options options;
  bool haveFile = false;
  bool switches = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (switches && arg == "--") {
      switches = false;
    } else if (switches && arg == "--pixels") {
      options.Pixels = true;
    } else if (switches && arg.size() > 1 && arg[0] == '-') {
      return std::nullopt;
    } else if (haveFile) {
      return std::nullopt;
    } else {
      options.File = std::string(arg);
      haveFile = true;
    }
  }
  if (!haveFile || options.File.empty()) return std::nullopt;
  return options;
}

// What the run records while the picture loads.
struct Outcome {
  Json Warnings = Json::array();
  Json Progress = Json::array();
  Json Error = nullptr;
};

void AttachProgressRecorder(TGraphic& graphic, Outcome& outcome) {
  graphic.OnProgress = [&outcome](TObject& sender, TProgressStage stage, uint8_t percentDone,
                                  bool redrawNow, const TRect&, const std::string& message) {
    Json step;
    step["sender"] = sender.ClassName();
    step["stage"] = static_cast<int>(stage);
    step["percent_done"] = int{percentDone};
    step["redraw_now"] = redrawNow;
    step["message"] = TextToUtf8(message);
    outcome.Progress.push_back(std::move(step));
  };
}

void AttachWarningRecorder(TGIFImage& image, Outcome& outcome) {
  image.WarningHandler = [&outcome](TObject& sender, TGIFSeverity severity, const char* message) {
    Json warning;
    warning["sender"] = sender.ClassName();
    warning["severity"] = int{severity};
    warning["message"] = TextToUtf8(message);
    outcome.Warnings.push_back(std::move(warning));
  };
}

Json ErrorJson(std::string_view className, std::string_view message) {
  Json error;
  error["class"] = TextToUtf8(className);
  error["message"] = TextToUtf8(message);
  return error;
}

// Runs the load and records its error; answers whether it succeeded. The error classes are the
// ones the driver's error box would name.
template <typename Load>
bool RecordErrors(Outcome& outcome, Load&& load) {
  try {
    load();
    return true;
  } catch (const Exception& e) {
    outcome.Error = ErrorJson(e.ClassName(), e.Message());
  } catch (const std::bad_alloc&) {
    outcome.Error = ErrorJson("EOutOfMemory", "Zu wenig Arbeitsspeicher");
  } catch (const std::exception& e) {
    outcome.Error = ErrorJson("Exception", e.what());
  }
  return false;
}

Json Inspect(const Options& options) {
  const TFileFormat* format = FileFormats().FindExt(PictureFileExtension(options.File));
  Outcome outcome;
  std::unique_ptr<TGraphic> graphic;
  TGIFImage* gif = nullptr;
  std::optional<int64_t> gifStreamPosition;

  bool loaded = false;
  if (format == nullptr) {
    // The picture service itself gives the error of an extension nobody registered.
    loaded = RecordErrors(outcome, [&] { TPicture().LoadFromFile(options.File); });
  } else {
    // Built, then the file opened and read, in the order the picture service follows.
    if (format->GraphicClass == &GIFImageClass) {
      auto image = std::make_unique<TGIFImage>();
      gif = image.get();
      AttachWarningRecorder(*image, outcome);
      graphic = std::move(image);
    } else {
      graphic = format->GraphicClass->Create();
    }
    AttachProgressRecorder(*graphic, outcome);
    loaded = RecordErrors(outcome, [&] {
      TFileStream stream(options.File);
      // The position is taken whether the load returns or raises.
      try {
        graphic->LoadFromStream(stream);
      } catch (...) {
        if (gif != nullptr) gifStreamPosition = stream.Position();
        throw;
      }
      if (gif != nullptr) gifStreamPosition = stream.Position();
    });
  }

  Json json;
  json["file"] = TextToUtf8(options.File);
  json["format"] = format ? Json(format->Extension) : Json(nullptr);
  json["class"] = format ? Json(format->GraphicClass->Name) : Json(nullptr);
  json["loaded"] = loaded;
  json["error"] = std::move(outcome.Error);
  json["width"] = graphic ? graphic->Width() : 0;
  json["height"] = graphic ? graphic->Height() : 0;
  json["warnings"] = std::move(outcome.Warnings);
  json["progress"] = std::move(outcome.Progress);
  // A GIF whose file could not be opened was never read: there is no model to show.
  json["gif"] = gif != nullptr && gifStreamPosition
                    ? DumpGif(*gif, *gifStreamPosition, GifDumpOptions{options.Pixels})
                    : Json(nullptr);
  return json;
}

}  // namespace
}  // namespace qv::inspect

int main(int argc, char** argv) {
  const std::optional<qv::inspect::Options> options = qv::inspect::ParseCommandLine(argc, argv);
  if (!options) {
    std::cerr << qv::inspect::kUsage << '\n';
    return 2;
  }
  const qv::PictureModules units;
  try {
    const qv::inspect::Json json = qv::inspect::Inspect(*options);
    std::cout << json.dump(2) << '\n' << std::flush;
    if (!std::cout) {
      std::cerr << "quorvel-inspect: cannot write the output\n";
      return 1;
    }
    return json.at("loaded").get<bool>() ? 0 : 1;
  } catch (const std::exception& e) {
    // Only the output itself can fail here (no memory for a huge --pixels dump, say).
    std::cerr << "quorvel-inspect: " << e.what() << '\n';
    return 1;
  }
}
