// The substring index over a roster: a suffix automaton, whose states accept
// exactly the substrings of the roster. A lookup walks one edge per byte of
// the name, so its cost depends on the name's length, never on the roster's.
// Most names asked for are whole entries of the roster; a hash set of those
// answers them with one probe, without the walk's scattered reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct RosterIndex {
  RosterIndex() = default;
  // The entry set points into `text`: the index never moves.
  RosterIndex(const RosterIndex&) = delete;
  RosterIndex& operator=(const RosterIndex&) = delete;

  // The edges of state s are edges[firstEdge[s] .. firstEdge[s + 1]), sorted
  // by byte. The start state, which has most edges, also has a direct table.
  struct Edge {
    unsigned char byte;
    std::int32_t target;
  };
  std::vector<std::int32_t> firstEdge;
  std::vector<Edge> edges;
  std::array<std::int32_t, 256> fromStart{};  // -1: no edge
  std::size_t indexedLength = 0;              // bytes of the roster it was built over
  std::string text;                               // the roster's bytes
  std::unordered_set<std::string_view> entries;  // its names, without their NUL
};

void BuildRosterIndex(std::string_view text, RosterIndex& index);
// True when needle is a substring of the indexed text (the empty one included).
bool IndexHolds(const RosterIndex& index, std::string_view needle);
