// What the run tells the person or the job that started it, on standard
// error and in the host's terms: one line for every end other than a normal
// one (a notice, a "Program Error", the unrecoverable end, a usage error),
// naming what happened, the DOS path, the host path it maps to and the host's
// own error text; and the one warning a normal end may give, of log lines
// that were lost. Every such line is built in diagnostics.cpp, and nowhere
// else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/files.h"
#include "log/log.h"

// The input files whose absence stops a run with a notice.
enum class MissingInput { Configuration, User, Data };

struct Notice {
  std::string_view screenText;  // shown in light red after the phase's heading
  bool logged;                  // the configuration's cannot be: no log is known yet
  std::string_view what;        // the file, in the words of the line on standard error
  std::string_view key;         // the configuration key that names the file
};
const Notice& NoticeOf(MissingInput which);

// Each line ends in a line feed.
// "purvek: user file C:\BBS\USER.BBS (/srv/bbs/BBS/USER.BBS) not found", with
// ": no directory /srv/bbs/BBS" when that is what is missing. An empty path:
// the configuration has no line for the key; lookalike, when not empty, is a
// line that looks like one but does not count, and the line says why.
// Every line quotes values with their control bytes as "?".
std::string NoticeDiagnostic(MissingInput which, std::string_view path, std::string_view lookalike = {});
// "purvek: Program Error 7500:1008: cannot delete the old backup ...: it is
// read-only": report is the "Program Error" line's text, note the failing
// file operation (or one that has nothing to do with the code, which the
// line then leaves out).
std::string ProgramErrorDiagnostic(std::string_view report, int code, int section, const FileNote& note);
// A failure while the trap reported one: both failures.
std::string TrapFailureDiagnostic(std::string_view report, int code, int section, const FileNote& note,
                                  int innerCode, const FileNote& innerNote);
// A failure of the system itself (code above 255, or a C++ exception).
std::string InternalFailureDiagnostic(int section, std::string_view detail);
std::string UnknownOptionDiagnostic(std::string_view option);
// "purvek: --max-purge=abc: ..." for a value that is neither a count nor a
// percentage from 0 to 100.
std::string MalformedPurgeLimitDiagnostic(std::string_view option);
// The words of a refusal of the run's own (RunProgress::refusal), and its
// line: "purvek: Program Error 5900:1008: the run would purge ...".
std::string CutShortUserFileRefusal(std::string_view userFile, std::int64_t length, int recordLength);
// limit: what the limit in force allows, as "more than half".
std::string PurgeGuardRefusal(int dropped, int records, std::string_view limit);
std::string RefusalDiagnostic(std::string_view report, std::string_view refusal);
// message: what the drive map's reader found wrong.
std::string DriveMapDiagnostic(std::string_view message);
// The normal end's warning; empty when no line was lost.
std::string LostLogLinesDiagnostic(const RunLog& log);
