#include "platform/regional.h"

#include <cstdio>

namespace qv {
namespace {

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Literal text of a date pattern: quoted unless it is a plain punctuation run.
void AppendLiteral(std::string& pattern, std::string_view literal) {
  if (literal.empty()) return;
  const char quote = literal.find('"') == std::string_view::npos ? '"' : '\'';
  pattern += quote;
  for (const char c : literal) {
    if (c != quote) pattern += c;
  }
  pattern += quote;
}

}  // namespace

TRegionalSettings TRegionalSettings::German() {
  TRegionalSettings s;
  s.ShortDateFormat = "dd/mm/yyyy";
  s.DateSeparator = ".";
  s.HourLeadingZero = true;
  s.TimeSeparator = ":";
  s.TimeAMString = "";
  s.TimePMString = "";
  s.ShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                       "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  s.LongMonthNames = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                      "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  s.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  s.LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                    "Donnerstag", "Freitag", "Samstag"};
  return s;
}

std::string FormatShortDate(const TRegionalSettings& settings, const TDateTime& t) {
  const std::string& p = settings.ShortDateFormat;
  const int month = (t.Month >= 1 && t.Month <= 12) ? t.Month : 1;
  const int weekday = (t.DayOfWeek >= 0 && t.DayOfWeek <= 6) ? t.DayOfWeek : 0;
  std::string out;
  size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '"' || c == '\'') {
      const size_t end = p.find(c, i + 1);
      const size_t stop = end == std::string::npos ? p.size() : end;
      out.append(p, i + 1, stop - i - 1);
      i = stop == p.size() ? stop : stop + 1;
      continue;
    }
    if (c == '/') {
      out += settings.DateSeparator;
      ++i;
      continue;
    }
    const char k = Lower(c);
    if (k != 'd' && k != 'm' && k != 'y') {
      out += c;
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < p.size() && Lower(p[i + run]) == k) ++run;
    i += run;
    if (k == 'd') {
      if (run == 1) out += std::to_string(t.Day);
      if (run == 2) out += TwoDigits(t.Day);
      if (run == 3) out += settings.ShortDayNames[static_cast<size_t>(weekday)];
      if (run >= 4) out += settings.LongDayNames[static_cast<size_t>(weekday)];
    } else if (k == 'm') {
      if (run == 1) out += std::to_string(month);
      if (run == 2) out += TwoDigits(month);
      if (run == 3) out += settings.ShortMonthNames[static_cast<size_t>(month - 1)];
      if (run >= 4) out += settings.LongMonthNames[static_cast<size_t>(month - 1)];
    } else {
      if (run <= 2) {
        out += TwoDigits(((t.Year % 100) + 100) % 100);
      } else {
        char year[16];
        std::snprintf(year, sizeof year, "%04d", t.Year);
        out += year;
      }
    }
  }
  return out;
}

