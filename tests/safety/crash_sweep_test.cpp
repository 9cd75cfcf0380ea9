// A replacing run is killed right after each single file operation in turn,
// from the first opening to the last flush, once as a crashed process (what
// the kernel got stays) and once as a power cut (only what was flushed
// stays, in every order the name changes may have reached the disk). After
// each, the data file's path holds the old or the new data file, complete,
// no record the run would keep is lost, no copy left behind carries a
// read-only mark, and the next run puts things right by itself. Only where
// the file system allows no second name (the backup made by renaming the
// data file) is there a moment without a data file: then the next run stops
// with the data file notice while both generations wait complete in the
// backup and the temporary file. The log lines that a run holds may be lost
// when the process dies, but never one made before a file was deleted,
// linked or renamed: they are out before the change.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "support/child_run.h"
#include "support/crash_host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/replacing_tree.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

struct SweepCase {
  const char* name;
  bool leftovers;        // a temporary file of a failed run as well
  bool bare;             // no older backup and no log yet
  bool noLinks = false;  // a file system that allows no second name
  bool readOnly = false; // the data file marked read-only by DOS
};
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

// Read-only as DOS sees it: user.DOSATTRIB 0x01, or no write bit for the
// owner. The marks the tree is built with are the text form.
bool MarkedReadOnly(const std::string& hostPath) {
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0) return false;
  char value[64];
  const ssize_t length = ::getxattr(hostPath.c_str(), "user.DOSATTRIB", value, sizeof value);
  const std::uint32_t attributes =
      length > 0 ? static_cast<std::uint32_t>(std::stoul(std::string(value, static_cast<std::size_t>(length)), nullptr, 16))
                 : 0;
  return (info.st_mode & S_IWUSR) == 0 || (attributes & 0x01) != 0;
}

class CrashSweep : public ::testing::TestWithParam<SweepCase> {
 protected:
  void Build(const TempTree& tree) const {
    bbs.Build(tree);
    if (GetParam().readOnly) SetDosAttrib(tree.Path(kDataFile), "0x21");
    if (GetParam().leftovers) tree.Write(kTempFile, "half a copy\r\n");
    if (GetParam().bare) {
      fs::remove(tree.Path(kBackupFile));
      fs::remove(tree.Path(kLogFile));
    }
  }

  enum class State { OldData, NewData, Window };

  // In the child: the crash host over the fault of the case.
  static std::function<void()> Prepare(const CrashPlan& plan) {
    return [&plan] {
      if (GetParam().noLinks) RefuseLinks();
      InstallCrashHost(plan);
    };
  }

  // What a crash left at root; a broken invariant fails the test.
  State Inspect(const std::string& root) {
    EXPECT_EQ(FilesOutsideTheDataDirectory(root), bbs.outside);
    // A copy left behind can always be deleted by the next run.
    if (ContentAt(root, kTempFile) != kMissing) {
      EXPECT_FALSE(MarkedReadOnly(root + "/" + kTempFile)) << "a left-over copy is read-only";
    }
    const std::string data = ContentAt(root, kDataFile);
    if (data == kMissing) {
      EXPECT_TRUE(GetParam().noLinks) << "the data file went missing";
      // Only between the two renames: both generations complete.
      EXPECT_EQ(ContentAt(root, kBackupFile), bbs.oldData);
      EXPECT_EQ(ContentAt(root, kTempFile), bbs.newData);
      return State::Window;
    }
    if (data == bbs.newData) {
      EXPECT_EQ(ContentAt(root, kBackupFile), bbs.oldData);
      return State::NewData;
    }
    EXPECT_EQ(data, bbs.oldData) << "the data file is neither the old nor the new one";
    return State::OldData;
  }

