#include "roster/roster_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "roster/roster.h"

namespace {

// While the automaton grows, each state keeps its edges as a singly linked
// list in one pool: a roster has few distinct bytes after any state, and the
// pool stays small (at most 3n edges for n bytes).
struct Builder {
  struct State {
    std::int32_t length = 0;
    std::int32_t link = -1;
    std::int32_t firstEdge = -1;
  };
  struct PoolEdge {
    unsigned char byte;
    std::int32_t target;
    std::int32_t next;
  };
  std::vector<State> states;
  std::vector<PoolEdge> pool;
  std::int32_t last = 0;

  PoolEdge* Find(std::int32_t state, unsigned char byte) {
    for (std::int32_t e = states[state].firstEdge; e >= 0;
         e = pool[e].next) {
      if (pool[e].byte == byte) return &pool[e];
    }
    return nullptr;
  }
  void Add(std::int32_t state, unsigned char byte, std::int32_t target) {
    auto& s = states[state];
    pool.push_back({byte, target, s.firstEdge});
    s.firstEdge = static_cast<std::int32_t>(pool.size() - 1);
  }
  std::int32_t NewState(std::int32_t length, std::int32_t link) {
    states.push_back({length, link, -1});
    return static_cast<std::int32_t>(states.size() - 1);
  }

