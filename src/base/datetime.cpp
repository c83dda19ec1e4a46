/*
 * Converts between calendar dates, clock times and TDateTime, a double that counts days from the
 * day fixed by kEpochOffset and holds the time of day as its fraction, and reads and writes them
 * as text under the current FormatSettings. Encoding goes through DaysFromCivil and decoding
 * through CivilFromDays, both shifted by that offset. Parsing runs a Scanner over the string:
 * ScanDate and ScanTime each consume their part, and the public Try/StrTo functions require the
 * whole string to be used. Formatting walks a pattern in AppendDateTime, which recurses into the
 * settings' own formats for composite letters. Settings() is read on every call, so changed
 * separators or names apply to the next parse or format.
 */
#include "base/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "base/error.h"
#include "base/formatsettings.h"
#include "base/text.h"

namespace talven {
namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day last: January and February belong to the previous
  // year, so y=1970, m=1, d=1 becomes year 1969 with day-of-year 306, and the result is 0.
  y -= m <= 2;
  // Floor division into 400-year eras of 146097 days; subtracting 399 first rounds negative years
  // down rather than toward zero.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from March 1: (153*mp+2)/5 gives the days before month mp, so mp=10
  // (January) gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil, so z=0 gives year 1970, month 1, day 1. The year-of-era expression
// removes one leap day per 1460 days, adds one back per 36524 and removes one per 146096 before
// dividing by 365.
DateParts CivilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March (0..11), so 10 and 11 are January and February of the following
  // year, hence the +1 on the year below.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Encoded values are days since 1970 minus this offset, so the day named here encodes to 0.
const long long kEpochOffset = DaysFromCivil(1899, 12, 30);  // day 0 of TDateTime

// ---- reading dates and times -------------------------------------------

struct Scanner {
  // The text being read and the index of the next unread character; every reading method skips
  // spaces first and advances pos only on success.
  std::string_view s;
  std::size_t pos = 0;