  // The next ordinary run, and what it leaves.
  void Recover(const std::string& root, State state) {
    // The backup is the old, read-only data file already (a second name of
    // it) while the data file still is that file: the next run meets a
    // read-only backup, as after any run on a read-only data file, and
    // leaves everything as it is until the sysop clears the mark.
    if (state == State::OldData && ContentAt(root, kBackupFile) == bbs.oldData &&
        MarkedReadOnly(root + "/" + kBackupFile)) {
      const ChildRun blocked = RunPurvekInChild(root);
      EXPECT_EQ(blocked.status, 75) << blocked.output;
      EXPECT_EQ(ContentAt(root, kDataFile), bbs.oldData);
      SetDosAttrib(root + "/" + kBackupFile, "0x20");
    }
    ChildRun next = RunPurvekInChild(root);
    if (state == State::Window) {
      EXPECT_EQ(next.status, 1) << next.output;
      EXPECT_NE(next.output.find("QUINDARA.DAT FILE NOT FOUND"), std::string::npos) << next.output;
      EXPECT_EQ(ContentAt(root, kDataFile), kMissing);
      EXPECT_EQ(ContentAt(root, kBackupFile), bbs.oldData);
      EXPECT_EQ(ContentAt(root, kTempFile), bbs.newData);
      // The sysop gives the temporary file the data file's name back.
      fs::rename(root + "/" + kTempFile, root + "/" + kDataFile);
      next = RunPurvekInChild(root);
      const std::string log = ContentAt(root, kLogFile);
      EXPECT_NE(log.find("QUINDARA.DAT Data File is Current\r\n", log.size() - 40), std::string::npos) << log;
    }
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(ContentAt(root, kDataFile), bbs.newData);
    EXPECT_EQ(ContentAt(root, kBackupFile), bbs.oldData);
    EXPECT_EQ(ContentAt(root, kTempFile), kMissing);
    EXPECT_EQ(FilesOutsideTheDataDirectory(root), bbs.outside);
  }

  // A killed run may lose the lines it holds, never those made before it
  // deleted or renamed a file: all of them are in the log, in their order.
  void ExpectLogLinesBeforeEachChange(const std::string& root, State state) const {
    static const char* const kLines[] = {
        "Processing QuinDara Data File\r\n", "User: GONE USER @ V1002  (Purged)\r\n",
        "User: LEFT LONG AGO @ V1005  (Purged)\r\n", "BackingUp   QUINDARA.DAT  as  QUINDARA.BAK\r\n"};
    std::size_t made = 0;  // how many of them must be out
    if (GetParam().leftovers && ContentAt(root, kTempFile) != "half a copy\r\n") made = 1;  // the old copy went
    if (!GetParam().bare && ContentAt(root, kBackupFile) == kMissing) made = 3;            // the old backup went
    if (ContentAt(root, kBackupFile) == bbs.oldData) made = 4;                             // the backup was made
    if (state != State::OldData) made = 4;                                                 // a rename happened
    const std::string log = ContentAt(root, kLogFile);
    std::size_t at = 0;
    for (std::size_t line = 0; line < made; ++line) {
      const std::size_t found = log.find(kLines[line], at);
      EXPECT_NE(found, std::string::npos) << "lost: " << kLines[line] << "log:\n" << log;
      if (found == std::string::npos) return;
      at = found;
    }
  }

  const ReplacingTree bbs;

  // The sweep reached every stage of the replacement.
  static void ExpectEveryStageReached(int operations, std::map<State, int>& seen) {
    RecordProperty("operations", operations);
    EXPECT_GT(operations, 10);
    EXPECT_GT(seen[State::OldData], 0);
    EXPECT_EQ(seen[State::Window] > 0, GetParam().noLinks);
    EXPECT_GT(seen[State::NewData], 0);
  }
};

TEST_P(CrashSweep, ProcessKilledAfterEveryOperation) {
  std::map<State, int> seen;
  int operations = 0;
  for (int crashAfter = 1;; ++crashAfter) {
    SCOPED_TRACE("killed after operation " + std::to_string(crashAfter));
    TempTree tree;
    Build(tree);
    const CrashPlan plan{tree.root, crashAfter, false, ""};
    const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, Prepare(plan));
    if (!run.killed) {
      // The whole run needed fewer operations: it went through normally.
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
      operations = crashAfter - 1;
      break;
    }
    const State state = Inspect(tree.root);
    ++seen[state];
    ExpectLogLinesBeforeEachChange(tree.root, state);
    Recover(tree.root, state);
    if (HasFailure()) break;
  }
  ExpectEveryStageReached(operations, seen);
}

TEST_P(CrashSweep, PowerCutAfterEveryOperation) {
  std::map<State, int> seen;
  int operations = 0;
  for (int crashAfter = 1;; ++crashAfter) {
    TempTree tree, states;
    Build(tree);
    const CrashPlan plan{tree.root, crashAfter, true, states.root};
    const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, Prepare(plan), WritePowerCutStates);
    if (!run.killed) {
      // A run that has ended with 0 has made its replacement durable: the
      // power may go at once.
      EXPECT_EQ(run.status, 0) << run.output;
      for (int variant = 0; fs::exists(states.Path(std::to_string(variant))); ++variant) {
        SCOPED_TRACE("power cut after the end, " + std::to_string(variant) + " unflushed name changes kept");
        EXPECT_EQ(Inspect(states.Path(std::to_string(variant))), State::NewData);
      }
      operations = crashAfter - 1;
      break;
    }
    int variants = 0;
    for (; fs::exists(states.Path(std::to_string(variants))); ++variants) {
      SCOPED_TRACE("power cut after operation " + std::to_string(crashAfter) + ", " + std::to_string(variants) +
                   " unflushed name changes kept");
      const std::string root = states.Path(std::to_string(variants));
      const State state = Inspect(root);
      ++seen[state];
      Recover(root, state);
    }
    EXPECT_GT(variants, 0) << "no state written after operation " << crashAfter;
    if (HasFailure()) break;
  }
  ExpectEveryStageReached(operations, seen);
}

