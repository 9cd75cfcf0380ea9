// The command line as GNU tools read it: every argument or letter in its
// place, options anywhere before "--", and what is wrong with one told apart.
// The program's own table has no option that needs a value or shares the
// start of its name; this one has, as later options will.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/process.h"

namespace {

using Kind = CommandLineItem::Kind;

constexpr OptionSpec kTable[] = {
    {"dry-run", 'n', OptionSpec::Value::None},
    {"limit", 0, OptionSpec::Value::AfterEquals},
    {"report", 'r', OptionSpec::Value::Required},
    {"restore", 0, OptionSpec::Value::None},
};

// "O2=x" for option 2 with the value x, "O0" without one, "P:x" for an
// operand, "?-x" unknown, "A--re" ambiguous, "V--dry-run=1" a value not
// taken, "N--report" a value missing.
std::string Describe(const CommandLineItem& item) {
  switch (item.kind) {
    case Kind::Option:
      return "O" + std::to_string(item.option) + (item.hasValue ? "=" + item.value : "");
    case Kind::Operand:
      return "P:" + item.value;
    case Kind::Unknown:
      return "?" + item.text + (item.text != item.argument ? " in " + item.argument : "");
    case Kind::Ambiguous:
      return "A" + item.text;
    case Kind::TakesNoValue:
      return "V" + item.text;
    case Kind::NeedsValue:
      return "N" + item.text;
  }
  return "";
}

std::vector<std::string> Read(const std::vector<std::string>& arguments) {
  std::vector<std::string> described;
  for (const CommandLineItem& item : ReadCommandLine(arguments, kTable)) described.push_back(Describe(item));
  return described;
}

TEST(ReadCommandLine, EveryArgumentInItsPlace) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> items;
  } cases[] = {
      {{}, {}},
      {{"C:\\QDR", "-n"}, {"P:C:\\QDR", "O0"}},
      {{"A", "--dry-run", "B"}, {"P:A", "O0", "P:B"}},
      {{"--limit=5", "--limit"}, {"O1=5", "O1"}},
      // A value after "=" only: the next argument stays an operand.
      {{"--limit", "5"}, {"O1", "P:5"}},
      {{"--report", "out.json", "x"}, {"O2=out.json", "P:x"}},
      {{"-rout.json", "-r", "f"}, {"O2=out.json", "O2=f"}},
      {{"--report"}, {"N--report"}},
      {{"--lim=1", "--dry"}, {"O1=1", "O0"}},
      {{"--re"}, {"A--re"}},
      {{"--rest"}, {"O3"}},
      {{"--dry-run=1"}, {"V--dry-run=1"}},
      {{"--bogus=1", "-x", "-nx", "-xn"}, {"?--bogus=1", "?-x", "O0", "?-x in -nx", "?-xn", "O0"}},
      {{"-"}, {"?-"}},
      {{"", "a b"}, {"P:", "P:a b"}},
      {{"-n", "--", "-n", "--", "--dry-run"}, {"O0", "P:-n", "P:--", "P:--dry-run"}},
      {{"--"}, {}},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& argument : c.arguments) joined += " [" + argument + "]";
    SCOPED_TRACE(joined);
    EXPECT_EQ(Read(c.arguments), c.items);
  }
}

// getopt keeps its place between calls: a second command line starts afresh.
TEST(ReadCommandLine, ASecondCommandLineStartsAfresh) {
  EXPECT_EQ(Read({"-nnx"}), (std::vector<std::string>{"O0", "O0", "?-x in -nnx"}));
  EXPECT_EQ(Read({"-n", "a"}), (std::vector<std::string>{"O0", "P:a"}));
}

}  // namespace
