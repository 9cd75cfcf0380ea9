// A full disk, wherever it strikes: every write from the Nth on refused
// (ENOSPC) or cut short, and a real small memory disk that the copy cannot
// fit on. The data file is never touched, the run ends with 61 on its
// "Program Error" line and in its exit status (or, when only log lines were
// lost, normally), the partial copy is deleted so that the disk has room
// again for the BBS, and the next run succeeds once there is room.
#include <errno.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "host/host.h"
#include "support/child_run.h"
#include "support/file_faults.h"
#include "support/replacing_tree.h"

namespace fs = std::filesystem;

namespace {

bool NamesDiskFull(const ChildRun& run) {
  return run.status == 61 && (run.output.find(ProgramErrorLine(61, 1007)) != std::string::npos ||
                              run.output.find(ProgramErrorLine(61, 1008)) != std::string::npos);
}

// The replacing tree with enough kept records that the copy fills two of its
// 64 KiB blocks and part of a third: the disk can fill in the middle of the
// copy (section 1007) and at its close (1008).
ReplacingTree ThreeBlockTree() {
  ReplacingTree bbs;
  for (int i = 0; i < 2500; ++i) {
    bbs.fixture.dataLines.push_back(DataRecord("V" + std::to_string(2000 + i), "SYSOP", "555-0100"));
  }
  TempTree probe;
  bbs.Build(probe);
  bbs.oldData = ContentAt(probe.root, kDataFile);
  bbs.newData = bbs.oldData;
  for (const std::string& dropped : {bbs.fixture.dataLines[1], bbs.fixture.dataLines[4]}) {
    bbs.newData.erase(bbs.newData.find(dropped + "\r\n"), dropped.size() + 2);
  }
  return bbs;
}

struct DiskFullCase {
  const char* name;
  std::size_t shortBy;  // 0: refused outright; else the disk takes that many bytes fewer
};
void PrintTo(const DiskFullCase& c, std::ostream* os) { *os << c.name; }

class DiskFullEverywhere : public ::testing::TestWithParam<DiskFullCase> {};

// The writes of a run: the log's first batch (its held lines go out before
// the copy is created), the copy's three blocks, then the log's two batches
// (what was held before the replacement, the backup line before the renames).
TEST_P(DiskFullEverywhere, FromEveryWriteOnTheDataFileStaysAndTheNextRunSucceeds) {
  const ReplacingTree bbs = ThreeBlockTree();
  ASSERT_GT(bbs.newData.size(), 2 * 65536u);
  ASSERT_LT(bbs.newData.size(), 3 * 65536u);
  int failures = 0, normal = 0;
  std::map<int, int> sections;  // where the failures struck
  for (int goodWrites = 0; goodWrites < 8; ++goodWrites) {
    SCOPED_TRACE("the disk fills after " + std::to_string(goodWrites) + " writes");
    TempTree tree;
    bbs.Build(tree);
    const std::size_t shortBy = GetParam().shortBy;
    const ChildRun run =
        RunPurvekInChild(tree.root, {"C:\\QDR"}, [goodWrites, shortBy] { FailWritesAfter(goodWrites, ENOSPC, shortBy); });
    if (run.status == 0) {
      // Only log lines met the full disk: they are lost, the job is done.
      ++normal;
      EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
      EXPECT_EQ(ContentAt(tree.root, kBackupFile), bbs.oldData);
      continue;
    }
    ++failures;
    EXPECT_TRUE(NamesDiskFull(run)) << run.status << "\n" << run.output;
    ++sections[run.output.find(ProgramErrorLine(61, 1007)) != std::string::npos ? 1007 : 1008];
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.oldData);
    EXPECT_EQ(ContentAt(tree.root, kBackupFile), kOlderBackup);
    EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
    EXPECT_EQ(FilesOutsideTheDataDirectory(tree.root), bbs.outside);
    const ChildRun next = RunPurvekInChild(tree.root);
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
    EXPECT_EQ(ContentAt(tree.root, kBackupFile), bbs.oldData);
    EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(normal, 0);
  // A block that is written shows the full disk at once: two in the copy
  // (also when the disk is full from the first write on, which only loses
  // the log's first batch); its last block goes out in the replacement,
  // after the purge lines (which a full disk loses first).
  EXPECT_EQ(sections[1007], 3);
  EXPECT_EQ(sections[1008], 2);
}

INSTANTIATE_TEST_SUITE_P(Writes, DiskFullEverywhere,
                         ::testing::Values(DiskFullCase{"Refused", 0}, DiskFullCase{"CutShort", 7}),
                         [](const ::testing::TestParamInfo<DiskFullCase>& param) { return std::string(param.param.name); });

// The copy does not fit on a real 64 KB memory disk.
TEST(DiskFull, ARealSmallDiskStopsTheCopyAndTheRunSucceedsOnceThereIsRoom) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  SmallDisk disk(64);
  if (!disk.mounted) GTEST_SKIP() << "tmpfs could not be mounted here";
  ReplacingTree bbs;
  // Enough records that the copy is larger than what is left.
  for (int i = 0; i < 400; ++i) bbs.fixture.dataLines.push_back(DataRecord("V" + std::to_string(2000 + i), "SYSOP"));
  bbs.Build(disk.directory);
  const std::string oldData = ContentAt(disk.directory.root, kDataFile);
  ASSERT_GT(oldData.size(), 16000u);
  // Fill the disk, then give back a little: the log still has room.
  const std::string filler = disk.directory.Path("FILLER");
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  fs::resize_file(filler, fs::file_size(filler) > 8192 ? fs::file_size(filler) - 8192 : 0);

