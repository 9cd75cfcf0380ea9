// The lines on standard error, made from what a failure carries: each case
// gives the code, the section and the context, and the exact line.
#include <errno.h>

#include <gtest/gtest.h>

#include <string>

#include "ends/ends.h"

namespace {

// An empty host path is for a DOS name that leads to no host file. The line then shows the DOS
// name alone, without the parentheses that otherwise follow it.
FailurePlace Place(std::string dosPath, std::string hostPath = {}) {
  FailurePlace place;
  place.dosPath = std::move(dosPath);
  place.hostPath = std::move(hostPath);
  return place;
}

// The name serves only to tell the cases apart in a test report. The line is the whole expected
// text, with the program's name in front and the newline at the end.
struct LineCase {
  const char* name;
  int code, section;
  FailureContext context;
  std::string line;
};

// A host error of 0 means that the host gave none, and the reason text is then used if there is
// one. The role is only a view, so pass it text that outlives the context; the cases here use
// string literals.
FailureContext Context(std::string words, FailurePlace file, int hostError, std::string reason,
                       std::string_view role = {}, FailurePlace newName = {}) {
  FailureContext context;
  context.words = std::move(words);
  context.file = std::move(file);
  context.newName = std::move(newName);
  context.hostError = hostError;
  context.reason = std::move(reason);
  context.role = role;
  return context;
}

// The words are a pattern: {role}, {file}, {new} and {reason} are replaced by what the context
// carries. Without a role, {role} becomes "the file", so the sentence still reads well.
TEST(StandardError, TheProgramErrorLineTellsWhatTheFailureCarries) {
  const FailurePlace backup = Place("C:\\QDR\\QUINDARA.BAK", "/srv/qdr/QUINDARA.BAK");
  const FailurePlace data = Place("C:\\QDR\\QUINDARA.DAT", "/srv/qdr/QUINDARA.DAT");
  // The reason comes from the host error (EACCES gives "Permission denied"), else from the reason
  // text, else from the code itself: 61 gives "the disk is full", and 99, which has no text, gives
  // "failure code 99". Control bytes become question marks, which keeps the output on one line.
  // Filled-in text is not searched again, so a host path holding {reason} is printed as it is, and
  // so are unknown or unclosed braces.
  const LineCase cases[] = {
      {"an operation, its role and the host's error", 75, 1008,
       Context("cannot delete {role} {file}: {reason}", backup, EACCES, "", "the old backup"),
       "purvek: Program Error 7500:1008: cannot delete the old backup C:\\QDR\\QUINDARA.BAK "
       "(/srv/qdr/QUINDARA.BAK): Permission denied\n"},
      {"no role named", 75, 1008, Context("cannot delete {role} {file}: {reason}", backup, 0, "it is read-only"),
       "purvek: Program Error 7500:1008: cannot delete the file C:\\QDR\\QUINDARA.BAK (/srv/qdr/QUINDARA.BAK): it "
       "is read-only\n"},
      {"both names of a rename", 58, 1008,
       Context("cannot rename {role} {file} to {new}: {reason}", data, 0, "the new name is taken", "the data file",
               backup),
       "purvek: Program Error 5800:1008: cannot rename the data file C:\\QDR\\QUINDARA.DAT (/srv/qdr/QUINDARA.DAT) "
       "to C:\\QDR\\QUINDARA.BAK (/srv/qdr/QUINDARA.BAK): the new name is taken\n"},
      {"a path that maps to no host path", 68, 1004,
       Context("cannot look for {role} {file}: {reason}", Place("Q:\\USER.BBS"), 0,
               "its drive is not mapped (PURVEK_DRIVES)", "the user file"),
       "purvek: Program Error 6800:1004: cannot look for the user file Q:\\USER.BBS: its drive is not mapped "
       "(PURVEK_DRIVES)\n"},
      {"neither the host nor the system says why", 61, 1007,
       Context("cannot write {role} {file}: {reason}", Place("C:\\QDR\\QUINDARA.TMP"), 0, "", "the temporary copy"),
       "purvek: Program Error 6100:1007: cannot write the temporary copy C:\\QDR\\QUINDARA.TMP: the disk is full\n"},
      {"words without a file", 68, 1000, Context("there is no screen: standard output is not open", {}, 0, ""),
       "purvek: Program Error 6800:1000: there is no screen: standard output is not open\n"},
      {"a reason alone", 5, 1001, Context("", {}, 0, "the path climbs above its drive's root"),
       "purvek: Program Error 0500:1001: the path climbs above its drive's root\n"},
      {"nothing but the code", 14, 1005, Context("", {}, 0, ""),
       "purvek: Program Error 1400:1005: memory for text ran out\n"},
      {"a code the table does not hold", 99, 1003, Context("", {}, 0, ""),
       "purvek: Program Error 9900:1003: failure code 99\n"},
      {"a phase's own words", 70, 1008,
       Context("another program changed the data file {file} while it was replaced ({reason}); the change is only "
               "in {new}",
               data, 0, "it was cut short", "the data file", backup),
       "purvek: Program Error 7000:1008: another program changed the data file C:\\QDR\\QUINDARA.DAT "
       "(/srv/qdr/QUINDARA.DAT) while it was replaced (it was cut short); the change is only in C:\\QDR\\QUINDARA.BAK "
       "(/srv/qdr/QUINDARA.BAK)\n"},
      {"control bytes of a host name", 75, 1006,
       Context("cannot open {role} {file}: {reason}", Place("C:\\QDR\\QUINDARA.DAT", "/srv/\x1b[2Jq\ndr/QUINDARA.DAT"),
               EACCES, "", "the data file"),
       "purvek: Program Error 7500:1006: cannot open the data file C:\\QDR\\QUINDARA.DAT (/srv/?[2Jq?dr/QUINDARA.DAT): "
       "Permission denied\n"},
      {"a host name that looks like a place to fill", 75, 1006,
       Context("cannot open {role} {file}: {reason}", Place("C:\\QDR\\QUINDARA.DAT", "/srv/{reason}/{role}"), EACCES,
               "", "the data file"),
       "purvek: Program Error 7500:1006: cannot open the data file C:\\QDR\\QUINDARA.DAT (/srv/{reason}/{role}): "
       "Permission denied\n"},
      {"braces that name nothing", 59, 1008, Context("the {other} words {", {}, 0, ""),
       "purvek: Program Error 5900:1008: the {other} words {\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Failure failure{c.code, c.context, 0, nullptr};
    // The report supplies the number after "Program Error": code 5 with section 1001 gives
    // 0500:1001. The failure supplies the words that follow it.
    EXPECT_EQ(ProgramErrorDiagnostic(ProgramErrorReport(c.code, c.section), failure), c.line);
  }
}

// The first failure is the one being reported, and the second is what went wrong while reporting
// it. Both must fit on one line, with the original failure first.
TEST(StandardError, AFailureInsideTheTrapTellsBoth) {
  const Failure first{61, Context("cannot write {role} {file}: {reason}", Place("C:\\QUINDARA.TMP"), ENOSPC, ""),
                      0, nullptr};
  const Failure screen{68, Context("the screen went away: the reader of standard output has gone", {}, 0, ""), 0,
                       nullptr};
  EXPECT_EQ(TrapFailureDiagnostic("6100:1007", first, screen),
            "purvek: Program Error 6100:1007: cannot write the file C:\\QUINDARA.TMP: No space left on device; "
            "reporting it failed: the screen went away: the reader of standard output has gone\n");
  // Passing one failure as both must not print its words twice; the second half shrinks to "failed
  // the same way".
  EXPECT_EQ(TrapFailureDiagnostic("6100:1007", first, first),
            "purvek: Program Error 6100:1007: cannot write the file C:\\QUINDARA.TMP: No space left on device; "
            "reporting it failed the same way\n");
}

TEST(StandardError, TheWarningOfLostLogLines) {
  RunLog log;
  log.logFile = "C:\\BBS.LOG";
  // With no lost lines there is no warning at all, although the log file already has a name.
  EXPECT_EQ(LostLogLinesDiagnostic(log), "");
  log.lostLines = 3;
  // The warning takes the file and the reason from the last loss, not its words: "cannot write"
  // does not appear in the expected text. The host path can come only from here, since logFile
  // holds just the DOS name.
  log.lastLoss = Context("cannot write {role} {file}: {reason}", Place("C:\\BBS.LOG", "/srv/BBS.LOG"), ENOSPC, "");
  EXPECT_EQ(LostLogLinesDiagnostic(log),
            "purvek: warning: 3 lines could not be written to the BBS log C:\\BBS.LOG (/srv/BBS.LOG): No space left "
            "on device\n");
  // A count of 1 changes "lines" to "line". With no host error, the reason text ends the warning
  // instead.
  log.lostLines = 1;
  log.lastLoss = Context("", Place("C:\\BBS.LOG", "/srv/BBS.LOG"), 0, "a line was too long to be built");
  EXPECT_EQ(LostLogLinesDiagnostic(log),
            "purvek: warning: 1 line could not be written to the BBS log C:\\BBS.LOG (/srv/BBS.LOG): a line was too "
            "long to be built\n");
}

}  // namespace
