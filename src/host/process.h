// What the run needs of its process beyond the screen and the files: the
// clock, the environment, the standard streams for the informational
// options, the command line read as GNU tools read it, the interrupt key,
// and the key wait of the unrecoverable end.
// The rooms above host/ reach the process only through this header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// SIGTERM and SIGHUP are stop requests from now on: noted, never fatal.
void WatchStopRequests();
// The signal of the first stop request, or 0 while none came.
int StopRequestSignal();
// "SIGTERM": the name of a signal, as the host spells it.
std::string SignalName(int signal);
// A reader of standard output that goes away never ends the process: the
// write fails instead, and the console says so.
void IgnoreBrokenPipe();
// A write beyond the file-size limit never ends the process: it fails
// instead, as on a full disk.
void IgnoreFileSizeLimit();
// Both standard input and standard output are terminals.
bool KeyboardAndScreenAttached();
// The unrecoverable end's wait: half a second, typed-ahead keys dropped, one key.
void WaitForOneKey();

// ---- The command line ----------------------------------------------------
// One option the program knows: its long name (without "--"), its one-letter
// form (0: none) and whether it takes a value.
struct OptionSpec {
  enum class Value { None, AfterEquals, Required };
  const char* name;
  char letter;
  Value value;
};

// One argument, or one letter of a group such as "-nh", as the command line
// gives it.
struct CommandLineItem {
  enum class Kind {
    Option,        // a known option: option, hasValue and value
    Operand,       // an argument that is no option: value
    Unknown,       // an option the table does not hold
    Ambiguous,     // the start of more than one long option's name
    TakesNoValue,  // "--dry-run=x": option
    NeedsValue,    // a Required option without its value: option
  };
  Kind kind = Kind::Operand;
  int option = -1;  // the option's place in the table
  bool hasValue = false;
  std::string value;
  std::string text;      // the option as written: the argument, or "-x" of a group
  std::string argument;  // the whole argument it stands in
};

// The arguments (without the program's name) in their order, as glibc's
// getopt_long reads them: an option may stand anywhere before "--", long
// options may be shortened to any unambiguous start, and every argument after
// "--" is an operand. A lone "-" is an unknown option, since every argument
// before "--" that begins with "-" is one. The environment (POSIXLY_CORRECT)
// changes nothing, and nothing is written to standard error.
std::vector<CommandLineItem> ReadCommandLine(const std::vector<std::string>& arguments,
                                             std::span<const OptionSpec> options);
