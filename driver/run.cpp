#include "driver/run.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "driver/paths.h"
#include "driver/report.h"
#include "picture/errors.h"
#include "picture/image.h"
#include "platform/process.h"
#include "platform/text_file.h"

namespace qv {
namespace {

// Steps 1 to 6; an error writing the report or the marker escapes.
void RunSteps(TRunEnvironment& env) {
  int success = 0;
  const TCommandLine& commandLine = env.CommandLine;
  const std::string reportPath = commandLine.ParamStr(2).empty()
                                     ? DefaultReportPath(commandLine.ParamStr(0))
                                     : commandLine.ParamStr(2);
  const std::string markerPath = MarkerPath(reportPath);

  // The load: every error is caught and only changes what is written.
  std::string picturePath;
  std::unique_ptr<TImage> image;
  try {
    picturePath = commandLine.ParamStr(1);
    image = std::make_unique<TImage>();
    image->SetWidth(0);
    image->SetHeight(0);
    image->SetAutoSize(true);
    image->Picture().LoadFromFile(picturePath);
  } catch (const EInvalidGraphic&) {
    if (image) image->Picture().Clear();
  } catch (...) {
    // Only an error after a picture was installed means the holder is in doubt: no report then.
    if (image && image->Picture().Graphic() != nullptr) picturePath.clear();
  }

  TTextFileWriter writer;
  std::exception_ptr reportError;
  try {
    if (!picturePath.empty()) {
      writer.Open(reportPath);
      const int width = image ? image->Width() : 0;
      const int height = image ? image->Height() : 0;
      if (width != 0 && height != 0) {
        writer.WriteLine(SizeLine(width, height));
        success = 1;
      } else {
        writer.WriteLine("");
        writer.WriteLine(kFailureLine);
      }
      // Two readings of the clock: the date from the first, the time from the second.
      const std::string date = FormatShortDate(env.Settings, env.Clock.Now());
      const std::string time = FormatLongTime(env.Settings, env.Clock.Now());
      for (const std::string& line : ReportTailLines(date, time, picturePath)) {
        writer.WriteLine(line);
      }
      writer.Close();
    }
  } catch (...) {
    reportError = std::current_exception();
  }

  // The final step always runs; an error of the marker replaces the report's.
  if (success == 0 && env.Beep) env.Beep();
  image.reset();
  bool markerCreated = false;
  try {
    writer.Open(markerPath);
    markerCreated = true;
    writer.WriteLine("");
    writer.Close();
  } catch (...) {
    // A marker that was created but not written whole would tell the caller the run is complete.
    if (markerCreated) RemoveFile(markerPath);
    throw;
  }
  if (reportError) std::rethrow_exception(reportError);
}

}  // namespace

std::string ErrorBoxText(std::string_view className, std::string_view moduleName,
                         uint32_t codePosition, std::string_view message) {
  char position[16];
  std::snprintf(position, sizeof position, "%08X", static_cast<unsigned>(codePosition));
  std::string text = "Exception " + std::string(className) + " in Modul " +
                     std::string(moduleName) + " bei " + position + ".\n" + std::string(message);
  if (!message.empty() && message.back() != '.') text += '.';
  return text;
}

int RunQuorvel(TRunEnvironment& environment) {
  const std::string_view module = FileNameOf(environment.CommandLine.ParamStr(0));
  std::string text;
  try {
    RunSteps(environment);
    return 0;
  } catch (const EInOutError& e) {
    text = ErrorBoxText(e.ClassName(), module, e.CodeOffset(), e.Message());
  } catch (const Exception& e) {
    text = ErrorBoxText(e.ClassName(), module, 0, e.Message());
  } catch (const std::bad_alloc&) {
    text = ErrorBoxText("EOutOfMemory", module, 0, "Zu wenig Arbeitsspeicher");
  } catch (const std::exception& e) {
    text = ErrorBoxText("Exception", module, 0, e.what());
  }
  if (environment.ErrorBox) environment.ErrorBox(kErrorBoxTitle, text);
  return 1;
}

}  // namespace qv
