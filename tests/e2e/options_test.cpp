// The command line as a sysop or a batch job writes it: options anywhere
// before "--", read left to right before anything else; every other
// argument is part of the command tail, and no option's text ever is.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace {

// Begins with "; " because it is appended to the reason a message gives, and it has no line end of
// its own, so the "takes no value" case in Cases adds one.
const std::string kUsage = "; usage: purvek [OPTION]... [--] [DIRECTORY | CONFIG-FILE], or purvek --help";
// Opens with the quote that closes the option's name: "purvek: unknown option \"--bogus" followed
// by this is the complete expected line. It is built from kUsage, which must stay defined above
// it.
const std::string kUnknown = "\"" + kUsage + "\n";
// Expected in place of kUnknown once a path word stands before the bad option: "-x C:\QDR" gets
// the short message, "C:\QDR -x" gets this one with the added hint.
const std::string kAfterPath = "\"" + kUsage + "; options may stand anywhere, and \"--\" makes the rest a path\n";

// A case's words as a test name.
std::string TestName(const char* words) {
  std::string name;
  // GoogleTest takes only letters, digits and underscores in a parameter's name, so "-h" becomes
  // "_h". Names must also stay unique after this, so two cases of one suite may not differ in
  // punctuation alone. The cast keeps a negative char away from isalnum.
  for (const char* p = words; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// A command line that is answered from its options alone. OptionTest demands an untouched tree for
// every row, so a command line that gets as far as purging belongs in RanCase.
struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* drives;    // PURVEK_DRIVES; null: C: is the tree
  int status;
  std::string output;    // standard output starts with it ("": nothing at all)
  std::string errors;    // standard error, exactly
};

// The rows with drives "C" give a mapping without the "=" and directory that the default has, and
// still expect the plain answer to the option, which shows that options are judged first. The
// order of arguments matters likewise: "--help --bogus" ends with 0 and the help, "--bogus --help"
// with 2.
std::vector<OptionCase> Cases() {
  // Only the first line of the help; the test compares it as a prefix, so the text below it may
  // change freely.
  const std::string help = "Usage: purvek [OPTION]... [--] [DIRECTORY | CONFIG-FILE]\n";
  return {
      {"an unknown option", {"--bogus"}, nullptr, 2, "", "purvek: unknown option \"--bogus" + kUnknown},
      {"an unknown short option before a path", {"-x", "C:\\QDR"}, nullptr, 2, "",
       "purvek: unknown option \"-x" + kUnknown},
      {"a lone dash is an option", {"-"}, nullptr, 2, "", "purvek: unknown option \"-" + kUnknown},
      {"left to right: the unknown one after a good one", {"--dry-run", "--bogus"}, nullptr, 2, "",
       "purvek: unknown option \"--bogus" + kUnknown},
      {"left to right: help answers before a later unknown one", {"--help", "--bogus"}, nullptr, 0, help, ""},
      {"left to right: an unknown one before help", {"--bogus", "--help"}, nullptr, 2, "",
       "purvek: unknown option \"--bogus" + kUnknown},
      {"help", {"--help"}, nullptr, 0, help, ""},
      {"-h", {"-h"}, nullptr, 0, help, ""},
      {"version", {"--version"}, nullptr, 0, "purvek (Purvek/2) v2.10\n", ""},
      {"options come before the drive mapping", {"--version"}, "C", 0, "purvek (Purvek/2) v2.10\n", ""},
      {"an unknown option before the drive mapping", {"--bogus"}, "C", 2, "",
       "purvek: unknown option \"--bogus" + kUnknown},
      {"a malformed purge limit before the drive mapping", {"--max-purge=half"}, "C", 2, "",
       "purvek: malformed option \"--max-purge=half\": --max-purge takes a count (--max-purge=10) or a "
       "percentage from 0 to 100 (--max-purge=50%)\n"},
      {"help after a path", {"C:\\QDR", "--help"}, nullptr, 0, help, ""},
      {"an unknown option after a path", {"C:\\QDR", "-x"}, nullptr, 2, "",
       "purvek: unknown option \"-x" + kAfterPath},
      {"an unknown long option between paths", {"C:\\MY", "--bogus", "BBS"}, nullptr, 2, "",
       "purvek: unknown option \"--bogus" + kAfterPath},
      {"an unknown letter after a known one", {"-nx"}, nullptr, 2, "",
       "purvek: unknown option \"-x\" in \"-nx" + kUnknown},
      {"a value for an option that takes none", {"--dry-run=yes"}, nullptr, 2, "",
       "purvek: option \"--dry-run=yes\" takes no value" + kUsage + "\n"},
      {"a shortened option", {"--vers"}, nullptr, 0, "purvek (Purvek/2) v2.10\n", ""},
      {"a group of letters", {"-nh"}, nullptr, 0, help, ""},
      {"a malformed purge limit after a path", {"C:\\QDR", "--max-purge=half"}, nullptr, 2, "",
       "purvek: malformed option \"--max-purge=half\": --max-purge takes a count (--max-purge=10) or a "
       "percentage from 0 to 100 (--max-purge=50%)\n"},
  };
}

class OptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTest, StatusAndStreams) {
  const OptionCase& c = GetParam();
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"SYSOP"};
  // GONE is not among the users, so a run that wrongly got past its options would purge that
  // record, and the comparison of the data file at the end would notice.
  fixture.dataLines = DataRecords({"SYSOP", "GONE"});
  WriteBbsTree(tree, fixture);
  const std::string data = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.arguments = c.arguments;
  options.environment = TestEnvironment({std::string("PURVEK_DRIVES=") + (c.drives ? c.drives : "C=" + tree.root)});
  // The configuration lies here, so even a command line without a path would find something to run
  // if its options were let through.
  options.workingDirectory = tree.Path("QDR");
  ProgramResult run = RunRedirected(options);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.output.substr(0, c.output.size()), c.output);
  // An empty prefix matches any output, so silence needs a check of its own.
  if (c.output.empty()) {
    EXPECT_EQ(run.output, "");
  }
  EXPECT_EQ(run.errors, c.errors);
  // Nothing was touched: no log, the data file as it was, no copy.
  EXPECT_FALSE(tree.Exists("BBS.LOG"));
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), data);
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OptionCase>& param) {
                           return TestName(param.param.name);
                         });