  void Blanks() {
    while (pos < s.size() && s[pos] == ' ') ++pos;
  }
  bool AtEnd() const { return pos >= s.size(); }
  bool Char(char c) {
    Blanks();
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // Up to four digits (reading stops once the number reaches 1000).
  bool Number(int& n, int& count) {
    // Digits are read while the value is still below 1000, so '12345' yields 1234 and leaves '5';
    // leading zeros do not stop reading, and count is the characters consumed, so '0024' gives 24
    // with count 4.
    Blanks();
    std::size_t i = pos;
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 1000) v = v * 10 + (s[i++] - '0');
    if (i == pos) return false;
    count = static_cast<int>(i - pos);
    pos = i;
    n = v;
    return true;
  }
  bool Word(std::string_view w) {
    // An empty word never matches, so an empty AM or PM setting falls through to the literal
    // English marker.
    if (w.empty()) return false;
    Blanks();
    // Case-insensitive through SameText; pos never exceeds the size, so the subtraction cannot
    // wrap.
    if (s.size() - pos >= w.size() && SameText(s.substr(pos, w.size()), w)) {
      pos += w.size();
      return true;
    }
    return false;
  }
};

enum class DateOrder { MDY, DMY, YMD };

DateOrder OrderOf(std::string_view format) {
  for (char c : format) {
    // Clearing bit 0x20 folds ASCII lowercase to uppercase; the first Y or E, M or D in the short
    // date format decides the order, and a format with none of them reads as month-day-year.
    switch (c & 0xDF) {
      case 'E':
      case 'Y': return DateOrder::YMD;
      case 'M': return DateOrder::MDY;
      case 'D': return DateOrder::DMY;
      default: break;
    }
  }
  return DateOrder::MDY;
}

int CurrentYear() { return DecodeDate(Date()).year; }

bool ScanDate(Scanner& sc, TDateTime& out) {
  const FormatSettings& fs = Settings();
  DateOrder order = OrderOf(fs.shortDateFormat);
  int n1, n2, n3, l1, l2, l3;
  // Two numbers joined by the date separator are required; a third after another separator is
  // optional.
  if (!(sc.Number(n1, l1) && sc.Char(fs.dateSeparator) && sc.Number(n2, l2))) return false;
  int y, m, d;
  if (sc.Char(fs.dateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    int yearLen;
    switch (order) {
      case DateOrder::MDY: y = n3, yearLen = l3, m = n1, d = n2; break;
      case DateOrder::DMY: y = n3, yearLen = l3, m = n2, d = n1; break;
      default: y = n1, yearLen = l1, m = n2, d = n3; break;
    }
    // A year of one or two characters is placed in the window: with window 50 and current year
    // 2030 the base is 1980, so '85' becomes 1985 and '20' becomes 1920, then 2020 because it
    // falls below the base. A window of 0 keeps the current century.
    if (yearLen <= 2) {
      int centuryBase = CurrentYear() - fs.twoDigitYearCenturyWindow;
      y += centuryBase / 100 * 100;
      if (fs.twoDigitYearCenturyWindow > 0 && y < centuryBase) y += 100;
    }
  } else {
    // With only two numbers the year is the current one; day-month order follows the format, and
    // year-first formats read month then day.
    y = CurrentYear();
    if (order == DateOrder::DMY) d = n1, m = n2;
    else m = n1, d = n2;
  }
  // One trailing date separator is accepted and skipped, as are blanks before a time that follows.
  sc.Char(fs.dateSeparator);
  sc.Blanks();
  auto date = TryEncodeDate(y, m, d);
  if (!date) return false;
  out = *date;
  return true;
}

bool ScanTime(Scanner& sc, TDateTime& out) {
  const FormatSettings& fs = Settings();
  int baseHour = -1;
  // The AM/PM marker may precede the hour, in the settings' words or the literal English ones; it
  // may also follow the time, checked below.
  if (sc.Word(fs.timeAMString) || sc.Word("AM")) baseHour = 0;
  else if (sc.Word(fs.timePMString) || sc.Word("PM")) baseHour = 12;
  if (baseHour >= 0) sc.Blanks();
  int hour, min = 0, sec = 0, msec = 0, count;
  if (!sc.Number(hour, count)) return false;
  if (sc.Char(fs.timeSeparator)) {
    if (!sc.Number(min, count)) return false;
    if (sc.Char(fs.timeSeparator)) {
      if (!sc.Number(sec, count)) return false;
      if (sc.Char(fs.decimalSeparator) && !sc.Number(msec, count)) return false;
    }
  }
  if (baseHour < 0) {
    if (sc.Word(fs.timeAMString) || sc.Word("AM")) baseHour = 0;
    else if (sc.Word(fs.timePMString) || sc.Word("PM")) baseHour = 12;
  }
  // With a marker the hour must be 1..12: 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13.
  if (baseHour >= 0) {
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += baseHour;
  }
  sc.Blanks();
  // Range checks happen in TryEncodeTime, so '25:00' scans but fails here.
  auto t = TryEncodeTime(hour, min, sec, msec);
  if (!t) return false;
  out = *t;
  return true;
}

[[noreturn]] void Fail(const char* what, std::string_view s) {
  throw ConvertError("'" + std::string(s) + "' is not a valid " + what);
}

// ---- formatting ---------------------------------------------------------

std::string Pad2(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

std::string PadN(int v, std::size_t n) {
  std::string s = std::to_string(v);
  return s.size() < n ? std::string(n - s.size(), '0') + s : s;
}

bool StartsWithNoCase(std::string_view s, std::size_t i, std::string_view w) {
  return s.size() - i >= w.size() && SameText(s.substr(i, w.size()), w);
}

// Whether an am/pm marker follows before the next hour letter (outside
// quotes): then the hour before it is on the 12-hour clock.
bool Uses12HourClock(std::string_view f, std::size_t i) {
  // Multi-byte characters are stepped over whole so their trailing bytes are never taken for
  // letters or quotes. An unquoted 'a' that does not start a marker ends the search with false.
  bool quoted = false;
  for (; i < f.size(); ++i) {
    char c = f[i];
    if (const std::size_t n = CharLength(f, i); n > 1) {
      i += n - 1;
      continue;
    }
    if (c == '\'' || c == '"') quoted = !quoted;
    else if (!quoted && (c == 'a' || c == 'A'))
      return StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm");
    else if (!quoted && (c == 'h' || c == 'H')) return false;
  }
  return false;
}

void AppendDateTime(std::string& out, std::string_view f, TDateTime dt, int depth) {
  // The letters c, ddddd, dddddd, t and tt expand the settings' own formats recursively; stopping
  // below depth 3 keeps a format that refers to itself from recursing without end.
  if (depth > 2) return;
  const FormatSettings& fs = Settings();
  const DateParts date = DecodeDate(dt);
  const TimeParts time = DecodeTime(dt);
  // The last letter seen decides whether 'm' means minutes: in 'h:mm' the colon leaves it at 'H',
  // so minutes print, while in 'hh dd mm' the 'd' intervenes and the month prints.
  char lastToken = ' ';
  std::size_t i = 0;
  // Length of the run of the same letter starting at i, case-insensitive; each case advances i by
  // it.
  auto count = [&](char letter) {
    std::size_t n = 1;
    while (i + n < f.size() && (f[i + n] | 0x20) == letter) ++n;
    return n;
  };
  while (i < f.size()) {
    char c = f[i];
    if (const std::size_t n = CharLength(f, i); n > 1) {
      out.append(f.substr(i, n));
      i += n;
      continue;
    }
    char token = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (token >= 'A' && token <= 'Z') {
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    switch (token) {
      case 'Y': {
        std::size_t n = count('y');
        // One or two letters give the year modulo 100 in two digits; three or more give at least
        // four digits.
        out += n <= 2 ? Pad2(date.year % 100) : PadN(date.year, 4);
        i += n;
        break;
      }
      case 'M': {
        // Three letters take the short month name and four or more the long one, both indexed from
        // month 1.
        std::size_t n = count('m');
        if (n == 1) out += std::to_string(date.month);
        else if (n == 2) out += Pad2(date.month);
        else if (n == 3) out += fs.shortMonthNames[date.month - 1];
        else out += fs.longMonthNames[date.month - 1];
        i += n;
        break;
      }
      case 'D': {
        // One or two letters print the day number, three or four the day name indexed by
        // DayOfWeek, five the short date format and six or more the long one.
        std::size_t n = count('d');
        if (n == 1) out += std::to_string(date.day);
        else if (n == 2) out += Pad2(date.day);
        else if (n == 3) out += fs.shortDayNames[DayOfWeek(dt) - 1];
        else if (n == 4) out += fs.longDayNames[DayOfWeek(dt) - 1];
        else if (n == 5) AppendDateTime(out, fs.shortDateFormat, dt, depth + 1);
        else AppendDateTime(out, fs.longDateFormat, dt, depth + 1);
        i += n;
        break;
      }
      case 'H': {
        std::size_t n = count('h');
        int h = time.hour;
        // A marker later in the format switches to the 12-hour clock: hours 0 and 12 print as 12,
        // 13 as 1.
        if (Uses12HourClock(f, i + n)) {
          h %= 12;
          if (h == 0) h = 12;
        }
        out += n <= 1 ? std::to_string(h) : Pad2(h);
        i += n;
        break;
      }
      case 'N': {
        // c may be 'm' (after an hour) or 'n', so the run is counted on its own letter.
        std::size_t n = count(c | 0x20);
        n = std::min<std::size_t>(n, 2);  // "mmm" after h stays minutes
        out += n <= 1 ? std::to_string(time.minute) : Pad2(time.minute);
        i += n;
        break;
      }
      case 'S': {
        std::size_t n = std::min<std::size_t>(count('s'), 2);
        out += n <= 1 ? std::to_string(time.second) : Pad2(time.second);
        i += n;
        break;
      }
      case 'Z': {
        std::size_t n = std::min<std::size_t>(count('z'), 3);
        out += n <= 1 ? std::to_string(time.msec) : PadN(time.msec, 3);
        i += n;
        break;
      }
      case 'T': {
        // 't' takes the short time format and 'tt' or more the long one.
        std::size_t n = std::min<std::size_t>(count('t'), 2);
        AppendDateTime(out, n <= 1 ? fs.shortTimeFormat : fs.longTimeFormat, dt, depth + 1);
        i += n;
        break;
      }
      case 'C': {
        AppendDateTime(out, fs.shortDateFormat, dt, depth + 1);
        // The time part is added only when the value is not exactly midnight.
        if (time.hour != 0 || time.minute != 0 || time.second != 0 || time.msec != 0) {
          out += ' ';
          AppendDateTime(out, fs.longTimeFormat, dt, depth + 1);
        }
        ++i;
        break;
      }
      case 'A': {
        bool pm = time.hour >= 12;
        // 'am/pm' and 'a/p' copy the chosen half from the format itself, keeping its letter case,
        // so 'AM/PM' gives 'PM' after noon; 'ampm' takes the settings' strings, and a lone 'a' is
        // copied as it stands.
        if (StartsWithNoCase(f, i, "am/pm")) {
          out.append(f.substr(pm ? i + 3 : i, 2));
          i += 5;
        } else if (StartsWithNoCase(f, i, "a/p")) {
          out += f[pm ? i + 2 : i];
          i += 3;
        } else if (StartsWithNoCase(f, i, "ampm")) {
          out += pm ? fs.timePMString : fs.timeAMString;
          i += 4;
        } else {
          out += c;
          ++i;
        }
        break;
      }
      case '/':
        out += fs.dateSeparator;
        ++i;
        break;
      case ':':
        out += fs.timeSeparator;
        ++i;
        break;
      case '\'':
      case '"': {
        // Quoted text is copied without its quotes; an unclosed quote runs to the end of the
        // format, and i lands past it, ending the loop.
        std::size_t close = f.find(c, i + 1);
        if (close == std::string_view::npos) close = f.size();
        out.append(f.substr(i + 1, close - i - 1));
        i = close + 1;
        break;
      }
      default:
        out += c;
        ++i;
        break;
    }
  }
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month out of range gives 0 days, so TryEncodeDate rejects every day of it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
  // Years outside 1..9999 are refused, the same range DecodeDate accepts.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return std::nullopt;
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                             kEpochOffset);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || msec < 0 || msec >= 1000)
    return std::nullopt;
  // The time is the fraction of a day: 12:00 gives 0.5.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
}

TDateTime EncodeDate(int year, int month, int day) {
  if (auto d = TryEncodeDate(year, month, day)) return *d;
  throw ConvertError("Invalid argument to date encode");
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (auto t = TryEncodeTime(hour, minute, second, msec)) return *t;
  throw ConvertError("Invalid argument to time encode");
}

DateParts DecodeDate(TDateTime dt) {
  if (!std::isfinite(dt)) return {};
  // Truncation toward zero takes the day part, so -1.25 is day -1.
  double day = std::trunc(dt);
  if (day < -693593.0 || day > 2958465.0) return {};  // outside years 1..9999
  return CivilFromDays(static_cast<long long>(day) + kEpochOffset);
}

TimeParts DecodeTime(TDateTime dt) {
  if (!std::isfinite(dt)) return {};
  // The time is the absolute fraction, so -1.25 decodes to 06:00 just as 1.25 does; rounding to
  // the millisecond can reach a whole day, which is clamped to the last millisecond rather than
  // giving hour 24.
  long long ms = std::llround(std::fabs(dt - std::trunc(dt)) * kMSecsPerDay);
  if (ms >= static_cast<long long>(kMSecsPerDay)) ms = static_cast<long long>(kMSecsPerDay) - 1;
  TimeParts t;
  t.msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  t.second = static_cast<int>(ms % 60);
  ms /= 60;
  t.minute = static_cast<int>(ms % 60);
  t.hour = static_cast<int>(ms / 60);
  return t;
}

int DayOfWeek(TDateTime dt) {
  // 30 December 1899 was a Saturday.
  long long day = static_cast<long long>(std::trunc(dt));
  // Day 0 is a Saturday, so day+6 maps it to 6; the second modulo keeps negative days in 0..6 (day
  // -1 gives 5, a Friday). The result is 1..7 with Sunday as 1.
  long long w = ((day + 6) % 7 + 7) % 7;  // 0 = Sunday
  return static_cast<int>(w) + 1;
}

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Milliseconds come from the clock directly, as std::tm has no field for them.
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, ms);
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  TDateTime n = Now();
  return n - std::trunc(n);
}

