/*
 * Checks the exact text of single log lines against fixed clock readings, in the dated and the
 * time-only layout. At builds a reading, LogLine hands it to AppendLogLine with an empty buffer
 * and a new stamp, and the tests compare the returned bytes whole, so a single blank too many or
 * too few fails. No stamp is carried from one case to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "log/log.h"
#include "host/host.h"

namespace {

HostClock At(int year, int month, int day, int hour, int minute, int second, int hundredths = 0) {
  HostClock c;
  c.year = year;
  c.month = month;
  c.day = day;
  c.hour = hour;
  c.minute = minute;
  c.second = second;
  c.hundredths = hundredths;
  return c;
}

// The line as the log gets it, for a message that fits, from a stamp of its
// own.
Bytes LogLine(LogStyle style, const HostClock& now, std::string_view message) {
  Bytes line;
  LogStamp stamp;
  // A message refused here fails the test but does not stop it; the comparison in the caller then
  // runs on whatever the line holds.
  EXPECT_TRUE(AppendLogLine(line, stamp, style, now, message));
  return line;
}

TEST(LogLine, StandardLayoutHasABlankAfterTheTime) {
  // Also in 2000 to 2009, where the year is one digit shorter.
  for (int year : {1994, 2005, 2026}) {
    // The year never appears in the line, so all three readings must give the same text.
    EXPECT_EQ(LogLine(LogStyle::Standard, At(year, 3, 5, 9, 7, 3), "Processing QuinDara Data File"),
              "+ 05 Mar 09:07:03 Purvek  Processing QuinDara Data File")
        << year;
  }
  // An empty message still gets the full stamp, both trailing blanks included.
  EXPECT_EQ(LogLine(LogStyle::Standard, At(2026, 11, 30, 17, 45, 9), ""), "+ 30 Nov 17:45:09 Purvek  ");
}

// Only the first digit of the hour can turn into a blank: hour 0 shows as " 0", hour 10 stays
// whole, and minutes and seconds keep their zeros.
TEST(LogLine, FdLayoutBlanksOnlyALeadingZero) {
  const struct {
    HostClock now;
    const char* start;
  } cases[] = {
      {At(2026, 3, 5, 9, 7, 3), "+  9:07:03  Purvek:  "},
      {At(2026, 3, 5, 10, 0, 0), "+ 10:00:00  Purvek:  "},
      {At(2026, 3, 5, 0, 30, 0), "+  0:30:00  Purvek:  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LogLine(LogStyle::TimeOnly, c.now, "M"), std::string(c.start) + "M");
  }
  EXPECT_EQ(LogLine(LogStyle::TimeOnly, At(2026, 3, 5, 9, 7, 3), "Processing QuinDara Data File"),
            "+  9:07:03  Purvek:  Processing QuinDara Data File");
  EXPECT_EQ(LogLine(LogStyle::TimeOnly, At(2026, 3, 5, 9, 7, 3), ""), "+  9:07:03  Purvek:  ");
}

TEST(LogLine, RoundsToTheNearestSecondWithoutWrappingTheHours) {
  const struct {
    HostClock now;
    const char* time;
  } cases[] = {
      {At(2026, 3, 5, 9, 7, 3, 49), "09:07:03"},
      {At(2026, 3, 5, 9, 7, 3, 50), "09:07:04"},
      {At(2026, 3, 5, 9, 7, 59, 50), "09:08:00"},
      {At(2026, 3, 5, 9, 59, 59, 99), "10:00:00"},
      {At(2026, 3, 5, 23, 59, 59, 70), "24:00:00"},
      {At(2026, 3, 5, 23, 59, 59, 49), "23:59:59"},
  };
  for (const auto& c : cases) {
    const std::string standard = LogLine(LogStyle::Standard, c.now, "M");
    EXPECT_EQ(standard, "+ 05 Mar " + std::string(c.time) + " Purvek  M");
    // Skips "+ " and takes the eight characters of the time: "09:07:04" is expected as " 9:07:04",
    // "24:00:00" unchanged.
    EXPECT_EQ(LogLine(LogStyle::TimeOnly, c.now, "M").substr(2, 8),
              c.time[0] == '0' ? " " + std::string(c.time + 1) : std::string(c.time));
  }
}

// Lines made one after the other, each from a reading that differs from the
// one before in one field only: every field shows in its own line.
TEST(LogLine, EachLineShowsItsOwnReading) {
  // The order of the rows matters. Second 2 with 60 or 70 hundredths must show as 3, and the dated
  // layout must come back complete after a time-only line.
  const struct {
    HostClock now;
    LogStyle style;
    const char* line;
  } cases[] = {
      {At(2026, 3, 5, 9, 7, 3, 10), LogStyle::Standard, "+ 05 Mar 09:07:03 Purvek  M"},
      {At(2026, 3, 6, 9, 7, 3, 10), LogStyle::Standard, "+ 06 Mar 09:07:03 Purvek  M"},
      {At(2026, 4, 6, 9, 7, 3, 10), LogStyle::Standard, "+ 06 Apr 09:07:03 Purvek  M"},
      {At(2026, 4, 6, 8, 7, 3, 10), LogStyle::Standard, "+ 06 Apr 08:07:03 Purvek  M"},
      {At(2026, 4, 6, 8, 6, 3, 10), LogStyle::Standard, "+ 06 Apr 08:06:03 Purvek  M"},
      {At(2026, 4, 6, 8, 6, 2, 10), LogStyle::Standard, "+ 06 Apr 08:06:02 Purvek  M"},
      {At(2026, 4, 6, 8, 6, 2, 60), LogStyle::Standard, "+ 06 Apr 08:06:03 Purvek  M"},
      {At(2026, 4, 6, 8, 6, 2, 70), LogStyle::TimeOnly, "+  8:06:03  Purvek:  M"},
      {At(2026, 4, 6, 8, 6, 2, 70), LogStyle::Standard, "+ 06 Apr 08:06:03 Purvek  M"},
      {At(2026, 4, 6, 8, 6, 2, 70), LogStyle::Standard, "+ 06 Apr 08:06:03 Purvek  M"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogLine(c.style, c.now, "M"), c.line);
}

}  // namespace