  // The classic online construction.
  void Extend(unsigned char byte) {
    const std::int32_t current = NewState(states[last].length + 1, -1);
    std::int32_t p = last;
    while (p >= 0 && !Find(p, byte)) {
      Add(p, byte, current);
      p = states[p].link;
    }
    if (p < 0) {
      states[current].link = 0;
    } else {
      const std::int32_t q = Find(p, byte)->target;
      if (states[p].length + 1 == states[q].length) {
        states[current].link = q;
      } else {
        const std::int32_t clone =
            NewState(states[p].length + 1, states[q].link);
        for (std::int32_t e = states[q].firstEdge; e >= 0;
             e = pool[e].next) {
          Add(clone, pool[e].byte, pool[e].target);
        }
        while (p >= 0) {
          PoolEdge* edge = Find(p, byte);
          if (!edge || edge->target != q) break;
          edge->target = clone;
          p = states[p].link;
        }
        states[q].link = clone;
        states[current].link = clone;
      }
    }
    last = current;
  }
};

// A hash of a name from its length and its first and last eight bytes (all
// of a name of up to 16): names that differ only further inside share a
// slot's neighbourhood and are told apart by their bytes.
std::uint32_t NameHash(std::string_view name) {
  std::uint64_t head = 0, tail = 0;
  const std::size_t size = name.size();
  if (size >= 8) {
    std::memcpy(&head, name.data(), 8);
    std::memcpy(&tail, name.data() + size - 8, 8);
  } else {
    std::memcpy(&head, name.data(), size);
  }
  std::uint64_t hash = head * 0x9E3779B97F4A7C15ull ^ (tail + size) * 0xC2B2AE3D27D4EB4Full;
  hash ^= hash >> 29;
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// Whether name is one of the roster's entries, whole.
bool IsEntry(const RosterIndex& index, std::string_view text, std::string_view name) {
  if (index.entries.empty() || name.size() > kLongestText) return false;
  const std::size_t mask = index.entries.size() - 1;
  const std::uint32_t hash = NameHash(name);
  for (std::size_t slot = hash & mask; index.entries[slot].offset != RosterIndex::kUnused;
       slot = (slot + 1) & mask) {
    const RosterIndex::Entry& entry = index.entries[slot];
    if (entry.hash == hash && entry.length == name.size() &&
        text.substr(entry.offset, entry.length) == name) {
      return true;
    }
  }
  return false;
}

}  // namespace

void BuildRosterIndex(std::string_view text, RosterIndex& index) {
  Builder builder;
  builder.states.reserve(2 * text.size() + 1);
  builder.pool.reserve(3 * text.size() + 1);
  builder.NewState(0, -1);
  for (char c : text) builder.Extend(static_cast<unsigned char>(c));

  // Freeze into compact sorted edge lists.
  index.fromStart.fill(-1);
  index.firstEdge.reserve(builder.states.size() + 1);
  index.edges.reserve(builder.pool.size());
  for (std::size_t s = 0; s < builder.states.size(); ++s) {
    index.firstEdge.push_back(static_cast<std::int32_t>(index.edges.size()));
    const std::size_t begin = index.edges.size();
    for (std::int32_t e = builder.states[s].firstEdge; e >= 0; e = builder.pool[e].next) {
      index.edges.push_back({builder.pool[e].byte, builder.pool[e].target});
    }
    std::sort(index.edges.begin() + static_cast<std::ptrdiff_t>(begin), index.edges.end(),
              [](const RosterIndex::Edge& a, const RosterIndex::Edge& b) { return a.byte < b.byte; });
  }
  index.firstEdge.push_back(static_cast<std::int32_t>(index.edges.size()));
  for (std::int32_t e = index.firstEdge[0]; e < index.firstEdge[1]; ++e) {
    index.fromStart[index.edges[e].byte] = index.edges[e].target;
  }

  // The slots hold 16-bit offsets: a longer text (never a roster's) is
  // answered by the automaton alone.
  if (text.size() >= RosterIndex::kUnused) return;
  std::size_t names = 0;
  for (char c : text) names += c == '\0' ? 1 : 0;
  std::size_t slots = 16;
  while (slots < 2 * names) slots *= 2;
  index.entries.assign(slots, {});
  std::size_t start = 0;
  for (std::size_t nul; (nul = text.find('\0', start)) != std::string_view::npos; start = nul + 1) {
    const std::string_view name = text.substr(start, nul - start);
    if (!IsEntry(index, text, name)) {
      const std::uint32_t hash = NameHash(name);
      std::size_t slot = hash & (slots - 1);
      while (index.entries[slot].offset != RosterIndex::kUnused) slot = (slot + 1) & (slots - 1);
      index.entries[slot] = {hash, static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(nul - start)};
    }
  }
}

bool IndexHolds(const RosterIndex& index, std::string_view text, std::string_view needle) {
  if (needle.empty() || IsEntry(index, text, needle)) return true;
  std::int32_t state = index.fromStart[static_cast<unsigned char>(needle.front())];
  for (std::size_t i = 1; i < needle.size() && state >= 0; ++i) {
    const auto byte = static_cast<unsigned char>(needle[i]);
    const auto begin = index.edges.begin() + index.firstEdge[state];
    const auto end = index.edges.begin() + index.firstEdge[state + 1];
    const auto found = std::lower_bound(begin, end, byte,
                                        [](const RosterIndex::Edge& e, unsigned char b) { return e.byte < b; });
    state = (found != end && found->byte == byte) ? found->target : -1;
  }
  return state >= 0;
}

UserRoster::UserRoster(Bytes names) : names_(std::move(names)) {}

// The index once it pays; null while plain searches still answer, and when
// there was no memory for it (making it is not tried again).
const RosterIndex* IndexOf(const UserRoster& roster) {
  if (roster.index_) return roster.index_.get();
  if (roster.plainLookups_ < kPlainLookups) {
    ++roster.plainLookups_;
    return nullptr;
  }
  roster.plainLookups_ = std::numeric_limits<int>::min();
  try {
    auto index = std::make_shared<RosterIndex>();
    BuildRosterIndex(roster.names_, *index);
    roster.index_ = std::move(index);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return roster.index_.get();
}

// Entry boundaries play no part: "SMITH" is in a roster holding "JOHN SMITH"
// and its NUL. The empty name is in every roster but the empty one.
bool RosterContains(const UserRoster& roster, std::string_view name) {
  if (roster.names_.empty()) return false;
  // The index only saves time: without it, the plain search answers.
  const RosterIndex* index = IndexOf(roster);
  return index ? IndexHolds(*index, roster.names_, name) : ContainsBytes(roster.names_, name);
}

// The whole names of the index's table, or the entries one by one before it
// is made (and for a text too long for its table, which no roster is).
bool RosterHoldsEntry(const UserRoster& roster, std::string_view name) {
  const std::string_view names = roster.names_;
  const RosterIndex* index = IndexOf(roster);
  if (index && !index->entries.empty()) return IsEntry(*index, names, name);
  std::size_t start = 0;
  for (std::size_t nul; (nul = names.find('\0', start)) != std::string_view::npos; start = nul + 1) {
    if (names.substr(start, nul - start) == name) return true;
  }
  return false;
}
