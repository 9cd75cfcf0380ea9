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

// The last two decimal digits of a non-negative value.
void PutTwoDigits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10 % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// The clock's time rounded to the nearest second, as hh:mm:ss. The carry
// stops at the hours: in the last half second of a day the time reads
// 24:00:00 while the date is still that day's.
std::array<char, 8> RoundedTime(const HostClock& now) {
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
  std::array<char, 8> time{};
  PutTwoDigits(&time[0], hours);
  time[2] = ':';
  PutTwoDigits(&time[3], minutes);
  time[5] = ':';
  PutTwoDigits(&time[6], seconds);
  return time;
}

bool IsMadeFrom(const LogStamp& stamp, LogStyle style, const HostClock& now) {
  return stamp.made && stamp.style == style && stamp.second == now.second && stamp.roundsUp == (now.hundredths >= 50) &&
         stamp.minute == now.minute && stamp.hour == now.hour && stamp.day == now.day && stamp.month == now.month;
}

void MakeStamp(LogStamp& stamp, LogStyle style, const HostClock& now) {
  const std::array<char, 8> time = RoundedTime(now);
  char* prefix = stamp.text;
  std::size_t length = 0;
  auto put = [prefix, &length](std::string_view text) {
    text.copy(prefix + length, text.size());
    length += text.size();
  };
  put("+ ");
  if (style == LogStyle::TimeOnly) {
    put(std::string_view(time.data(), time.size()));
    if (prefix[2] == '0') prefix[2] = ' ';
    put("  Purvek:  ");
  } else {
    char day[2];
    PutTwoDigits(day, now.day);
    put(std::string_view(day, 2));
    put(" ");
    put(MonthName(now.month));
    put(" ");
    put(std::string_view(time.data(), time.size()));
    put(" Purvek  ");
  }
  stamp.length = length;
  stamp.made = true;
  stamp.style = style;
  stamp.month = now.month;
  stamp.day = now.day;
  stamp.hour = now.hour;
  stamp.minute = now.minute;
  stamp.second = now.second;
  stamp.roundsUp = now.hundredths >= 50;
}

}  // namespace

// Both layouts take everything from the one clock reading they are given, so
// a line written across midnight cannot pair one day's date with the next
// day's time. Standard puts a blank, not the stamp's NUL, after the time: a
// NUL inside the BBS's shared text log breaks it for every other reader. The
// line is put together in place: a run makes one for every dropped record.
bool AppendLogLine(Bytes& out, LogStamp& stamp, LogStyle style, const HostClock& now, std::string_view message) {
  if (!IsMadeFrom(stamp, style, now)) MakeStamp(stamp, style, now);
  if (stamp.length + message.size() > kLongestText) return false;
  out.append(stamp.text, stamp.length);
  out.append(message);
  return true;
}