// "--" ends the options, so that the command tail may begin with "-": here
// the directory "-CFG" beside the working directory holds the configuration.
TEST(CommandLine, DoubleDashEndsTheOptions) {
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"SYSOP"};
  fixture.dataLines = DataRecords({"SYSOP", "GONE"});
  WriteBbsTree(tree, fixture);
  // The copy still names the data file by its DOS path, so a run configured from here works on the
  // one in QDR. The directory is in capitals while the argument below is "-cfg": the path must be
  // found whatever its case.
  tree.Write("-CFG/QUINDARA.CFG", ReadHostFile(tree.Path("QDR/QUINDARA.CFG")));
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  options.workingDirectory = tree.root;

  // This run comes first because it must leave the tree alone; the one after "--" replaces the
  // data file. Both share the options object, and only the arguments change.
  options.arguments = {"-cfg"};
  ProgramResult asOption = RunRedirected(options);
  EXPECT_EQ(asOption.status, 2);
  EXPECT_EQ(asOption.errors, "purvek: unknown option \"-cfg" + kUnknown);

  options.arguments = {"--", "-cfg"};
  ProgramResult asPath = RunRedirected(options);
  EXPECT_EQ(asPath.status, 0) << asPath.output << asPath.errors;
  EXPECT_EQ(asPath.errors, "");
  // The kept old file shows that a real purge ran, and the missing GONE that it used the copied
  // configuration to reach the right data file.
  EXPECT_TRUE(tree.Exists("QDR/QUINDARA.BAK"));
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")).find("GONE"), std::string::npos);
}

