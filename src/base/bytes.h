// Byte strings. Every text, line, path and buffer of the system is a byte
// string of at most 32,767 bytes. Building a longer one raises 5; running out
// of memory while building one raises 14. Folding, trimming and searching are
// byte for byte: only "a" to "z" fold, only blanks (byte 32) are trimmed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using Bytes = std::string;

constexpr std::size_t kLongestText = 32767;

// Raises 5 when a string of `length` bytes would be too long.
void CheckTextLength(std::size_t length);

// to += more, bounded.
void AppendBytes(Bytes& to, std::string_view more);
void AppendByte(Bytes& to, char byte);
// a + b, bounded.
Bytes JoinBytes(std::string_view a, std::string_view b);

Bytes FoldUpper(std::string_view text);
char FoldUpperByte(char byte);
std::string_view TrimRight(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimBlanks(std::string_view text);  // right, then left
bool ContainsBytes(std::string_view haystack, std::string_view needle);
// The first byte from `from` on whose value is below `limit` (at most 128),
// or text.size(). Looks at eight bytes at a time: the scanners of text lines
// and of screen output stop only at control bytes, which are rare.
// Inline: it sits in the innermost loops.
inline std::size_t FirstByteBelow(std::string_view text, std::size_t from, unsigned char limit) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  std::size_t at = from;
  while (at + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    // A high bit for a byte below the limit (never for one from 128 on).
    if (((word - limit * kOnes) & ~word & kHighs) != 0) break;
    at += 8;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) >= limit) ++at;
  return at;
}
