// A reader of the screen that goes away (`purvek | head -c N`, a pager the
// sysop quits, a pipe whose reader is gone before the run starts) ends the
// run as a screen that is not there: status 68, one line on standard error,
// and no copy left behind. A reader gone before the start ends the run at
// the first file it would open, before it opens it. --help and --version
// on such a pipe end quietly with 0.
#include <gtest/gtest.h>

#include <string>

#include "support/phase_tree.h"
#include "support/run_program.h"
#include "support/slow_tools.h"
#include "support/temp_tree.h"

namespace {

// Far more than a pipe holds, fewer where every process is slow.
int Records() { return UnderSlowTools() ? 8000 : 30000; }

ProgramOptions Night(const TempTree& tree) {
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.arguments = {"C:\\QDR"};
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  return options;
}

TEST(BrokenPipe, AReaderThatGoesAwayEndsTheRunWith68AndLeavesNoCopy) {
  TempTree tree;
  // Far more screen output than a pipe holds, most of it while the copy is
  // written.
  WriteTreeWithDrops(tree, 300, Records(), "");
  const std::string data = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  const ProgramResult whole = RunRedirected(Night(tree));
  ASSERT_EQ(whole.status, 0) << whole.errors;
  const std::size_t copyStarts = whole.output.find("Scanning QUINDARA.DAT");
  ASSERT_NE(copyStarts, std::string::npos);
  ASSERT_GT(whole.output.size(), copyStarts + 200000);
  // A fresh tree for each reader: the first run replaced the data file.
  const struct {
    const char* name;
    long bytes;
    const char* section;  // where the screen went
  } readers[] = {
      {"head -c during the copy", static_cast<long>(copyStarts) + 1000, "1007"},
      // Before the configuration file is opened.
      {"a reader gone before the start", 0, "1002"},
  };
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.name);
    TempTree fresh;
    WriteTreeWithDrops(fresh, 300, Records(), "");
    ProgramOptions options = Night(fresh);
    options.readOutputBytes = reader.bytes;
    const ProgramResult run = RunRedirected(options);
    EXPECT_EQ(run.status, 68) << run.errors;
    EXPECT_EQ(run.errors.rfind("purvek: Program Error 6800:", 0), 0u) << run.errors;
    EXPECT_EQ(run.errors.substr(27, 4), reader.section) << run.errors;
    EXPECT_NE(run.errors.find(": the screen went away: the reader of standard output has gone\n"), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    EXPECT_FALSE(fresh.Exists("QDR/QUINDARA.TMP"));
    EXPECT_FALSE(fresh.Exists("QDR/QUINDARA.BAK"));
    EXPECT_EQ(ReadHostFile(fresh.Path("QDR/QUINDARA.DAT")), data);
    if (reader.bytes == 0) {
      const std::string log = fresh.Exists("BBS.LOG") ? ReadHostFile(fresh.Path("BBS.LOG")) : std::string();
      EXPECT_EQ(log.find("Processing"), std::string::npos) << log;
    }
  }
}

TEST(BrokenPipe, HelpAndVersionOnAPipeWhoseReaderHasGoneEndQuietly) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    ProgramOptions options;
    options.program = PURVEK_BINARY;
    options.arguments = {option};
    options.environment = TestEnvironment();
    options.readOutputBytes = 0;
    const ProgramResult run = RunRedirected(options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
  }
}

}  // namespace
