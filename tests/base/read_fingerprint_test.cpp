// The read fingerprint, by which the second look knows the bytes it read
// before.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/read_fingerprint.h"

namespace {

// The fingerprint of a text reader's bytes is the same however the reads
// cut them into blocks, and any changed byte changes it.
TEST(ReadFingerprintTest, BlocksDoNotMatterBytesDo) {
  std::string bytes;
  for (int n = 0; n < 3000; ++n) bytes += static_cast<char>((n * 37 + n / 7) & 0xFF);
  ReadFingerprint whole;
  FoldIntoFingerprint(whole, bytes.data(), bytes.size());
  for (const std::size_t cut : {1u, 3u, 7u, 8u, 9u, 31u, 32u, 33u, 1000u}) {
    SCOPED_TRACE(cut);
    ReadFingerprint pieces;
    for (std::size_t at = 0; at < bytes.size(); at += cut) {
      FoldIntoFingerprint(pieces, bytes.data() + at, std::min(cut, bytes.size() - at));
    }
    EXPECT_EQ(pieces, whole);
  }
  for (const std::size_t at : {0u, 5u, 8u, 31u, 32u, 1500u, 2999u}) {
    SCOPED_TRACE(at);
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    ReadFingerprint other;
    FoldIntoFingerprint(other, changed.data(), changed.size());
    EXPECT_FALSE(other == whole);
  }
  // Bytes moved without a byte changed: two words of one lane swapped (32
  // bytes apart), or of two lanes, or two lines swapped.
  for (const std::size_t apart : {8u, 32u, 64u, 1000u}) {
    SCOPED_TRACE(apart);
    std::string moved = bytes;
    std::swap_ranges(moved.begin() + 96, moved.begin() + 104, moved.begin() + 96 + static_cast<long>(apart));
    ASSERT_NE(moved, bytes);
    ReadFingerprint other;
    FoldIntoFingerprint(other, moved.data(), moved.size());
    EXPECT_FALSE(other == whole);
  }
  const std::string lines = "V1 JOHN SMITH\r\nV2 MARY JONES\r\n", swapped = "V2 MARY JONES\r\nV1 JOHN SMITH\r\n";
  ReadFingerprint first, second;
  FoldIntoFingerprint(first, lines.data(), lines.size());
  FoldIntoFingerprint(second, swapped.data(), swapped.size());
  EXPECT_FALSE(first == second);
}

}  // namespace
