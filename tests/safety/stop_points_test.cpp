// A stop request at every step that asks for one, in turn: the first, the
// second, ... until the run gets through. Wherever it stops, the data file
// is as it was, no copy stays, the log says that the purge was abandoned
// after its purge lines, and standard error names the section; a run that
// no step stopped replaced the data file as usual. (The request is given to
// the steps through the host table; the signals themselves are sent to real
// runs in tests/e2e/stop_test.cpp.)
#include <signal.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/host.h"
#include "support/child_run.h"
#include "support/replacing_tree.h"

namespace {

TEST(StopPoints, EveryStepBeforeTheReplacementStopsCleanly) {
  const ReplacingTree bbs;
  std::set<int> sections;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("a stop requested before step " + std::to_string(step));
    ASSERT_LT(step, 200) << "the run never got through";
    TempTree tree;
    bbs.Build(tree);
    const ChildRun run = RunPurvekInChild(tree.root, {"C:\\QDR"}, [step] {
      Host().stopRequest = [left = step]() mutable { return --left <= 0 ? SIGTERM : 0; };
    });
    if (run.status == 0) {
      // No step asked once more: the replacement ran to its end.
      EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.newData);
      EXPECT_EQ(ContentAt(tree.root, kBackupFile), bbs.oldData);
      EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
      break;
    }
    ASSERT_EQ(run.status, 128 + SIGTERM) << run.output;
    EXPECT_EQ(ContentAt(tree.root, kDataFile), bbs.oldData);
    EXPECT_EQ(ContentAt(tree.root, kTempFile), kMissing);
    // The old backup may be gone already; the data file is never it.
    const std::string backup = ContentAt(tree.root, kBackupFile);
    EXPECT_TRUE(backup == kOlderBackup || backup == kMissing) << backup;
    EXPECT_EQ(run.output.find("Program Error"), std::string::npos) << run.output;
    const std::size_t line = run.output.find("purvek: stopped by SIGTERM in section ");
    ASSERT_NE(line, std::string::npos) << run.output;
    const int section = std::stoi(run.output.substr(line + 38, 4));
    sections.insert(section);
    EXPECT_TRUE(run.output.ends_with(" in section " + std::to_string(section) + "; QUINDARA.DAT left as it was\n"))
        << run.output;
    std::string log = ContentAt(tree.root, kLogFile);
    if (log.find("(Purged)") != std::string::npos) {
      log.resize(log.size() - 2);
      EXPECT_TRUE(log.ends_with("Purge abandoned: stopped by SIGTERM; QUINDARA.DAT left as it was")) << log;
    }
  }
  // Every section of the run asks, the copy's lines and the replacement's
  // first steps included.
  EXPECT_EQ(sections, (std::set<int>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}));
}

}  // namespace