std::optional<TDateTime> TryStrToDate(std::string_view s) {
  Scanner sc{s};
  TDateTime d;
  // The whole string must be consumed; any trailing text makes the result empty.
  if (!ScanDate(sc, d) || !sc.AtEnd()) return std::nullopt;
  return d;
}

std::optional<TDateTime> TryStrToTime(std::string_view s) {
  Scanner sc{s};
  TDateTime t;
  if (!ScanTime(sc, t) || !sc.AtEnd()) return std::nullopt;
  return t;
}

std::optional<TDateTime> TryStrToDateTime(std::string_view s) {
  Scanner sc{s};
  TDateTime date, time = 0;
  if (ScanDate(sc, date) && (sc.AtEnd() || (ScanTime(sc, time) && sc.AtEnd())))
    return date >= 0 ? date + time : date - time;
  // Text that is not a date, with or without a time, is tried as a time alone, giving a value on
  // day 0.
  return TryStrToTime(s);
}

TDateTime StrToDate(std::string_view s) {
  if (auto d = TryStrToDate(s)) return *d;
  Fail("date", s);
}

TDateTime StrToTime(std::string_view s) {
  if (auto t = TryStrToTime(s)) return *t;
  Fail("time", s);
}

TDateTime StrToDateTime(std::string_view s) {
  if (auto d = TryStrToDateTime(s)) return *d;
  Fail("date and time", s);
}

std::string FormatDateTime(std::string_view format, TDateTime dt) {
  std::string out;
  // An empty format prints as 'c': the short date, plus the long time unless it is midnight.
  AppendDateTime(out, format.empty() ? std::string_view("c") : format, dt, 0);
  return out;
}

// 'ddddd' and 'tt' expand the short date and long time formats of the current settings.
std::string DateToStr(TDateTime dt) { return FormatDateTime("ddddd", dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime("tt", dt); }
std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }

}  // namespace talven
