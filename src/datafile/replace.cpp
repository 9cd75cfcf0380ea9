#include "base/failure.h"
#include "config/config.h"
#include "datafile/datafile.h"
#include "files/files.h"
#include "phase/phase.h"

// Keeps one generation of backup: the old backup goes, the data file becomes
// the backup, the copy becomes the data file. Between the two renames no file
// stands at the data file's path. A dry run replaces nothing.
void ReplaceDataFile(RunProgress& progress, const RunSettings& settings, const FilterOutcome& outcome) {
  EnterSection(progress, 1008);
  if (progress.dryRun) return;
  const Bytes& dataFile = settings.dataFile;
  if (!outcome.purged) {
    WriteLog(progress.log, "QUINDARA.DAT Data File is Current");
    // Every line made so far is out before a file is deleted or renamed.
    FlushLog(progress.log);
    DeleteFiles(outcome.tempFile);
    progress.createdCopy.clear();
    return;
  }
  // The purge lines go out before the flush, which may take longer than a
  // line may wait.
  FlushLog(progress.log);
  // The copy reaches the disk before any name points at it.
  FlushFileToDisk(outcome.tempFile);
  // A record the verifier wrote while the copy ran is not in the copy:
  // moving nothing keeps it, and the next run filters it.
  if (!(IdentityOfPath(dataFile) == outcome.dataIdentity)) Raise(kPermissionDenied);
  const Bytes backupFile = JoinBytes(FirstDotStem(dataFile), "BAK");
  if (!SearchDirectory(backupFile).empty()) DeleteFiles(backupFile);
  WriteLog(progress.log, "BackingUp   QUINDARA.DAT  as  QUINDARA.BAK");
  FlushLog(progress.log);
  RenameFile(dataFile, backupFile);
  // From here the copy holds the only new generation: it stays whatever
  // happens.
  progress.createdCopy.clear();
  // The BBS and the verifier keep their access to the data file.
  AdoptFileTraits(outcome.tempFile, backupFile);
  RenameFile(outcome.tempFile, dataFile);
  FlushDirectoryOf(dataFile);
}
