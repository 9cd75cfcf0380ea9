// Byte strings. Every text, line and path of the system is a byte string of
// at most 32,767 bytes (the blocks that files are read and written in are
// not: they are buffers of the file services). Building a longer text
// raises 5; running out of memory while building one raises 14. Folding, trimming and searching are
// byte for byte: only "a" to "z" fold, only blanks (byte 32) are trimmed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using Bytes = std::string;

constexpr std::size_t kLongestText = 32767;

constexpr std::uint64_t ByteSwapped(std::uint64_t word) {
  std::uint64_t swapped = 0;
  for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xFF);
  return swapped;
}

// Raises 5 when a string of `length` bytes would be too long.
void CheckTextLength(std::size_t length);

// to += more, bounded.
void AppendBytes(Bytes& to, std::string_view more);
// a + b, bounded.
Bytes JoinBytes(std::string_view a, std::string_view b);

Bytes FoldUpper(std::string_view text);
char FoldUpperByte(char byte);
std::string_view TrimRight(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimBlanks(std::string_view text);  // right, then left
bool ContainsBytes(std::string_view haystack, std::string_view needle);
// The first byte from `from` on for which `wordFlags` sets the high bit of
// its byte in an eight-byte word (read as little-endian; the lowest byte
// flagged must be exact, those above it may be flagged wrongly) and for
// which `byteTest` holds; or text.size(). Eight bytes at a time: the
// scanners of text lines and of screen output stop only at control bytes,
// which are rare. Inline: it sits in the innermost loops.
template <class WordFlags, class ByteTest>
inline std::size_t FirstByteWhere(std::string_view text, std::size_t from, WordFlags wordFlags, ByteTest byteTest) {
  const auto word = [&](std::size_t at) {
    std::uint64_t bytes;
    std::memcpy(&bytes, text.data() + at, sizeof bytes);
    if constexpr (std::endian::native == std::endian::big) bytes = ByteSwapped(bytes);
    return wordFlags(bytes);
  };
  std::size_t at = from;
  for (; at + 8 <= text.size(); at += 8) {
    const std::uint64_t flags = word(at);
    if (flags != 0) return at + static_cast<std::size_t>(std::countr_zero(flags) / 8);
  }
  // The last eight bytes, overlapping some already looked at (clean, so
  // none of them is flagged).
  if (at < text.size() && text.size() >= from + 8) {
    const std::uint64_t flags = word(text.size() - 8);
    return flags == 0 ? text.size() : text.size() - 8 + static_cast<std::size_t>(std::countr_zero(flags) / 8);
  }
  while (at < text.size() && !byteTest(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull, kEveryHighBit = 0x8080808080808080ull;

// The high bit of every byte of `word` below `limit` (at most 128); the
// lowest one flagged is exact.
constexpr std::uint64_t BytesBelow(std::uint64_t word, unsigned char limit) {
  return (word - limit * kEveryByte) & ~word & kEveryHighBit;
}

// The first byte from `from` on whose value is below `limit` (at most 128),
// or text.size().
inline std::size_t FirstByteBelow(std::string_view text, std::size_t from, unsigned char limit) {
  return FirstByteWhere(
      text, from, [limit](std::uint64_t word) { return BytesBelow(word, limit); },
      [limit](unsigned char byte) { return byte < limit; });
}

// The high bit of every control byte (below 32, or 127) of `word`; the
// lowest one flagged is exact.
constexpr std::uint64_t ControlBytes(std::uint64_t word) {
  constexpr unsigned char kDelete = 0x7F;
  return BytesBelow(word, 32) | BytesBelow(word ^ (kDelete * kEveryByte), 1);
}

// The first control byte from `from` on, or text.size().
inline std::size_t FirstControlByte(std::string_view text, std::size_t from) {
  return FirstByteWhere(
      text, from, [](std::uint64_t word) { return ControlBytes(word); },
      [](unsigned char byte) { return byte < 32 || byte == 0x7F; });
}
