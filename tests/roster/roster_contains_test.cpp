#include <gtest/gtest.h>

#include <random>
#include <string>

#include "roster/roster.h"

namespace {

using namespace std::string_literals;

UserRoster Roster(std::string names, bool indexed) {
  UserRoster roster;
  roster.names = std::move(names);
  if (indexed) IndexRoster(roster);
  return roster;
}

// Both ways of answering: the index and the plain search it replaces.
class RosterContainsBoth : public ::testing::TestWithParam<bool> {};

TEST_P(RosterContainsBoth, SubstringsOfTheWholeRoster) {
  const UserRoster roster = Roster("ANN\0BOB\0CY\0\0JOHN SMITH\0"s, GetParam());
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

TEST_P(RosterContainsBoth, EmptyRosterContainsNothing) {
  const UserRoster roster = Roster("", GetParam());
  EXPECT_FALSE(RosterContains(roster, ""));
  EXPECT_FALSE(RosterContains(roster, "A"));
}

TEST_P(RosterContainsBoth, TheLoneNulEntry) {
  const UserRoster roster = Roster("\0"s, GetParam());
  EXPECT_TRUE(RosterContains(roster, ""));
  EXPECT_FALSE(RosterContains(roster, "A"));
}

std::string WayName(const ::testing::TestParamInfo<bool>& way) { return way.param ? "Indexed" : "Plain"; }
INSTANTIATE_TEST_SUITE_P(IndexedAndPlain, RosterContainsBoth, ::testing::Bool(), WayName);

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
    UserRoster plain = Roster(names, false);
    UserRoster indexed = Roster(names, true);
    ASSERT_TRUE(indexed.index);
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
      ASSERT_EQ(RosterContains(indexed, name), RosterContains(plain, name))
          << "round " << round << " roster of " << names.size() << " bytes, name of " << name.size();
    }
  }
}

TEST(RosterIndex, ARosterChangedAfterIndexingIsSearchedPlainly) {
  UserRoster roster = Roster("ANN\0"s, true);
  roster.names += "BOB\0"s;
  EXPECT_TRUE(RosterContains(roster, "BOB"));
}

}  // namespace
