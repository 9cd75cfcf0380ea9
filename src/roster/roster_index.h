// The substring index over a roster: a suffix automaton, whose states accept
// exactly the substrings of the roster. A lookup walks one edge per byte of
// the name, so its cost depends on the name's length, never on the roster's.
// Most names asked for are whole entries of the roster; a hash set of those
// answers them with one probe, without the walk's scattered reads. The set
// is open addressing over a power-of-two table, the hash kept in the slot:
// no division and no node to chase per probe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RosterIndex {
  RosterIndex() = default;
  // The entries are offsets into the roster's bytes, which the index does
  // not hold: every lookup is handed them.
  RosterIndex(const RosterIndex&) = delete;
  RosterIndex& operator=(const RosterIndex&) = delete;

  // The edges of state s as the automaton was made: a list from
  // firstEdge[s] through edges[e].next (-1 ends it). Past the start a state
  // has an edge or two; the start state, which has an edge for every byte of
  // the roster, has a direct table.
  struct Edge {
    unsigned char byte;
    std::int32_t target;
    std::int32_t next;
  };
  std::vector<std::int32_t> firstEdge;
  std::vector<Edge> edges;
  std::array<std::int32_t, 256> fromStart{};  // the start's edge of a byte, -1: none
  // The roster's names, without their NUL: where each stands in its bytes
  // (a roster holds at most 32,767 of them). Eight bytes a slot, so that the
  // table of a full roster stays in the first-level cache.
  struct Entry {
    std::uint32_t hash = 0;
    std::uint16_t offset = kUnused, length = 0;
  };
  static constexpr std::uint16_t kUnused = 0xFFFF;
  std::vector<Entry> entries;  // a power of two of them, at most half used
};

void BuildRosterIndex(std::string_view text, RosterIndex& index);
// True when needle is a substring of text, the bytes the index was built
// over (the empty needle included).
bool IndexHolds(const RosterIndex& index, std::string_view text, std::string_view needle);
