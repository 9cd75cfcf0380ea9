/*
 * Builds, folds, trims and searches byte strings. The two builders check the length before they
 * allocate and turn an allocation failure into the system's own code. Folding returns a new
 * string, while trimming only narrows the view, so its result lives no longer than the caller's
 * bytes.
 */
#include "base/bytes.h"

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
std::string_view TrimRight(std::string_view text) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
  std::size_t length = text.size();
  // Fewer than eight trailing blanks are left to the byte loop: "Al" and 11 blanks lose 8 here and
  // 3 there.
  while (length >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + length - 8, sizeof word);
    if (word != kEightBlanks) break;
    length -= 8;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return text.substr(0, length);
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) { return TrimLeft(TrimRight(text)); }

bool ContainsBytes(std::string_view haystack, std::string_view needle) {
  // An empty needle is found in any haystack, even an empty one.
  return haystack.find(needle) != std::string_view::npos;
}
