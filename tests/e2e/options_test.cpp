// The command line as a sysop or a batch job writes it: the options first,
// read left to right before anything else, then the command tail.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/bbs_tree.h"
#include "support/run_program.h"
#include "support/temp_tree.h"

namespace {

const std::string kUnknown =
    "\"; usage: purvek [--dry-run] [--max-purge=LIMIT] [--] [DIRECTORY | CONFIG-FILE], or purvek --help\n";

struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* drives;    // PURVEK_DRIVES; null: C: is the tree
  int status;
  std::string output;    // standard output starts with it ("": nothing at all)
  std::string errors;    // standard error, exactly
};

std::vector<OptionCase> Cases() {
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
      // The path ends the options: "--help" is part of the command tail, and
      // the configuration file is looked for in "C:\QDR --HE.LP".
      {"a path ends the options", {"C:\\QDR", "--help"}, nullptr, 1, "", ""},
  };
}

class OptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTest, StatusAndStreams) {
  const OptionCase& c = GetParam();
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"SYSOP"};
  fixture.dataLines = DataRecords({"SYSOP", "GONE"});
  WriteBbsTree(tree, fixture);
  const std::string data = ReadHostFile(tree.Path("QDR/QUINDARA.DAT"));
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.arguments = c.arguments;
  options.environment = TestEnvironment({std::string("PURVEK_DRIVES=") + (c.drives ? c.drives : "C=" + tree.root)});
  options.workingDirectory = tree.Path("QDR");
  ProgramResult run = RunRedirected(options);
  EXPECT_EQ(run.status, c.status);
  if (c.status == 1) {
    EXPECT_NE(run.output.find("QUINDARA.CFG NOT FOUND"), std::string::npos) << run.output;
    // Folded to 8.3 like any other path.
    EXPECT_EQ(run.errors.rfind("purvek: configuration file C:\\QDR --HE.LP\\QUINDARA.CFG (", 0), 0u) << run.errors;
  } else {
    EXPECT_EQ(run.output.substr(0, c.output.size()), c.output);
    if (c.output.empty()) {
      EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(run.errors, c.errors);
  }
  // Nothing was touched: no log, the data file as it was, no copy.
  EXPECT_FALSE(tree.Exists("BBS.LOG"));
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")), data);
  EXPECT_FALSE(tree.Exists("QDR/QUINDARA.TMP"));
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OptionCase>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// "--" ends the options, so that the command tail may begin with "-": here
// the directory "-CFG" beside the working directory holds the configuration.
TEST(CommandLine, DoubleDashEndsTheOptions) {
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"SYSOP"};
  fixture.dataLines = DataRecords({"SYSOP", "GONE"});
  WriteBbsTree(tree, fixture);
  tree.Write("-CFG/QUINDARA.CFG", ReadHostFile(tree.Path("QDR/QUINDARA.CFG")));
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root});
  options.workingDirectory = tree.root;

  options.arguments = {"-cfg"};
  ProgramResult asOption = RunRedirected(options);
  EXPECT_EQ(asOption.status, 2);
  EXPECT_EQ(asOption.errors, "purvek: unknown option \"-cfg" + kUnknown);

  options.arguments = {"--", "-cfg"};
  ProgramResult asPath = RunRedirected(options);
  EXPECT_EQ(asPath.status, 0) << asPath.output << asPath.errors;
  EXPECT_EQ(asPath.errors, "");
  EXPECT_TRUE(tree.Exists("QDR/QUINDARA.BAK"));
  EXPECT_EQ(ReadHostFile(tree.Path("QDR/QUINDARA.DAT")).find("GONE"), std::string::npos);
}

}  // namespace
