// The program's entry: the options, the host settings, then one run.
#include "run/cli.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "dosnames/dosnames.h"
#include "files/files.h"
#include "host/process.h"
#include "run/run.h"

namespace {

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
    "the current directory.\n"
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
    "  --             end the options: the argument may begin with \"-\"\n"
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
    "  255  a failure the error trap could not handle\n"
    "\n"
    "Full documentation: man purvek\n";

constexpr std::string_view kMaxPurge = "--max-purge=";

void WriteTo(int fd, std::string_view text) { WriteStandardStream(fd, text); }

}  // namespace

int PurvekMain(const std::vector<std::string>& arguments) {
  // The options come first, read left to right: the first argument that
  // does not begin with "-" ends them, and so does "--", after which the
  // command tail may begin with "-".
  RunOptions options;
  std::size_t first = 0;
  for (; first < arguments.size(); ++first) {
    const std::string& option = arguments[first];
    if (option.empty() || option.front() != '-') break;
    if (option == "--") {
      ++first;
      break;
    }
    if (option == "--help" || option == "-h") {
      WriteTo(1, kUsage);
      return kExitNormal;
    }
    if (option == "--version") {
      WriteTo(1, std::string("purvek (Purvek/2) ") + std::string(kProgramVersion) + "\n");
      return kExitNormal;
    }
    if (option == "--dry-run" || option == "-n") {
      options.dryRun = true;
      continue;
    }
    // Given twice, the last one counts.
    if (option.rfind(kMaxPurge, 0) == 0) {
      if (!ParsePurgeLimit(std::string_view(option).substr(kMaxPurge.size()), &options.purgeLimit)) {
        WriteTo(2, MalformedPurgeLimitDiagnostic(option));
        return kExitUsage;
      }
      continue;
    }
    if (option == "--max-purge") {
      WriteTo(2, MalformedPurgeLimitDiagnostic(option));
      return kExitUsage;
    }
    bool malformed = false;
    if (ReadRunOption(option, options, &malformed)) {
      if (!malformed) continue;
      WriteTo(2, MalformedFileOptionDiagnostic(option));
      return kExitUsage;
    }
    WriteTo(2, UnknownOptionDiagnostic(option));
    return kExitUsage;
  }
  IgnoreInterruptKey();
  IgnoreBrokenPipe();
  std::string message;
  if (!LoadDriveMap(EnvironmentValue("PURVEK_DRIVES"), &message)) {
    WriteTo(2, DriveMapDiagnostic(message));
    return kExitUsage;
  }
  ConsoleState& console = Console();
  OpenConsole(console);
  SetFileEventHook([] { FlushConsole(Console()); });
  return RunMaintenance({arguments.begin() + static_cast<std::ptrdiff_t>(first), arguments.end()}, options);
}
