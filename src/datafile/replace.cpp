// Section 1008: the copy takes the data file's place. What each name holds
// after each step (the copy: this run's QUINDARA.TMP, the lines kept):
//
//   step                               QUINDARA.DAT    QUINDARA.BAK    QUINDARA.TMP
//   the filter or the restore ends     old data file   old backup      the copy
//   the old backup deleted             old data file   -               the copy
//   with a second name:
//     the backup linked                old data file   old data file   the copy
//     the copy renamed over            the copy        old data file   -
//   without one (as DOS does it):
//     the data file renamed            -               old data file   the copy
//     the copy renamed                 the copy        old data file   -
//   lines appended meanwhile carried   new data file   old data file   -
//
// A failure before the copy is the one new generation (the rename over, or
// the first of the two renames) deletes the copy (the error trap does),
// unless it is a restore's whose old backup is gone already; one between
// the two renames leaves no QUINDARA.DAT and says so; one after the copy
// holds the data file's name says the data file was replaced. A data file
// that is current loses only the copy; a dry run touches nothing.
#include "base/failure.h"
#include "config/config.h"
#include "console/console.h"
#include "datafile/datafile.h"
#include "files/files.h"
#include "phase/phase.h"
#include "replacement/replacement.h"

namespace {

// Where the filter found a file, or (a phase run without the filter's
// places) its name alone.
FilePlace PlaceOr(const FilePlace& place, std::string_view path) {
  return place.dosPath.empty() ? FilePlace{DosPathOf(path), {}, {}} : place;
}

// The data file may have changed since the filter opened it. Another file
// in its place, or a change to what was read, keeps everything as it is: the
// next run filters it. Whole lines appended are no reason to stop; they are
// carried over once the copy took the data file's place.
constexpr std::string_view kChangedWhileCopied = "the data file {file} changed while it was copied; it was left as it was";

void RefuseChangedDataFile(const Bytes& dataFile, const FilePlace& dataPlace, const FilterOutcome& outcome) {
  const FileIdentity now = IdentityOfPath(dataPlace);
  if (now == outcome.dataIdentity) return;
  const FileIdentity& then = outcome.dataIdentity;
  if (!now.known || now.device != then.device || now.inode != then.inode) {
    Raise(kConflictOrProtected, AboutFile(dataFile, Bytes(kChangedWhileCopied)));
  }
  try {
    LinesAppendedSinceRead(outcome.dataNumber, {});
  } catch (Failure& failure) {
    if (failure.code != kConflictOrProtected) throw;
    failure.context.words = failure.context.reason.empty()
                                ? Bytes(kChangedWhileCopied)
                                : "the data file {file} changed while it was copied ({reason}); it was left as it was";
    throw;
  }
}

// What another program changed in the old data file while it was replaced,
// other than whole lines appended, is kept only in the backup.
Bytes LinesWrittenMeanwhile(const Bytes& backupFile, const FilterOutcome& outcome, bool held) {
  try {
    return held ? LinesAppendedOnceWritersLeft(outcome.dataNumber, backupFile)
                : LinesAppendedSinceRead(outcome.dataNumber, backupFile);
  } catch (Failure& failure) {
    if (failure.code == kConflictOrProtected) {
      failure.context.words =
          "another program changed the data file {file} while it was replaced ({reason}); the change is only in {new}";
    }
    throw;
  }
}

// What a program that takes no lock appended to the old data file goes into
// the copy at the last moment before the copy takes the data file's place:
// while the copy is this run's own, nobody else writes it. What is appended
// later must go into the live data file, where (unless the host can hold
// other programs out, see below) an appender of the same moment may write
// over a long write whose end it saw half-way, so the moment is kept as
// short as can be: no flush lies between this and the rename (the final
// flush of the new data file takes these lines to the disk; until then they
// are in the backup as well).
void TakeLinesAppendedSoFar(const FilterOutcome& outcome) {
  const Bytes appended = TakeLinesAppendedSinceRead(outcome.dataNumber, {});
  if (appended.empty()) return;
  WriteTextLines(outcome.tempNumber, appended);
  WriteOutOpenFile(outcome.tempNumber);
}

// The copy made ready to take the data file's name, once the old data file
// has its backup's name (or, without a second name, before the first
// rename: everything that may still fail without a word of its own comes
// before it, since from there until the second there is no data file). The
// BBS and the verifier keep their access to the data file. A read-only mark
// waits until the copy holds the data file's name: a copy left by a crash
// can always be deleted. The copy, its traits included, reaches the disk
// before any name points at it.
void ReadyTheCopy(const FilterOutcome& outcome) {
  GiveFileTraits(outcome.tempNumber, outcome.dataNumber);
  FlushOpenFile(outcome.tempNumber);
  TakeLinesAppendedSoFar(outcome);
}

// How far the second look got, for the line of a failure after the
// replacement: whether it took its look, whether it found lines, whether
// they are in the new data file.
struct CarryOver {
  bool looked = false;
  bool linesFound = false;
  bool carried = false;
};

// After the replacement: what such a program wrote to the old data file in
// the last moment (it had opened it before the copy took its place).
// Appended lines go to the end of the new data file, as any program appends
// to it (its locks honoured); any other change is kept only in the backup,
// and the run says so. While the new data file is held (no other program
// has it open, and one that opens it waits), the last look waits until the
// writers of the old one have left, and the lines go in through the copy's
// own handle: no program can have measured the end they are written at, so
// none writes over them. No other program can hold a lock on it either.
// The lines go in whole or not at all: the data file never ends in a piece
// of a line.
void CarryLinesWrittenMeanwhile(const Bytes& dataFile, const Bytes& backupFile, const FilterOutcome& outcome,
                                bool held, CarryOver& carry) {
  const Bytes appended = LinesWrittenMeanwhile(backupFile, outcome, held);
  carry.looked = true;
  carry.linesFound = !appended.empty();
  CloseFile(outcome.dataNumber);
  if (!appended.empty()) {
    try {
      if (held) {
        AppendLinesWhole(outcome.tempNumber, appended);
      } else {
        AppendLinesAtTheEnd(dataFile, appended);
      }
    } catch (Failure& failure) {
      failure.context.words = "cannot carry the lines appended meanwhile over to {role} {file}: {reason}";
      throw;
    }
  }
  carry.carried = true;
}

// The copy takes the data file's place in one step while every other
// program's opening of it waits, and the lines written to the old data file
// meanwhile are carried over; then the others go on.
void ReplaceHoldingOthersOut(const Bytes& dataFile, const Bytes& backupFile, const FilePlace& dataPlace,
                             const FilePlace& tempPlace, RunProgress& progress, const FilterOutcome& outcome,
                             CarryOver& carry, bool& replaced) {
  const bool held = HoldOthersOpenings(outcome.tempNumber);
  try {
    ReplaceFile(tempPlace, dataPlace);
    // From here the copy is the data file: it stays whatever happens.
    progress.createdCopy.clear();
    replaced = true;
    progress.replaced = true;
    CarryLinesWrittenMeanwhile(dataFile, backupFile, outcome, held, carry);
  } catch (const Failure&) {
    if (held) LetOthersOpen(outcome.tempNumber);
    throw;
  }
  if (held) LetOthersOpen(outcome.tempNumber);
}

// A failure once the copy holds the data file's name says so: the purge
// happened, and the sysop must not take the backup for a spare.
void SayTheDataFileWasReplaced(Failure& failure, const Bytes& dataFile, const FilterOutcome& outcome,
                               const CarryOver& carry) {
  FailureContext& context = failure.context;
  // The copy's own operations name the copy: it is the data file now.
  if (context.file.dosPath == DosPathOf(outcome.tempFile)) context.file = PlaceOfFile(dataFile);
  if (context.words.empty()) context.words = "{reason}";
  context.words += "; QUINDARA.DAT is already the new data file, QUINDARA.BAK the old one";
  if (carry.looked && carry.linesFound && !carry.carried) {
    context.words += "; the lines appended to it meanwhile could not be carried over: they are only in QUINDARA.BAK";
  } else if (!carry.looked && failure.code != kConflictOrProtected) {
    // A change the look found says where it is kept already.
    context.words += "; lines appended to it meanwhile, if any, are only in QUINDARA.BAK";
  }
}

// Between the two renames there is no data file; both generations wait.
void SayNoDataFileStands(Failure& failure) {
  FailureContext& context = failure.context;
  if (context.words.empty()) context.words = "{reason}";
  context.words += "; no QUINDARA.DAT stands now: the old data file is QUINDARA.BAK, the new one QUINDARA.TMP";
}

// A restore that fails after the old backup went and before the copy took
// the data file's place: the copy is the one file that still holds the lines
// it was to put back, so it stays, and the line says where they are.
void KeepRestoredCopy(RunProgress& progress, Failure& failure) {
  progress.keepCreatedCopy = true;
  FailureContext& context = failure.context;
  if (context.words.empty()) context.words = "{reason}";
  context.words += "; QUINDARA.BAK, which the restore read, was deleted already: the restored data file is kept as "
                   "QUINDARA.TMP, which the next run deletes, so move it away first";
}

}  // namespace

