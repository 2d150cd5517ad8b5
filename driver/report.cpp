#include "driver/report.h"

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

}  // namespace qv
