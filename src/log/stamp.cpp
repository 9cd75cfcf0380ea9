#include <array>
#include <string>

#include "log/log.h"
#include "base/bytes.h"

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string_view MonthName(int month) {
  if (month < 1 || month > 12) return "???";
  return kMonths[static_cast<std::size_t>(month - 1)];
}

// The clock's time rounded to the nearest second. The carry stops at the
// hours: in the last half second of a day the time reads 24:00:00 while the
// date is still that day's.
Bytes RoundedTime(const HostClock& now) {
  int hours = now.hour, minutes = now.minute, seconds = now.second;
  if (now.hundredths >= 50) ++seconds;
  if (seconds >= 60) {
    seconds -= 60;
    ++minutes;
  }
  if (minutes >= 60) {
    minutes -= 60;
    ++hours;
  }
  Bytes time = TwoDigits(hours);
  time += ':';
  time += TwoDigits(minutes);
  time += ':';
  time += TwoDigits(seconds);
  return time;
}

}  // namespace

Bytes TwoDigits(int value) {
  const std::string padded = "00" + std::to_string(value);
  return padded.substr(padded.size() - 2);
}

Bytes MakeStamp(const HostClock& now) {
  Bytes stamp = TwoDigits(now.day);
  stamp += ' ';
  stamp += MonthName(now.month);
  stamp += ' ';
  stamp += std::to_string(now.year % 100);
  stamp += "  ";
  stamp += RoundedTime(now);
  stamp += '\0';
  return stamp;
}

// Both layouts take everything from the one clock reading they are given, so
// a line written across midnight cannot pair one day's date with the next
// day's time. Standard puts a blank, not the stamp's NUL, after the time: a
// NUL inside the BBS's shared text log breaks it for every other reader.
Bytes LogLine(LogStyle style, const HostClock& now, std::string_view message) {
  Bytes line = "+ ";
  if (style == LogStyle::Fd) {
    Bytes time = RoundedTime(now);
    if (time.front() == '0') time.front() = ' ';
    line += time;
    line += "  Purvek:  ";
  } else {
    const Bytes stamp = MakeStamp(now);
    line += std::string_view(stamp).substr(0, 7);                 // day, blank, month, blank
    line += std::string_view(stamp).substr(stamp.size() - 9, 8);  // hh:mm:ss
    line += ' ';
    line += "Purvek  ";
  }
  AppendBytes(line, message);
  return line;
}
