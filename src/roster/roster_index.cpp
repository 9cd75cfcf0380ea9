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
// pool stays small (at most 3n edges for n bytes). The lists are what the
// lookups walk afterwards.
struct Builder {
  struct State {
    std::int32_t length = 0;
    std::int32_t link = -1;
  };
  using PoolEdge = RosterIndex::Edge;
  std::vector<State> states;
  std::vector<std::int32_t>& firstEdge;
  std::vector<PoolEdge>& pool;
  // The start state's edges by byte as well (-1: none): every extension
  // ends up asking it.
  std::array<std::int32_t, 256>& startEdge;
  std::int32_t last = 0;

  Builder(RosterIndex& index) : firstEdge(index.firstEdge), pool(index.edges), startEdge(index.fromStart) {
    startEdge.fill(-1);
  }

  PoolEdge* Find(std::int32_t state, unsigned char byte) {
    if (state == 0) return startEdge[byte] >= 0 ? &pool[startEdge[byte]] : nullptr;
    for (std::int32_t e = firstEdge[state]; e >= 0; e = pool[e].next) {
      if (pool[e].byte == byte) return &pool[e];
    }
    return nullptr;
  }
  void Add(std::int32_t state, unsigned char byte, std::int32_t target) {
    pool.push_back({byte, target, firstEdge[state]});
    firstEdge[state] = static_cast<std::int32_t>(pool.size() - 1);
    if (state == 0) startEdge[byte] = firstEdge[state];
  }
  std::int32_t NewState(std::int32_t length, std::int32_t link) {
    states.push_back({length, link});
    firstEdge.push_back(-1);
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
        const std::int32_t clone = NewState(states[p].length + 1, states[q].link);
        for (std::int32_t e = firstEdge[q]; e >= 0; e = pool[e].next) {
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

// A name's first and last eight bytes (all of a name of up to 16; a
// shorter one's bytes in the first word, the rest zero).
struct NameWords {
  std::uint64_t head = 0, tail = 0;
};

NameWords WordsOf(std::string_view name) {
  NameWords words;
  const std::size_t size = name.size();
  if (size >= 8) {
    std::memcpy(&words.head, name.data(), 8);
    std::memcpy(&words.tail, name.data() + size - 8, 8);
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      words.head |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    }
  }
  return words;
}

// A hash of a name from its length and its first and last eight bytes:
// names that differ only further inside share a slot's neighbourhood and are
// told apart by their bytes.
std::uint32_t NameHash(const NameWords& words, std::size_t size) {
  std::uint64_t hash = words.head * 0x9E3779B97F4A7C15ull ^ (words.tail + size) * 0xC2B2AE3D27D4EB4Full;
  hash ^= hash >> 29;
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::uint32_t NameHash(std::string_view name) { return NameHash(WordsOf(name), name.size()); }

// Whether the bytes at `at` are the name's, of the same length: the two
// words in hand first, which are the whole of a name of 8 to 16 bytes.
bool SameName(const char* at, std::string_view name, const NameWords& words) {
  const std::size_t size = name.size();
  if (size < 8) return std::memcmp(at, name.data(), size) == 0;
  std::uint64_t head, tail;
  std::memcpy(&head, at, 8);
  std::memcpy(&tail, at + size - 8, 8);
  if (head != words.head || tail != words.tail) return false;
  return size <= 16 || std::memcmp(at + 8, name.data() + 8, size - 16) == 0;
}

// Whether name is one of the roster's entries, whole.
// Inline: nine lookups in ten end here.
inline __attribute__((always_inline)) bool IsEntry(const RosterIndex& index, std::string_view text,
                                                   std::string_view name) {
  if (index.entries.empty() || name.size() > kLongestText) return false;
  const std::size_t mask = index.entries.size() - 1;
  const NameWords words = WordsOf(name);
  const std::uint32_t hash = NameHash(words, name.size());
  for (std::size_t slot = hash & mask; index.entries[slot].offset != RosterIndex::kUnused;
       slot = (slot + 1) & mask) {
    const RosterIndex::Entry& entry = index.entries[slot];
    if (entry.hash == hash && entry.length == name.size() && SameName(text.data() + entry.offset, name, words)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void BuildRosterIndex(std::string_view text, RosterIndex& index) {
  index.firstEdge.clear();
  index.edges.clear();
  Builder builder(index);
  builder.states.reserve(2 * text.size() + 1);
  index.firstEdge.reserve(2 * text.size() + 1);
  index.edges.reserve(3 * text.size() + 1);
  builder.NewState(0, -1);
  for (char c : text) builder.Extend(static_cast<unsigned char>(c));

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

namespace {
// The automaton's walk, one edge a byte, for a needle that is no whole entry.
bool WalkHolds(const RosterIndex& index, std::string_view needle) {
  const std::int32_t first = index.fromStart[static_cast<unsigned char>(needle.front())];
  std::int32_t state = first >= 0 ? index.edges[first].target : -1;
  for (std::size_t i = 1; i < needle.size() && state >= 0; ++i) {
    const auto byte = static_cast<unsigned char>(needle[i]);
    std::int32_t edge = index.firstEdge[state];
    while (edge >= 0 && index.edges[edge].byte != byte) edge = index.edges[edge].next;
    state = edge >= 0 ? index.edges[edge].target : -1;
  }
  return state >= 0;
}
}  // namespace

bool IndexHolds(const RosterIndex& index, std::string_view text, std::string_view needle) {
  return needle.empty() || IsEntry(index, text, needle) || WalkHolds(index, needle);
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

void ExpectLookups(const UserRoster& roster, std::int64_t lookups) {
  // Not once the index was tried (plainLookups_ is negative then).
  if (lookups >= kLookupsThatPayForTheIndex && roster.plainLookups_ >= 0) roster.plainLookups_ = kPlainLookups;
}

// Entry boundaries play no part: "SMITH" is in a roster holding "JOHN SMITH"
// and its NUL. The empty name is in every roster but the empty one.
bool RosterContains(const UserRoster& roster, std::string_view name) {
  if (roster.names_.empty()) return false;
  // The index only saves time: without it, the plain search answers.
  const RosterIndex* index = roster.index_ ? roster.index_.get() : IndexOf(roster);
  if (!index) return ContainsBytes(roster.names_, name);
  return name.empty() || IsEntry(*index, roster.names_, name) || WalkHolds(*index, name);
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
