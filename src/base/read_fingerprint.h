// What a text reader has read: a cheap running hash of every byte a
// reading handle delivered, in order, whatever the sizes of the blocks: the
// same bytes read again in other blocks give the same value.
#pragma once

#include <cstddef>
#include <cstdint>

struct ReadFingerprint {
  // Four lanes, word n of the stream going to lane n % 4, so that the sums
  // of neighbouring words do not wait for each other. Each lane keeps the
  // sum of its words and the sum of those running sums (Fletcher's
  // checksum in 64-bit words): a word changed in place changes the first, a
  // word moved changes the second. It is to notice what a peer changed, not
  // to stand against someone who forges (who can write the data file can
  // write any record anyway), and it costs two additions a word.
  std::uint64_t sums[4] = {};
  std::uint64_t runningSums[4] = {};
  std::uint64_t words = 0;    // whole 8-byte words folded in
  std::uint64_t partial = 0;  // bytes of an unfinished 8-byte word
  int partialBytes = 0;
  std::int64_t total = 0;     // bytes delivered so far
  char lastByte = '\n';       // the last of them
  bool operator==(const ReadFingerprint&) const = default;
};
void FoldIntoFingerprint(ReadFingerprint& fingerprint, const char* bytes, std::size_t count);
