// The fold of the read fingerprint: four lanes of Fletcher's sums in
// 64-bit words, two blocks of four words a step where SSE2 is there.
#include "base/read_fingerprint.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Folds the next `count` bytes of the stream. An unfinished word is carried in `partial` between
// calls, so where one block ends and the next begins does not show in the result. A count of 0
// changes nothing.
void FoldIntoFingerprint(ReadFingerprint& fingerprint, const char* bytes, std::size_t count) {
  fingerprint.total += static_cast<std::int64_t>(count);
  if (count > 0) fingerprint.lastByte = bytes[count - 1];
  std::size_t at = 0;
  auto foldWord = [&fingerprint](std::uint64_t word) {
    // The lane comes from the count before this word. The running sum takes the lane's sum after
    // the word is added, which makes order count: 5 then 7 in one lane gives 12 and 17, 7 then 5
    // gives 12 and 19. Sums wrap modulo 2^64.
    const std::uint64_t lane = fingerprint.words++ & 3;
    fingerprint.sums[lane] += word;
    fingerprint.runningSums[lane] += fingerprint.sums[lane];
  };
  while (fingerprint.partialBytes != 0 && at < count) {
    // The earliest byte goes lowest: with three bytes held, the next is shifted by 24.
    fingerprint.partial |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at++]))
                           << (8 * fingerprint.partialBytes);
    if (++fingerprint.partialBytes == 8) {
      foldWord(fingerprint.partial);
      fingerprint.partial = 0;
      fingerprint.partialBytes = 0;
    }
  }
  // Up to the next word of lane 0, then four words at a time.
  while ((fingerprint.words & 3) != 0 && at + 8 <= count) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    foldWord(word);
    at += 8;
  }
  std::uint64_t s0 = fingerprint.sums[0], s1 = fingerprint.sums[1], s2 = fingerprint.sums[2],
                s3 = fingerprint.sums[3];
  std::uint64_t r0 = fingerprint.runningSums[0], r1 = fingerprint.runningSums[1], r2 = fingerprint.runningSums[2],
                r3 = fingerprint.runningSums[3];
  // Either the next word belongs to lane 0 with no partial word pending, or fewer than 8 bytes
  // remain and this is 0. So the first word of a block can go straight to s0.
  const std::size_t blocks = (count - at) / 32;
  std::size_t block = 0;
#if defined(__SSE2__)
  // Two lanes to a register, two blocks a step: the same sums.
  {
    // The intrinsic takes the high half first, so lane 0 lies in the low half and is stored first
    // below.
    __m128i sumsLow = _mm_set_epi64x(static_cast<long long>(s1), static_cast<long long>(s0));
    __m128i sumsHigh = _mm_set_epi64x(static_cast<long long>(s3), static_cast<long long>(s2));
    __m128i runningLow = _mm_set_epi64x(static_cast<long long>(r1), static_cast<long long>(r0));
    __m128i runningHigh = _mm_set_epi64x(static_cast<long long>(r3), static_cast<long long>(r2));
    auto load = [bytes](std::size_t offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + offset));
    };
    // An odd last block is left to the plain loop: 100 bytes into a fresh fingerprint make three
    // blocks, two folded here, one there, and 4 bytes stay in `partial`.
    for (; block + 2 <= blocks; block += 2, at += 64) {
      sumsLow = _mm_add_epi64(sumsLow, load(at));
      sumsHigh = _mm_add_epi64(sumsHigh, load(at + 16));
      // Must come before the second block is added, or the running sums would miss one
      // intermediate sum.
      runningLow = _mm_add_epi64(runningLow, sumsLow);
      runningHigh = _mm_add_epi64(runningHigh, sumsHigh);
      sumsLow = _mm_add_epi64(sumsLow, load(at + 32));
      sumsHigh = _mm_add_epi64(sumsHigh, load(at + 48));
      runningLow = _mm_add_epi64(runningLow, sumsLow);
      runningHigh = _mm_add_epi64(runningHigh, sumsHigh);
    }
    std::uint64_t lanes[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sumsLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 2), sumsHigh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 4), runningLow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 6), runningHigh);
    s0 = lanes[0], s1 = lanes[1], s2 = lanes[2], s3 = lanes[3];
    r0 = lanes[4], r1 = lanes[5], r2 = lanes[6], r3 = lanes[7];
  }
#endif
  for (; block < blocks; ++block, at += 32) {
    std::uint64_t w[4];
    std::memcpy(w, bytes + at, 32);
    s0 += w[0];
    s1 += w[1];
    s2 += w[2];
    s3 += w[3];
    r0 += s0;
    r1 += s1;
    r2 += s2;
    r3 += s3;
  }
  // Written back before the tail, because foldWord works on the fingerprint and not on these
  // copies.
  fingerprint.sums[0] = s0;
  fingerprint.sums[1] = s1;
  fingerprint.sums[2] = s2;
  fingerprint.sums[3] = s3;
  fingerprint.runningSums[0] = r0;
  fingerprint.runningSums[1] = r1;
  fingerprint.runningSums[2] = r2;
  fingerprint.runningSums[3] = r3;
  fingerprint.words += 4 * blocks;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    foldWord(word);
  }
  // At most 7 bytes are left, so the word stays unfinished until a later call.
  for (; at < count; ++at) {
    fingerprint.partial |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at]))
                           << (8 * fingerprint.partialBytes++);
  }
}
