// The two keep rules side by side: a name anywhere in the roster (the
// default), and a name that is a whole entry (--whole-names). Each is asked
// both before the roster's index exists and through it, so that the plain
// search and the index's table of whole names cannot drift apart.
#include <gtest/gtest.h>

#include <string>

#include "roster/roster.h"

namespace {

using namespace std::string_literals;

struct NameCase {
  const char* what;
  std::string name;  // the record's name, trimmed as a record's is
  bool anywhere;     // kept by the default rule
  bool whole;        // kept with --whole-names
};

// The roster: ANNA, JOHN SMITH, an empty entry only where the case says so.
const std::string kRoster = "ANNA\0JOHN SMITH\0SYSOP\0"s;

const NameCase kCases[] = {
    {"a whole entry", "ANNA", true, true},
    {"the start of an entry", "ANN", true, false},
    {"the middle of an entry", "N S", true, false},
    {"the end of an entry", "SMITH", true, false},
    {"an entry with more after it", "JOHN SMITHS", false, false},
    {"two entries across their NUL", "ANNA\0JOHN"s, true, false},
    {"another letter case", "anna", false, false},
    {"an entry with a trailing blank", "SYSOP ", false, false},
    {"the empty name", "", true, false},
    {"the last entry, whole", "SYSOP", true, true},
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

class WholeNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(WholeNames, BothRulesBeforeAndThroughTheIndex) {
  const NameCase& c = GetParam();
  const UserRoster roster(kRoster);
  EXPECT_EQ(RosterContains(roster, c.name), c.anywhere) << "plain, anywhere";
  EXPECT_EQ(RosterHoldsEntry(roster, c.name), c.whole) << "plain, whole";
  // Enough lookups for the index to be made.
  for (int i = 0; i <= kPlainLookups; ++i) RosterHoldsEntry(roster, "NOBODY");
  EXPECT_EQ(RosterContains(roster, c.name), c.anywhere) << "index, anywhere";
  EXPECT_EQ(RosterHoldsEntry(roster, c.name), c.whole) << "index, whole";
}

INSTANTIATE_TEST_SUITE_P(Names, WholeNames, ::testing::ValuesIn(kCases));

// An entry without a name (a record whose first byte is NUL) is the one
// whole entry the empty name matches; the empty roster holds nothing.
TEST(WholeNames, TheEmptyNameIsAWholeEntryOnlyWhereARecordHasNoName) {
  for (const bool indexed : {false, true}) {
    const UserRoster withEmpty("ANNA\0\0"s);
    const UserRoster empty;
    if (indexed) {
      for (int i = 0; i <= kPlainLookups; ++i) {
        RosterHoldsEntry(withEmpty, "X");
        RosterHoldsEntry(empty, "X");
      }
    }
    EXPECT_TRUE(RosterHoldsEntry(withEmpty, "")) << indexed;
    EXPECT_FALSE(RosterHoldsEntry(empty, "")) << indexed;
    EXPECT_FALSE(RosterHoldsEntry(empty, "ANNA")) << indexed;
  }
}

}  // namespace