// What ran for each command line: a dry run or a purge, and with which
// configuration. Four configurations, each with its own data file of its own
// size, so that the closing line tells both.
struct RanCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string closing;    // the last line of the screen; "": nothing drawn
  // Compared with the data directory in the setups of RanTest, not with the configuration's: "--
  // -n" reads QDR/-N but replaces the file in FIVE.
  const char* replaced;   // the data file's directory that the run replaced, or ""
  std::string errors;     // standard error starts with it
  // Added after PURVEK_DRIVES; the default lets a row end at its errors.
  std::vector<std::string> environment = {};
};
// GoogleTest finds this by the argument's type and prints the case's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const RanCase& c, std::ostream* os) { *os << c.name; }

// The totals follow from the setups in RanTest: the SYSOP records kept plus one GONE. ALT keeps 2,
// hence "1 of 3". Changing a count there means changing it here.
std::vector<RanCase> RanCases() {
  const std::string alt = "1 of 3 records";   // C:\ALT
  const std::string here = "1 of 2 records";  // the working directory's, for C:\QDR
  const std::string two = "1 of 4 records";   // C:\MY BBS, for C:\TWO
  const std::string dash = "1 of 5 records";  // C:\-N, for C:\FIVE
  auto purged = [](const std::string& counts) { return "Purged " + counts + "; the old data file is kept as QUINDARA.BAK."; };
  auto dry = [](const std::string& counts) {
    return "Dry run: " + counts + " would be purged; no file was changed.";
  };
  // Some rows rest on rules worth knowing. Path words are joined with a blank even across an
  // option, so "C:\MY -n BBS" is C:\MY BBS. A repeated limit is settled by the last one: 0 and
  // then 100% purges. After "--", "ALT --dry-run" is cut to a DOS name: eight characters "ALT
  // --DR", three more as the extension "Y-R", and the final "un" is dropped.
  return {
      {"no argument", {}, 0, purged(here), "QDR", ""},
      {"an option alone", {"-n"}, 0, dry(here), "", ""},
      {"a path alone", {"C:\\ALT"}, 0, purged(alt), "ALT", ""},
      {"an option before the path", {"--dry-run", "C:\\ALT"}, 0, dry(alt), "", ""},
      {"an option after the path", {"C:\\ALT", "--dry-run"}, 0, dry(alt), "", ""},
      {"a short option after the configuration file", {"C:\\ALT\\QUINDARA.CFG", "-n"}, 0, dry(alt), "", ""},
      {"an option between the parts of a path", {"C:\\MY", "-n", "BBS"}, 0, dry(two), "", ""},
      {"options on both sides", {"--max-purge=0", "C:\\ALT", "--max-purge=100%"}, 0, purged(alt), "ALT", ""},
      {"an option after the path still counts", {"C:\\ALT", "--max-purge=0"}, 59, "", "",
       "purvek: Program Error 5900:1008: the run would purge 1 of 3 records, more than 0, "},
      {"POSIXLY_CORRECT changes nothing", {"C:\\ALT", "-n"}, 0, dry(alt), "", "", {"POSIXLY_CORRECT=1"}},
      {"after -- a dash begins a path", {"--", "-n"}, 0, purged(dash), "FIVE", ""},
      {"an option before -- and a path after it", {"-n", "--", "-n"}, 0, dry(dash), "", ""},
      // What follows "--" is path, whatever it looks like.
      {"an option after -- is part of the path", {"--", "C:\\ALT", "--dry-run"}, 1,
       " *  QUINDARA.CFG NOT FOUND  * ", "",
       "purvek: configuration file C:\\ALT --DR.Y-R\\QUINDARA.CFG ("},
      {"an unknown option after a path", {"C:\\ALT", "--dryrun"}, 2, "", "",
       "purvek: unknown option \"--dryrun" + kAfterPath},
  };
}

