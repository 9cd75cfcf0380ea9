#include <gtest/gtest.h>

#include <random>
#include <string>

#include "roster/roster.h"

namespace {

using namespace std::string_literals;

// The plain search that the index answers for: any run of bytes of a
// roster that is not empty.
bool PlainContains(const std::string& names, std::string_view name) {
  return !names.empty() && names.find(name) != std::string::npos;
}

// The index is made after kPlainLookups plain searches, or at the next
// lookup once as many lookups as pay for it are expected; a smaller
// expectation changes nothing. The answers stay the same either way.
TEST(RosterContains, TheIndexIsMadeAtOnceWhenManyLookupsAreExpected) {
  const std::string names = "ANN\0BOB\0JOHN SMITH\0"s;
  for (const std::int64_t expected : {std::int64_t{0}, kLookupsThatPayForTheIndex - 1, kLookupsThatPayForTheIndex}) {
    SCOPED_TRACE(expected);
    const UserRoster roster(names);
    ExpectLookups(roster, expected);
    EXPECT_TRUE(RosterContains(roster, "N S"));
    EXPECT_FALSE(RosterContains(roster, "BOBBY"));
    EXPECT_EQ(IndexOf(roster) != nullptr, expected >= kLookupsThatPayForTheIndex);
    EXPECT_TRUE(RosterContains(roster, "N S"));
    EXPECT_FALSE(RosterContains(roster, "BOBBY"));
  }
  // Once made, an expectation does not undo it.
  const UserRoster roster(names);
  ExpectLookups(roster, kLookupsThatPayForTheIndex);
  ASSERT_NE(IndexOf(roster), nullptr);
  ExpectLookups(roster, kLookupsThatPayForTheIndex);
  EXPECT_NE(IndexOf(roster), nullptr);
}

TEST(RosterContains, SubstringsOfTheWholeRoster) {
  const UserRoster roster("ANN\0BOB\0CY\0\0JOHN SMITH\0"s);
  EXPECT_TRUE(RosterContains(roster, "BOB"));
  EXPECT_TRUE(RosterContains(roster, "OB"));
  EXPECT_FALSE(RosterContains(roster, "bob"));
  EXPECT_FALSE(RosterContains(roster, "ANNBOB"));
  EXPECT_TRUE(RosterContains(roster, "ANN\0BOB"s));
  EXPECT_TRUE(RosterContains(roster, ""));
  EXPECT_TRUE(RosterContains(roster, "SMITH"));
  EXPECT_TRUE(RosterContains(roster, "N S"));
  EXPECT_FALSE(RosterContains(roster, "John Smith"));
  EXPECT_FALSE(RosterContains(roster, "JOHN SMITHS"));
  EXPECT_TRUE(RosterContains(roster, "\0\0"s));
}

TEST(RosterContains, EmptyRosterContainsNothing) {
  for (const UserRoster& roster : {UserRoster(), UserRoster("")}) {
    EXPECT_FALSE(RosterContains(roster, ""));
    EXPECT_FALSE(RosterContains(roster, "A"));
  }
}

TEST(RosterContains, TheLoneNulEntry) {
  const UserRoster roster("\0"s);
  EXPECT_TRUE(RosterContains(roster, ""));
  EXPECT_FALSE(RosterContains(roster, "A"));
}

TEST(RosterContains, KeepsTheBytesItWasMadeFrom) {
  const std::string names = "ANN\0BOB\0"s;
  UserRoster roster(names);
  const UserRoster copy = roster;
  roster = UserRoster("CY\0"s);
  EXPECT_EQ(copy.Names(), names);
  EXPECT_TRUE(RosterContains(copy, "BOB"));
  EXPECT_FALSE(RosterContains(copy, "CY"));
  EXPECT_TRUE(RosterContains(roster, "CY"));
  EXPECT_FALSE(RosterContains(roster, "BOB"));
}

// Random rosters over a small alphabet (so that names often half-match) and
// over all 256 byte values, up to the longest roster; each name is asked of
// the index and of the plain substring search.
TEST(RosterIndex, AnswersAsThePlainSearchOnRandomRosters) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 60; ++round) {
    const bool smallAlphabet = round % 2 == 0;
    const std::size_t length = round == 0 ? 32767 : std::uniform_int_distribution<std::size_t>(0, 3000)(random);
    auto nextByte = [&] {
      return smallAlphabet ? "AB\0N "[std::uniform_int_distribution<int>(0, 4)(random)]
                           : static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    };
    std::string names;
    for (std::size_t i = 0; i < length; ++i) names += nextByte();
    const UserRoster indexed(names);
    for (int ask = 0; ask < 300; ++ask) {
      std::string name;
      if (ask % 2 == 0 && !names.empty()) {
        // A piece of the roster, often changed in one byte.
        const std::size_t from = std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random);
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 40)(random);
        name = names.substr(from, size);
        if (!name.empty() && ask % 4 == 0) name[name.size() / 2] = nextByte();
      } else {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 8)(random);
        for (std::size_t i = 0; i < size; ++i) name += nextByte();
      }
      ASSERT_EQ(RosterContains(indexed, name), PlainContains(names, name))
          << "round " << round << " roster of " << names.size() << " bytes, name of " << name.size();
    }
  }
}

}  // namespace
