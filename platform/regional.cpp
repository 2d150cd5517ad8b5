#include "platform/regional.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/ascii.h"

namespace qv {
namespace {

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// Copies the quoted text that starts at p[start] (a quotation mark or an apostrophe) and answers
// where the pattern goes on; an unclosed quotation runs to the end.
size_t AppendQuoted(std::string& out, const std::string& p, size_t start) {
  const size_t end = p.find(p[start], start + 1);
  const size_t stop = end == std::string::npos ? p.size() : end;
  out.append(p, start + 1, stop - start - 1);
  return stop == p.size() ? stop : stop + 1;
}

// One run of a date pattern's field letter: "d" to "dddd", "m" to "mmmm", "y" to "yyyy".
std::string DateField(const TRegionalSettings& settings, const TDateTime& t, char field,
                      size_t run) {
  const int month = (t.Month >= 1 && t.Month <= 12) ? t.Month : 1;
  const auto monthIndex = static_cast<size_t>(month - 1);
  const auto weekday =
      static_cast<size_t>((t.DayOfWeek >= 0 && t.DayOfWeek <= 6) ? t.DayOfWeek : 0);
  if (field == 'y') {
    if (run <= 2) return TwoDigits(((t.Year % 100) + 100) % 100);
    char year[16];
    std::snprintf(year, sizeof year, "%04d", t.Year);
    return year;
  }
  const int number = field == 'd' ? t.Day : month;
  if (run == 1) return std::to_string(number);
  if (run == 2) return TwoDigits(number);
  if (field == 'd') {
    return run == 3 ? settings.ShortDayNames[weekday] : settings.LongDayNames[weekday];
  }
  return run == 3 ? settings.ShortMonthNames[monthIndex] : settings.LongMonthNames[monthIndex];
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

// The date pattern letters of the strftime conversions that have one, padded and unpadded
// ("%-d" is unpadded).
struct TDateConversion {
  char Conversion;
  const char* Padded;
  const char* Unpadded;
};
constexpr TDateConversion kDateConversions[] = {
    {'d', "dd", "d"},      {'e', "d", "d"},       {'m', "mm", "m"},    {'y', "yy", "yy"},
    {'Y', "yyyy", "yyyy"}, {'b', "mmm", "mmm"},   {'h', "mmm", "mmm"}, {'B', "mmmm", "mmmm"},
    {'a', "ddd", "ddd"},   {'A', "dddd", "dddd"},
};

bool IsDateSeparatorCandidate(char c) {
  return !IsAsciiLetter(c) && static_cast<unsigned char>(c) < 128 && c != '"' && c != '\'' &&
         !(c >= '0' && c <= '9');
}

// Skips the GNU flags and the E/O modifiers of the conversion whose '%' is at format[i]; answers
// the index of the conversion letter (format.size() when the format ends first).
size_t SkipDateFlags(std::string_view format, size_t i, bool& noPad) {
  size_t j = i + 1;
  noPad = false;
  while (j < format.size() &&
         std::string_view("-_0^#EO").find(format[j]) != std::string_view::npos) {
    noPad = noPad || format[j] == '-';
    ++j;
  }
  return j;
}

// The date half: strftime conversions become pattern letters; the first punctuation mark is the
// date separator and stands as "/" in the pattern.
void ReadDateFormat(std::string_view dateFormat, TRegionalSettings& s) {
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
      const bool punctuation = IsDateSeparatorCandidate(c);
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
    bool noPad = false;
    const size_t j = SkipDateFlags(dateFormat, i, noPad);
    if (j >= dateFormat.size()) break;
    i = j;
    const char conversion = dateFormat[j];
    std::string piece;
    if (conversion == 'D') {
      if (!haveSeparator) {
        s.DateSeparator = "/";
        haveSeparator = true;
      }
      piece = s.DateSeparator == "/" ? "mm/dd/yy" : "mm\"/\"dd\"/\"yy";
    } else if (conversion == 'F') {
      piece = s.DateSeparator == "-" ? "yyyy/mm/dd" : "yyyy\"-\"mm\"-\"dd";
    } else if (conversion == '%') {
      literal += '%';
      continue;
    } else if (conversion == 'n' || conversion == 't') {
      literal += ' ';
      continue;
    } else {
      const auto* entry = std::find_if(
          std::begin(kDateConversions), std::end(kDateConversions),
          [conversion](const TDateConversion& d) { return d.Conversion == conversion; });
      if (entry == std::end(kDateConversions)) continue;  // not expressible in a date pattern
      piece = noPad ? entry->Unpadded : entry->Padded;
    }
    flushLiteral();
    pattern += piece;
  }
  flushLiteral();
  if (!pattern.empty()) s.ShortDateFormat = pattern;
}

// The time half: only the hour's padding, the 12-hour clock, the marker's place and the
// separator matter.
void ReadTimeFormat(std::string_view timeFormat, TRegionalSettings& s) {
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
        plain = plain && !IsAsciiLetter(b) && static_cast<unsigned char>(b) < 128 && b != ' ';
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
  std::string out;
  size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '"' || c == '\'') {
      i = AppendQuoted(out, p, i);
    } else if (c == '/') {
      out += settings.DateSeparator;
      ++i;
    } else if (const char field = AsciiLower(c); field == 'd' || field == 'm' || field == 'y') {
      size_t run = 1;
      while (i + run < p.size() && AsciiLower(p[i + run]) == field) ++run;
      i += run;
      out += DateField(settings, t, field, run);
    } else {
      out += c;
      ++i;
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
  ReadDateFormat(dateFormat, s);
  ReadTimeFormat(timeFormat, s);
  s.TimeAMString = std::string(am);
  s.TimePMString = std::string(pm);
  return s;
}

}  // namespace qv