// Keeps one generation of backup: the old backup goes, the data file gets
// the backup's name as a second name, and the copy takes the data file's
// place in one step, so that the data file's path always holds a complete
// data file. Where the file system allows no second name, the data file is
// renamed to the backup and the copy to the data file, as DOS does it. A
// dry run replaces nothing.
void ReplaceDataFile(RunProgress& progress, const RunSettings& settings, const FilterOutcome& outcome) {
  // The filter and the restore end in this section already.
  HonourStopRequest();
  if (progress.options.dryRun) {
    CloseFile(outcome.dataNumber);
    return;
  }
  const Bytes& dataFile = settings.dataFile;
  if (!Replaces(outcome)) {
    WriteLog(progress.log, "QUINDARA.DAT Data File is Current");
    // Every line made so far is out before a file is deleted or renamed.
    FlushLog(progress.log);
    CloseFile(outcome.dataNumber);
    CloseFile(outcome.tempNumber);
    DeleteFile(PlaceOr(outcome.tempPlace, outcome.tempFile));
    progress.createdCopy.clear();
    return;
  }
  const FilePlace dataPlace = PlaceOr(outcome.dataPlace, dataFile);
  const FilePlace tempPlace = PlaceOr(outcome.tempPlace, outcome.tempFile);
  FlushLog(progress.log);
  // A full disk shows here, before anything is deleted or moved.
  FlushOpenFile(outcome.tempNumber);
  HonourStopRequest();
  RefuseChangedDataFile(dataFile, dataPlace, outcome);
  // The mark the new data file will carry, taken while nothing has moved.
  const ReadOnlyMark mark = ReadOnlyMarkOf(outcome.dataNumber);
  const Bytes backupFile = JoinBytes(FirstDotStem(dataFile), "BAK");
  // The backup is found once, by the search that looks for an old one: its
  // new name's letter case is decided there (or, once an old one went, by
  // a second look).
  // The last step a stop request ends the run at: from the old backup's
  // deletion on, the replacement finishes first.
  HonourStopRequest();
  bool oldBackup = false;
  FilePlace backupPlace = FindPlace(backupFile, &oldBackup);
  // A restore read the lines it puts back from the old backup: once that is
  // deleted, they are only in the copy.
  const bool restoredOnlyInCopy = oldBackup && progress.options.restore;
  if (oldBackup) {
    DeleteFile(backupPlace);
    backupPlace = FindPlace(backupFile, &oldBackup);
  }
  // A restore's log names the lines it put back, and no backing up.
  if (!progress.options.restore) WriteLog(progress.log, "BackingUp   QUINDARA.DAT  as  QUINDARA.BAK");
  FlushLog(progress.log);
  // From the backup's second name on, the replacement finishes what it
  // began: a screen that goes away meanwhile is reported at the end.
  const bool screenHeld = HoldScreenFailures(progress.console, true);
  bool betweenRenames = false, replaced = false;
  CarryOver carry;
  try {
    if (LinkFile(dataPlace, backupPlace)) {
      progress.madeBackup = true;
      ReadyTheCopy(outcome);
      ReplaceHoldingOthersOut(dataFile, backupFile, dataPlace, tempPlace, progress, outcome, carry, replaced);
    } else {
      ReadyTheCopy(outcome);
      RenameFile(dataPlace, backupPlace);
      progress.madeBackup = true;
      // From here the copy holds the only new generation.
      progress.createdCopy.clear();
      betweenRenames = true;
      RenameFile(tempPlace, dataPlace);
      betweenRenames = false;
      replaced = true;
      progress.replaced = true;
      CarryLinesWrittenMeanwhile(dataFile, backupFile, outcome, false, carry);
    }
    // The second look came first: nothing that fails from here keeps the
    // lines a peer appended out of the new data file.
    FlushDirectoryOf(dataPlace);
    GiveReadOnlyMark(outcome.tempNumber, mark);
    FlushOpenFile(outcome.tempNumber);
    CloseFile(outcome.tempNumber);
  } catch (Failure& failure) {
    if (betweenRenames) SayNoDataFileStands(failure);
    if (replaced) SayTheDataFileWasReplaced(failure, dataFile, outcome, carry);
    if (restoredOnlyInCopy && !replaced && !betweenRenames) KeepRestoredCopy(progress, failure);
    throw;
  }
  HoldScreenFailures(progress.console, screenHeld);
}
