// What a purge and a restore both do before they copy: one run at a time,
// the owner check, the temporary copy created for this run alone, and the
// data file opened for reading.
#include "config/config.h"
#include "datafile/datafile.h"
#include "files/files.h"
#include "phase/phase.h"
#include "replacement/replacement.h"

int StartCopy(RunProgress& progress, const Bytes& dataFile, FilterOutcome& outcome) {
  // One run at a time on a data file, a dry run too: before anything in its
  // directory is deleted or opened.
  // The data file is found once, there: every later step acts on that
  // entry of the locked directory.
  outcome.dataPlace = LockDirectoryOf(dataFile);
  // A run that could not give the new data file the old one's owner and
  // group stops before it creates anything.
  CheckOwnerCanBeKept(outcome.dataPlace);
  // Nor one whose data file has other names: they could lead anywhere.
  RefuseOtherNames(outcome.dataPlace, JoinBytes(FirstDotStem(dataFile), "BAK"));
  // A dry run makes no copy, and leaves one that a failed run left.
  if (!progress.options.dryRun) {
    // Every line made so far is out before a file is deleted or created, so
    // that a log the lines create takes the letter case of the directory as
    // it was. A temporary file left by a failed run goes first.
    FlushLog(progress.log);
    bool leftOver = false;
    const FilePlace leftOverPlace = FindPlace(outcome.tempFile, &leftOver);
    if (leftOver) DeleteFile(leftOverPlace);
    // Always a new file, for this run alone: an entry of its name that the
    // search did not see (a hidden one) goes first, or the opening refuses.
    outcome.tempNumber = FreeFileNumber();
    OpenFile(outcome.tempFile, outcome.tempNumber, FileMode::TextCreate);
    // The copy is this run's: a failure before the data file is moved
    // deletes it (the error trap does), where it was created.
    outcome.tempPlace = PlaceOfOpenFile(outcome.tempNumber);
    progress.createdCopy = outcome.tempFile;
    progress.createdCopyPlace = outcome.tempPlace;
    try {
      progress.createdCopyIdentity = IdentityOfOpenFile(outcome.tempNumber);
    } catch (const Failure&) {
      // Without its identity the trap would not know the copy: it goes
      // here, by its name, which it took a moment ago as a new file while
      // the run holds its directory's lock.
      DiscardFile(outcome.tempFile);
      progress.createdCopy.clear();
      throw;
    }
  }
  const int dataNumber = FreeFileNumber();
  OpenFile(dataFile, dataNumber, FileMode::TextRead);
  // The file opened has no other name either, or nothing of it is read.
  RefuseOtherNamesOfOpenFile(dataNumber, JoinBytes(FirstDotStem(dataFile), "BAK"));
  // Taken from the handle at once, so that a record the verifier adds while
  // the copy runs is noticed before the copy replaces the data file.
  outcome.dataIdentity = IdentityOfOpenFile(dataNumber);
  // The copy takes the data file's traits only once the data file is the
  // backup; until then nobody the data file keeps out may read it. The
  // access comes from the handle of the file that is copied.
  if (outcome.tempNumber != 0) LimitCopyAccess(outcome.tempNumber, dataNumber);
  return dataNumber;
}
