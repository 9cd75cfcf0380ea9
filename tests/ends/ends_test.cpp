// Every end of a run appends the lines the log still holds; the notice and
// the "Program Error" report are shown only once they are in the log.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "datafile/datafile.h"
#include "ends/ends.h"
#include "files/files.h"
#include "phase/phase.h"
#include "run/run.h"
#include "support/phase_tree.h"

namespace {

struct RunEndsTest : ::testing::Test {
  PhaseTree t;
  // As the program sets it up: the screen is sent before every file event.
  RunEndsTest() {
    t.context.files.eventHook = [this] { FlushConsole(t.context.progress.console); };
  }
  // The log as it stood when the screen was first sent text containing
  // `shown`; "<never shown>" until then.
  std::string logWhenShown = "<never shown>";

  void WatchScreenFor(std::string shown) {
    auto write = Host().write;
    Host().write = [this, write, shown](int fd, const void* buffer, size_t count) {
      if (fd == 1 && logWhenShown == "<never shown>" &&
          std::string(static_cast<const char*>(buffer), count).find(shown) != std::string::npos) {
        logWhenShown = t.Log();
      }
      return write(fd, buffer, count);
    };
    // No one to press a key at the unrecoverable end.
    Host().isTerminal = [](int) { return false; };
  }

  void HoldTwoLines() {
    WriteLog(t.context.progress.log, "Processing QuinDara Data File");
    WriteLog(t.context.progress.log, "User: GONE @ V1  (Purged)");
    ASSERT_FALSE(t.tree.Exists("BBS.LOG")) << "the lines are held";
  }
};

constexpr char kHeld[] =
    "+ 05 Mar 09:07:03 Purvek  Processing QuinDara Data File\r\n"
    "+ 05 Mar 09:07:03 Purvek  User: GONE @ V1  (Purged)\r\n";

TEST_F(RunEndsTest, TheNormalEnd) {
  HoldTwoLines();
  // Without the phase harness's own flush: the end itself writes them.
  EXPECT_EQ(FinishRun(t.context.progress, 0, 0), kExitNormal);
  EXPECT_EQ(t.Log(), kHeld);
}

TEST_F(RunEndsTest, TheNoticeIsShownAfterTheHeldLinesAndLoggedAfterThem) {
  WatchScreenFor("FILE NOT FOUND");
  HoldTwoLines();
  try {
    StopWithNotice(t.context.progress, Notice{" *  QUINDARA.DAT FILE NOT FOUND  * ", true, "data file", "QDRLOG"},
                   "C:\\QDR\\QUINDARA.DAT");
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.status, kExitNotice);
  }
  EXPECT_EQ(logWhenShown, kHeld);
  EXPECT_EQ(t.Log(), std::string(kHeld) + "+ 05 Mar 09:07:03 Purvek   *  QUINDARA.DAT FILE NOT FOUND  * \r\n");
}

TEST_F(RunEndsTest, TheProgramErrorIsShownAfterTheHeldLines) {
  // Only the changed cells are sent: the blank after "Program" is not.
  WatchScreenFor("Program");
  HoldTwoLines();
  EXPECT_EQ(ReportProgramError(t.context.progress, Failure{61, {}, 0, nullptr}), 61);
  EXPECT_EQ(logWhenShown, kHeld);
  EXPECT_EQ(t.Log(), kHeld);
}

TEST_F(RunEndsTest, TheUnrecoverableEnd) {
  WatchScreenFor("Error 68");
  HoldTwoLines();
  EXPECT_EQ(EndUnrecoverable(t.context.progress.console, t.context.progress.log, 68, 1007, 0, 0, ""),
            kExitUnrecoverable);
  EXPECT_EQ(logWhenShown, kHeld);
  EXPECT_EQ(t.Log(), kHeld);
}

}  // namespace

// Every closing line fits in 79 columns with counts of seven digits, so a
// run over a big data file never wraps its last line on an 80-column screen.
TEST(ClosingLines, FitIn79ColumnsWithSevenDigitCounts) {
  constexpr int kMost = 9'999'999;
  for (const Bytes& line : {RunSummary(kMost, kMost), RunSummary(kMost, 0), DryRunSummary(kMost, kMost)}) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 79u);
  }
  EXPECT_EQ(RunSummary(3, 1), "Purged 1 of 3 records; the old data file is kept as QUINDARA.BAK.");
}
