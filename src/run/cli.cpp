// The program's entry: the options, the host settings, then one run.
#include "run/cli.h"

#include <iterator>
#include <string>
#include <string_view>

#include "console/console.h"
#include "dosnames/dosnames.h"
#include "files/files.h"
#include "host/process.h"
#include "run/run.h"

namespace {

// Printed whole by --help. The text is written by hand: nothing ties it to kOptions or to the exit
// codes, so a change to either has to be made here too.
constexpr std::string_view kUsage =
    "Usage: purvek [OPTION]... [--] [DIRECTORY | CONFIG-FILE]\n"
    "Remove the QuinDara verification records of users deleted from the BBS.\n"
    "\n"
    "One run reads QUINDARA.CFG, scans the BBS user file USER.BBS, copies\n"
    "QUINDARA.DAT without the records of users that no longer exist, keeps the\n"
    "previous data file as QUINDARA.BAK and logs what it did to the BBS log.\n"
    "\n"
    "The argument is a DOS-style path. A path containing \".CFG\" names the\n"
    "configuration file itself; any other names the directory that holds\n"
    "QUINDARA.CFG. Without an argument the directory in QDR is used, or else\n"
    "the current directory. Options may stand before or after the argument.\n"
    "\n"
    "  -n, --dry-run  show what a run would purge, and change no file\n"
    "      --max-purge=LIMIT\n"
    "                 purge at most LIMIT records (a count), or at most LIMIT\n"
    "                 percent of them (LIMIT%, 0 to 100); --max-purge=100%\n"
    "                 lifts the limit. Without it a run refuses to purge more\n"
    "                 than half of the records when that is more than 10\n"
    "      --whole-names  keep a record only when its name is a whole user\n"
    "                 name of USER.BBS, not a part of one\n"
    "      --restore  undo the last purge: put the lines of QUINDARA.BAK that\n"
    "                 QUINDARA.DAT lacks back, keeping every line added since\n"
    "      --report=FILE   append one line of JSON about the run to FILE\n"
    "      --metrics=FILE  replace FILE with the run's Prometheus metrics\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             end the options: what follows is the argument, even when\n"
    "                 it begins with \"-\"\n"
    "\n"
    "Environment:\n"
    "  QDR            directory of QUINDARA.CFG when no argument is given\n"
    "  PURVEK_DRIVES  drive letters mapped to host directories, for example\n"
    "                 C=/srv/bbs;D=/mnt/files (default: C: is /)\n"
    "  NO_COLOR       draw the screen without colours\n"
    "\n"
    "Exit status:\n"
    "  0    the run ended normally (data file replaced, or already current)\n"
    "  1    stopped with a notice: configuration, user or data file missing\n"
    "  2    an unknown option, a malformed --max-purge, or PURVEK_DRIVES is\n"
    "       malformed\n"
    "  5-80 the failure code of the \"Program Error\" line\n"
    "  129, 143  stopped by SIGHUP or SIGTERM before the data file was replaced\n"
    "  255  a failure the error trap could not handle\n"
    "\n"
    "Full documentation: man purvek\n";

// The options the program knows, one table: a new option is a line here and
// a case in PurvekMain.
enum OptionIndex : int { kDryRun, kMaxPurge, kWholeNames, kRestore, kReport, kMetrics, kHelp, kVersion };
// A row's position is its identity: the switch in PurvekMain compares item.option with
// OptionIndex, so "max-purge" in the second row must match kMaxPurge, which is 1. A 0 in the
// second column stands for no short letter.
constexpr OptionSpec kOptions[] = {
    {"dry-run", 'n', OptionSpec::Value::None},
    {"max-purge", 0, OptionSpec::Value::AfterEquals},
    {"whole-names", 0, OptionSpec::Value::None},
    {"restore", 0, OptionSpec::Value::None},
    {"report", 0, OptionSpec::Value::AfterEquals},
    {"metrics", 0, OptionSpec::Value::AfterEquals},
    {"help", 'h', OptionSpec::Value::None},
    {"version", 0, OptionSpec::Value::None},
};
// Only the number of rows is checked, 8 against kVersion + 1, so kVersion has to stay the last
// enumerator. Two swapped rows would still compile and send each option to the other's case.
static_assert(std::size(kOptions) == kVersion + 1, "one line of the table for each OptionIndex, in its order");

// Requested text goes to descriptor 1 and diagnostics to 2, so piped --help output holds nothing
// but the help.
void WriteTo(int fd, std::string_view text) { WriteStandardStream(fd, text); }

}  // namespace

// The first item that asks for help or the version, or that is malformed, decides the status at
// once: "--help --max-purge=x" returns kExitNormal, the reverse order kExitUsage. Those returns
// come before RunMaintenance, so no console is opened and no data file touched.
int PurvekMain(const std::vector<std::string>& arguments) {
  // Options may stand anywhere before "--" and are taken left to right;
  // every other argument is part of the command tail, in its order.
  // Even --help on a pipe whose reader has gone ends quietly with 0.
  IgnoreBrokenPipe();
  IgnoreFileSizeLimit();
  RunOptions options;
  std::vector<std::string> tail;
  for (const CommandLineItem& item : ReadCommandLine(arguments, kOptions)) {
    if (item.kind == CommandLineItem::Kind::Operand) {
      // Several operands are no error. CommandTail later joins them with blanks and folds them, so
      // "c:\my" and "dir" name the single path "C:\MY DIR".
      tail.push_back(item.value);
      continue;
    }
    if (item.kind != CommandLineItem::Kind::Option) {
      WriteTo(2, OptionErrorDiagnostic(item, !tail.empty()));
      return kExitUsage;
    }
    switch (item.option) {
      case kHelp:
        WriteTo(1, kUsage);
        return kExitNormal;
      case kVersion:
        WriteTo(1, std::string("purvek (Purvek/2) ") + std::string(kProgramVersion) + "\n");
        return kExitNormal;
      case kDryRun:
        options.dryRun = true;
        break;
      // The value test comes first, so a bare "--max-purge" is refused without being parsed. The
      // parser fills options.purgeLimit directly, and a failure returns here, so no run starts
      // with a rejected limit.
      case kMaxPurge:
        // Given twice, the last one counts.
        if (!item.hasValue || !ParsePurgeLimit(item.value, &options.purgeLimit)) {
          WriteTo(2, MalformedPurgeLimitDiagnostic(item.text));
          return kExitUsage;
        }
        break;
      case kWholeNames:
        options.wholeNames = true;
        break;
      case kRestore:
        // Takes the place of the scan and the filter: RunToItsEnd then calls RestoreDataFile and
        // never reads the user file.
        options.restore = true;
        break;
      case kReport:
      // An empty path means "no file" in RunOptions, so "--report=" would otherwise be silently
      // dropped.
      case kMetrics:
        // A file option without its file would be read as the next path.
        if (!item.hasValue || item.value.empty()) {
          WriteTo(2, MalformedFileOptionDiagnostic(item.text));
          return kExitUsage;
        }
        (item.option == kReport ? options.reportFile : options.metricsFile) = item.value;
        break;
      // Every OptionIndex has a case above; a new row without one would land here and be accepted
      // with no effect.
      default:
        break;
    }
  }
  // Reached only when the whole command line was accepted. The watch starts before the run, whose
  // StopRequested handler turns a stop into the exit status.
  IgnoreInterruptKey();
  WatchStopRequests();
  // This can still be kExitUsage, when the drive map is malformed.
  return RunMaintenance(tail, options);
}
