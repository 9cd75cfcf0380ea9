#include "base/bytes.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/failure.h"

void CheckTextLength(std::size_t length) {
  if (length > kLongestText) Raise(kIllegalFunctionCall);
}

void AppendBytes(Bytes& to, std::string_view more) {
  CheckTextLength(to.size() + more.size());
  try {
    to.append(more);
  } catch (const std::bad_alloc&) {
    Raise(kOutOfStringSpace);
  }
}

Bytes JoinBytes(std::string_view a, std::string_view b) {
  Bytes joined;
  CheckTextLength(a.size() + b.size());
  try {
    // Reserving the full size here means that the two appends below, outside the try, need no
    // allocation.
    joined.reserve(a.size() + b.size());
  } catch (const std::bad_alloc&) {
    Raise(kOutOfStringSpace);
  }
  joined.append(a);
  joined.append(b);
  return joined;
}

char FoldUpperByte(char byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
}

Bytes FoldUpper(std::string_view text) {
  Bytes folded(text);
  for (char& c : folded) c = FoldUpperByte(c);
  return folded;
}

// A record's name field is mostly padding: eight blanks are looked at at a
// time.
namespace {
constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;

// The eight bytes at `at`, the first of them the lowest.
std::uint64_t LittleEndianWord(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = ByteSwapped(word);
  return word;
}
}  // namespace

// A word at a time from the end: the first word that is not all blanks
// tells by its highest differing byte how many of its bytes are blanks.
std::string_view TrimRight(std::string_view text) {
  std::size_t length = text.size();
  while (length >= 8) {
    const std::uint64_t differ = LittleEndianWord(text.data() + length - 8) ^ kEightBlanks;
    if (differ != 0) return text.substr(0, length - static_cast<std::size_t>(std::countl_zero(differ) / 8));
    length -= 8;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return text.substr(0, length);
}

// A word at a time from the start, the same way.
std::string_view TrimLeft(std::string_view text) {
  std::size_t start = 0;
  while (start + 8 <= text.size()) {
    const std::uint64_t differ = LittleEndianWord(text.data() + start) ^ kEightBlanks;
    if (differ != 0) return text.substr(start + static_cast<std::size_t>(std::countr_zero(differ) / 8));
    start += 8;
  }
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

std::string_view TrimBlanks(std::string_view text) { return TrimLeft(TrimRight(text)); }

bool ContainsBytes(std::string_view haystack, std::string_view needle) {
  // An empty needle is found in any haystack, even an empty one.
  return haystack.find(needle) != std::string_view::npos;
}