  const std::uintmax_t freeBefore = fs::space(disk.directory.root).available;
  const ChildRun run = RunPurvekInChild(disk.directory.root);
  EXPECT_TRUE(NamesDiskFull(run)) << run.status << "\n" << run.output;
  EXPECT_EQ(ContentAt(disk.directory.root, kDataFile), oldData);
  EXPECT_EQ(ContentAt(disk.directory.root, kBackupFile), kOlderBackup);
  // The partial copy is gone: the BBS has the room it had before the run,
  // less the log lines.
  EXPECT_EQ(ContentAt(disk.directory.root, kTempFile), kMissing);
  EXPECT_GE(fs::space(disk.directory.root).available + 4096, freeBefore);

  fs::remove(filler);
  const ChildRun next = RunPurvekInChild(disk.directory.root);
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_EQ(ContentAt(disk.directory.root, kBackupFile), oldData);
  EXPECT_EQ(ContentAt(disk.directory.root, kTempFile), kMissing);
  std::string newData = oldData;
  for (const std::string& dropped : {bbs.fixture.dataLines[1], bbs.fixture.dataLines[4]}) {
    newData.erase(newData.find(dropped + "\r\n"), dropped.size() + 2);
  }
  EXPECT_EQ(ContentAt(disk.directory.root, kDataFile), newData);
}

// When the partial copy cannot be deleted either, it stays, and the next run
// deletes it first as it deletes any left-over copy.
TEST(DiskFull, ACopyThatCannotBeDeletedStaysForTheNextRun) {
  const ReplacingTree bbs;
  TempTree tree;
  bbs.Build(tree);
  // The copy's one block is the run's first write: the log's lines are held
  // until the replacement.
  const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [] {
    FailWritesAfter(0, ENOSPC);
    Host().unlink = [](const char*) {
      errno = EBUSY;
      return -1;
    };
  });
  EXPECT_TRUE(NamesDiskFull(run)) << run.status << "\n" << run.output;
  EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.oldData);
  EXPECT_NE(ContentAt(tree.root, kTempFile), kMissing);
  const ChildRun next = RunPurvekInChild(tree.root);
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
  EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
}

}  // namespace