class RanTest : public ::testing::TestWithParam<RanCase> {};

TEST_P(RanTest, WhatRanAndItsStatus) {
  const RanCase& c = GetParam();
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"SYSOP"};
  // The fixture supplies only the user file and its surroundings; the loop below writes the four
  // configurations and their data files.
  fixture.config = false;
  fixture.dataFile = false;
  WriteBbsTree(tree, fixture);
  // Each kept count differs, so the total in the closing line identifies the configuration. Two of
  // the data directories are named unlike their configuration's, so the replaced file confirms it
  // independently.
  const struct {
    const char* config;  // the configuration's directory
    const char* data;    // its data file's
    int kept;
  } setups[] = {{"QDR", "QDR", 1}, {"ALT", "ALT", 2}, {"MY BBS", "TWO", 3}, {"QDR/-N", "FIVE", 4}};
  // What each data file held before the run, in the order of setups; the last loop pairs the two
  // by index.
  std::vector<std::string> dataFiles;
  for (const auto& setup : setups) {
    tree.MakeDirectory(setup.config);
    tree.MakeDirectory(setup.data);
    tree.Write(std::string(setup.config) + "/QUINDARA.CFG",
               "QDRLOG C:\\" + std::string(setup.data) + "\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
    // The heading line is not counted as a record: with one SYSOP and one GONE the run reports "1
    // of 2 records".
    std::string data = "[VERIFIED]\r\n";
    for (const std::string& line : DataRecords(std::vector<std::string>(setup.kept, "SYSOP"))) data += line + "\r\n";
    data += DataRecord("V9", "GONE") + "\r\n";
    tree.Write(std::string(setup.data) + "/QUINDARA.DAT", data);
    dataFiles.push_back(data);
  }
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.arguments = c.arguments;
  std::vector<std::string> environment = {"PURVEK_DRIVES=C=" + tree.root};
  environment.insert(environment.end(), c.environment.begin(), c.environment.end());
  options.environment = TestEnvironment(environment);
  // With no path the run takes the configuration in QDR, and the relative path "-n" is looked up
  // below it, as QDR/-N.
  options.workingDirectory = tree.Path("QDR");
  const ProgramResult run = RunRedirected(options);
  EXPECT_EQ(run.status, c.status) << run.output << run.errors;
  // Only the start is compared, since the messages go on with paths of the scratch tree; a case
  // that expects no errors is held to complete silence below.
  EXPECT_EQ(run.errors.substr(0, c.errors.size()), c.errors) << run.errors;
  if (c.errors.empty()) {
    EXPECT_EQ(run.errors, "");
  }
  // A run refused for its options or by the purge limit must not claim either outcome.
  if (c.closing.empty()) {
    EXPECT_EQ(run.output.find("Purged"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Dry run"), std::string::npos) << run.output;
  } else {
    const std::string tail = c.closing + "\r\n";
    // Has to stop the test here: with a shorter output the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(run.output.size(), tail.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail) << run.output;
  }
  // Only the data file of the run that purged was replaced.
  for (std::size_t i = 0; i < std::size(setups); ++i) {
    const std::string data = setups[i].data;
    SCOPED_TRACE(data);
    // At most one directory matches. For a dry run or a failed run none does, so all four data
    // files must be as they were written.
    const bool replaced = data == c.replaced;
    EXPECT_EQ(tree.Exists(data + "/QUINDARA.BAK"), replaced);
    // Checks both directions: the replaced file must really differ from what was written, and the
    // others must be equal to it byte for byte.
    EXPECT_EQ(ReadHostFile(tree.Path(data + "/QUINDARA.DAT")) == dataFiles[i], !replaced);
    EXPECT_FALSE(tree.Exists(data + "/QUINDARA.TMP"));
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, RanTest, ::testing::ValuesIn(RanCases()),
                         [](const ::testing::TestParamInfo<RanCase>& param) {
                           return TestName(param.param.name);
                         });

}  // namespace
