#include "driver/run.h"

#include <cstdio>
#include <exception>

#include "driver/paths.h"
#include "driver/report.h"
#include "picture/measure.h"
#include "platform/text_file.h"

namespace qv {
namespace {

// Report and marker paths, the load, the report, the beep, the marker; an error writing the report
// or the marker escapes.
void MeasureAndReport(TRunEnvironment& env) {
  const TCommandLine& commandLine = env.CommandLine;
  const std::string reportPath = commandLine.ParamStr(2).empty()
                                     ? DefaultReportPath(commandLine.ParamStr(0))
                                     : commandLine.ParamStr(2);
  const std::string markerPath = MarkerPath(reportPath);

  // The load: every error is caught and only changes what is written.
  TMeasurement measured = MeasurePicture(commandLine.ParamStr(1));
  const std::string picturePath = measured.HolderInDoubt ? "" : commandLine.ParamStr(1);

  TTextFileWriter writer;
  bool sizeLineWritten = false;
  std::exception_ptr reportError;
  try {
    if (!picturePath.empty()) {
      WriteReport(writer, reportPath, measured.Width, measured.Height, picturePath, env.Clock,
                  env.Settings, sizeLineWritten);
    }
  } catch (...) {
    reportError = std::current_exception();
  }

  // The final step always runs; an error of the marker replaces the report's.
  if (!sizeLineWritten && env.Beep) env.Beep();
  measured.Holder.reset();
  bool markerCreated = false;
  try {
    writer.Open(markerPath);
    markerCreated = true;
    writer.WriteLine("");
    writer.Close();
  } catch (...) {
    // A marker that was created but not written whole would tell the caller the run is complete.
    if (markerCreated) writer.Discard();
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
    MeasureAndReport(environment);
    return 0;
  } catch (const std::exception&) {
    const TErrorText error = DescribeError(std::current_exception());
    text = ErrorBoxText(error.ClassName, module, error.CodePosition, error.Message);
  }
  if (environment.ErrorBox) environment.ErrorBox(kErrorBoxTitle, text);
  return 1;
}

}  // namespace qv
