// What the run needs of its process beyond the screen and the files: the
// clock, the environment, the standard streams for the informational
// options, the interrupt key, and the key wait of the unrecoverable end.
// The rooms above host/ reach the process only through this header.
#pragma once

#include <cstdint>
#include <string_view>

// Local wall-clock time, to hundredths of a second.
struct HostClock {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

HostClock ReadClock();
// The moment in seconds since 1970 (UTC), its local time and the zone's
// offset from UTC then, in seconds east.
struct WallClock {
  std::int64_t epochSeconds = 0;
  HostClock local;
  long utcOffset = 0;
};
WallClock ReadWallClock();
// A steady clock in nanoseconds, cheap enough to read for every record. It
// moves in ticks and lags the exact time by less than SteadyClockLag().
std::uint64_t SteadyClock();
std::uint64_t SteadyClockLag();
// The value of an environment variable as stored; empty when it is not set.
std::string_view EnvironmentValue(const char* name);
// Bytes straight to standard output (fd 1) or standard error (fd 2).
void WriteStandardStream(int fd, std::string_view bytes);
void IgnoreInterruptKey();
// A reader of standard output that goes away never ends the process: the
// write fails instead, and the console says so.
void IgnoreBrokenPipe();
// Both standard input and standard output are terminals.
bool KeyboardAndScreenAttached();
// The unrecoverable end's wait: half a second, typed-ahead keys dropped, one key.
void WaitForOneKey();