std::string FormatLongTime(const TRegionalSettings& settings, const TDateTime& t) {
  int hour = t.Hour;
  if (settings.TwelveHour) {
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::string text = settings.HourLeadingZero ? TwoDigits(hour) : std::to_string(hour);
  text +=
      settings.TimeSeparator + TwoDigits(t.Minute) + settings.TimeSeparator + TwoDigits(t.Second);
  if (!settings.TwelveHour) return text;
  const std::string& marker = t.Hour < 12 ? settings.TimeAMString : settings.TimePMString;
  return settings.AmPmFirst ? marker + " " + text : text + " " + marker;
}

TRegionalSettings SettingsFromLocaleFormats(std::string_view dateFormat,
                                            std::string_view timeFormat, std::string_view am,
                                            std::string_view pm) {
  TRegionalSettings s;

  // Date: strftime conversions become pattern letters; the first punctuation mark is the date
  // separator and stands as "/" in the pattern.
  std::string pattern;
  std::string literal;
  bool haveSeparator = false;
  auto flushLiteral = [&] {
    AppendLiteral(pattern, literal);
    literal.clear();
  };
  for (size_t i = 0; i < dateFormat.size(); ++i) {
    const char c = dateFormat[i];
    if (c != '%') {
      const bool punctuation = !IsLetter(c) && static_cast<unsigned char>(c) < 128 && c != '"' &&
                               c != '\'' && !(c >= '0' && c <= '9');
      if (punctuation && !haveSeparator) {
        s.DateSeparator = std::string(1, c);
        haveSeparator = true;
      }
      if (punctuation && s.DateSeparator[0] == c) {
        flushLiteral();
        pattern += '/';
      } else {
        literal += c;
      }
      continue;
    }
    // Skip the GNU flags and the E/O modifiers.
    size_t j = i + 1;
    bool noPad = false;
    while (j < dateFormat.size() &&
           (dateFormat[j] == '-' || dateFormat[j] == '_' || dateFormat[j] == '0' ||
            dateFormat[j] == '^' || dateFormat[j] == '#' || dateFormat[j] == 'E' ||
            dateFormat[j] == 'O')) {
      noPad = noPad || dateFormat[j] == '-';
      ++j;
    }
    if (j >= dateFormat.size()) break;
    i = j;
    std::string piece;
    switch (dateFormat[j]) {
      case 'd':
        piece = noPad ? "d" : "dd";
        break;
      case 'e':
        piece = "d";
        break;
      case 'm':
        piece = noPad ? "m" : "mm";
        break;
      case 'y':
        piece = "yy";
        break;
      case 'Y':
        piece = "yyyy";
        break;
      case 'b':
      case 'h':
        piece = "mmm";
        break;
      case 'B':
        piece = "mmmm";
        break;
      case 'a':
        piece = "ddd";
        break;
      case 'A':
        piece = "dddd";
        break;
      case 'D':
        if (!haveSeparator) {
          s.DateSeparator = "/";
          haveSeparator = true;
        }
        piece = s.DateSeparator == "/" ? "mm/dd/yy" : "mm\"/\"dd\"/\"yy";
        break;
      case 'F':
        piece = s.DateSeparator == "-" ? "yyyy/mm/dd" : "yyyy\"-\"mm\"-\"dd";
        break;
      case '%':
        literal += '%';
        continue;
      case 'n':
      case 't':
        literal += ' ';
        continue;
      default:
        continue;  // conversions a date pattern cannot express are left out
    }
    flushLiteral();
    pattern += piece;
  }
  flushLiteral();
  if (!pattern.empty()) s.ShortDateFormat = pattern;

  // Time: only the hour's padding, the 12-hour clock, the marker's place and the separator matter.
  std::string tf(timeFormat);
  for (size_t at; (at = tf.find("%r")) != std::string::npos;) tf.replace(at, 2, "%I:%M:%S %p");
  for (size_t at; (at = tf.find("%T")) != std::string::npos;) tf.replace(at, 2, "%H:%M:%S");
  for (size_t at; (at = tf.find("%R")) != std::string::npos;) tf.replace(at, 2, "%H:%M");
  bool seenHour = false;
  bool seenMarker = false;
  for (size_t i = 0; i + 1 < tf.size(); ++i) {
    if (tf[i] != '%') continue;
    size_t j = i + 1;
    bool noPad = false;
    while (j < tf.size() && (tf[j] == '-' || tf[j] == '_' || tf[j] == 'E' || tf[j] == 'O')) {
      noPad = noPad || tf[j] == '-' || tf[j] == '_';
      ++j;
    }
    if (j >= tf.size()) break;
    const char conv = tf[j];
    if (!seenHour && (conv == 'H' || conv == 'I' || conv == 'k' || conv == 'l')) {
      seenHour = true;
      s.HourLeadingZero = !noPad && (conv == 'H' || conv == 'I');
      s.TwelveHour = conv == 'I' || conv == 'l';
      s.AmPmFirst = seenMarker;
      // The separator is the text up to the minutes when it is plain punctuation; words such as
      // an hour unit do not fit the hour:minutes:seconds form and leave ":".
      const size_t next = tf.find('%', j + 1);
      const std::string between = tf.substr(j + 1, next == std::string::npos ? 0 : next - j - 1);
      bool plain = !between.empty();
      for (const char b : between) {
        plain = plain && !IsLetter(b) && static_cast<unsigned char>(b) < 128 && b != ' ';
      }
      if (plain) s.TimeSeparator = between;
    }
    if (conv == 'p' || conv == 'P') {
      seenMarker = true;
      if (!seenHour) s.AmPmFirst = true;
      s.TwelveHour = s.TwelveHour || !seenHour;
    }
    i = j;
  }
  s.TimeAMString = std::string(am);
  s.TimePMString = std::string(pm);
  return s;
}

}  // namespace qv
