/*
 * Turns a measurement into the German text report, and a caught exception into the texts the error
 * box shows. WriteReport takes the writer through open, lines and close, and fetches its closing
 * lines from ReportTailLines. File errors pass through it to the caller, which can hand them to
 * DescribeError.
 */
#include "driver/report.h"

#include <new>

#include "picture/errors.h"

namespace qv {

std::string SizeLine(int width, int height) {
  return " width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
}

std::vector<std::string> ReportTailLines(std::string_view date, std::string_view time,
                                         std::string_view picturePath) {
  std::vector<std::string> lines;
  lines.push_back("Diese Datei wurde am " + std::string(date) + " um " + std::string(time) +
                  " mit \"Quorvel\" erstellt.");
  lines.push_back("Es wurde die Datei \"" + std::string(picturePath) + "\" analysiert.");
  lines.emplace_back();
  lines.emplace_back("\"Quorvel\" ist ein Produkt von Varnholt.");
  lines.push_back(std::string("URL:    ") + kMakerWebAddress);
  lines.push_back(std::string("e-Mail: ") + kMakerMailAddress);
  return lines;
}

void WriteReport(TTextFileWriter& writer, const std::string& reportPath, int width, int height,
                 const std::string& picturePath, TClock& clock, const TRegionalSettings& settings,
                 bool& sizeLineWritten) {
  writer.Open(reportPath);
  if (width != 0 && height != 0) {
    writer.WriteLine(SizeLine(width, height));
    // Set only once the write has returned: if WriteLine throws, the flag stays false and the
    // caller still beeps.
    sizeLineWritten = true;
  } else {
    writer.WriteLine("");
    writer.WriteLine(kFailureLine);
  }
  // Two readings of the clock: the date from the first, the time from the second.
  const std::string date = FormatShortDate(settings, clock.Now());
  const std::string time = FormatLongTime(settings, clock.Now());
  for (const std::string& line : ReportTailLines(date, time, picturePath)) writer.WriteLine(line);
  writer.Close();
}

TErrorText DescribeError(std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined behaviour, so no error gives empty texts.
  if (!error) return {};
  // The first matching handler wins, so the order matters: bad_alloc derives from std::exception
  // and would lose its own name and message below it, and only the EInOutError handler passes on a
  // code offset.
  try {
    std::rethrow_exception(error);
  } catch (const EInOutError& e) {
    return {e.ClassName(), e.Message(), e.CodeOffset()};
  } catch (const Exception& e) {
    return {e.ClassName(), e.Message(), 0};
  } catch (const std::bad_alloc&) {
    return {"EOutOfMemory", "Zu wenig Arbeitsspeicher", 0};
  } catch (const std::exception& e) {
    return {"Exception", e.what(), 0};
  } catch (...) {
    return {"Exception", "", 0};
  }
}

}  // namespace qv