// Every call refused in turn (EIO), the run going on: each run ends as its
// rules say, and its line is honest about what stands. Before the copy took
// the data file's place, no copy of this run stays (unless deleting it was
// the call refused) and nothing speaks of a replacement; after it, the line
// says that QUINDARA.DAT is the new data file and QUINDARA.BAK the old one,
// and the log has no "Purge abandoned" line; between two renames, that
// neither stands under the data file's name. The next run puts things right.
TEST_P(CrashSweep, EveryCallRefusedInTurn) {
  std::map<State, int> seen;
  int operations = 0;
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE("call " + std::to_string(failAt) + " refused");
    TempTree tree, notes;
    Build(tree);
    const FaultPlan plan{failAt, EIO, notes.Path("struck"), {}};
    const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [&plan] {
      if (GetParam().noLinks) RefuseLinks();
      InstallFaultHost(plan);
    });
    ASSERT_FALSE(run.killed) << run.output;
    const std::string call = ContentAt(notes.root, "struck");
    if (call == kMissing) {
      // The whole run needed fewer calls.
      EXPECT_EQ(run.status, 0) << run.output;
      operations = failAt - 1;
      break;
    }
    SCOPED_TRACE("the call refused: " + call);
    const State state = Inspect(tree.root);
    ++seen[state];
    const bool failed = run.status != 0;
    // Every failure names its file: an entry closed before the failure was
    // described keeps its path.
    EXPECT_EQ(run.output.find(" : "), std::string::npos) << run.output;
    if (failed && state == State::NewData) {
      EXPECT_NE(run.output.find("QUINDARA.DAT is already the new data file, QUINDARA.BAK the old one"),
                std::string::npos)
          << run.output;
      const std::string log = ContentAt(tree.root, kLogFile);
      EXPECT_EQ(log.find("Purge abandoned"), std::string::npos) << log;
    } else {
      EXPECT_EQ(run.output.find("already the new data file"), std::string::npos) << run.output;
    }
    if (failed && state == State::Window) {
      EXPECT_NE(run.output.find("no QUINDARA.DAT stands now"), std::string::npos) << run.output;
    }
    if (failed && state == State::OldData && call != "unlink") {
      const std::string copy = ContentAt(tree.root, kTempFile);
      EXPECT_TRUE(copy == kMissing || copy == "half a copy\r\n") << "a failed copy stayed";
    }
    Recover(tree.root, state);
    if (HasFailure()) break;
  }
  // Where no second name is allowed, the run's second rename refused leaves
  // the window between the renames. The count of calls before it can move
  // with the run's timing (a log batch more), so the sweep may step over it:
  // then it is refused by name.
  if (GetParam().noLinks && seen[State::Window] == 0) {
    TempTree tree, notes;
    Build(tree);
    const FaultPlan plan{2, EIO, notes.Path("struck"), "rename"};
    const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [&plan] {
      RefuseLinks();
      InstallFaultHost(plan);
    });
    ASSERT_FALSE(run.killed) << run.output;
    EXPECT_EQ(ContentAt(notes.root, "struck"), "rename");
    if (Inspect(tree.root) == State::Window) {
      ++seen[State::Window];
      EXPECT_NE(run.output.find("no QUINDARA.DAT stands now"), std::string::npos) << run.output;
    }
  }
  ExpectEveryStageReached(operations, seen);
}

INSTANTIATE_TEST_SUITE_P(Trees, CrashSweep,
                         ::testing::Values(SweepCase{"FirstRun", false, true}, SweepCase{"OlderBackup", false, false},
                                           SweepCase{"AndAFailedRunsCopy", true, false},
                                           SweepCase{"ReadOnlyDataFile", false, false, false, true},
                                           SweepCase{"NoSecondNames", false, false, true},
                                           SweepCase{"NoSecondNamesReadOnly", true, false, true, true}),
                         [](const ::testing::TestParamInfo<SweepCase>& param) { return std::string(param.param.name); });

}  // namespace
