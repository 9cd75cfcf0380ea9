#include "datafile/datafile.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>

#include "base/bytes.h"

namespace {
// The name column of a record line: columns 13 to 48.
constexpr std::size_t kNameStart = 12;
constexpr std::size_t kNameWidth = 36;
}  // namespace

// Only the file-name part is looked at, so a dot in a directory name
// (D:\BBS.2\QDR\QUINDARA.DAT) never moves the temporary or backup file out of
// the data file's directory. A name without a dot gives the whole path.
Bytes FirstDotStem(std::string_view path) {
  const std::size_t lastBackslash = path.rfind('\\');
  const std::size_t nameStart = lastBackslash == std::string_view::npos ? 0 : lastBackslash + 1;
  const std::size_t dot = path.find('.', nameStart);
  if (dot == std::string_view::npos) return Bytes(path);
  return Bytes(path.substr(0, dot + 1));
}

// Trailing blanks go first, then leading ones; tabs and every other byte stay
// part of the name.
std::string_view RecordUserName(std::string_view line) {
  if (line.size() <= kNameStart) return {};
  const std::string_view column = line.substr(kNameStart, kNameWidth);
#if defined(__SSE2__)
  // The whole column at hand (the usual record): its bytes that are not
  // blanks as one mask of 36 bits, sixteen at a time, the third sixteen
  // overlapping the second; the name runs from the first to the last.
  static_assert(kNameWidth == 36);
  if (column.size() == kNameWidth) {
    const __m128i blanks = _mm_set1_epi8(' ');
    auto others = [&blanks, &column](std::size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column.data() + at));
      return ~static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blanks))) & 0xFFFF;
    };
    const std::uint64_t mask = others(0) | others(16) << 16 | (others(20) >> 12) << 32;
    if (mask == 0) return column.substr(0, 0);
    // Both ends lie inside the column: no bounds to test.
    const auto first = static_cast<std::size_t>(std::countr_zero(mask));
    const auto end = static_cast<std::size_t>(64 - std::countl_zero(mask));
    return std::string_view(column.data() + first, end - first);
  }
#endif
  return TrimBlanks(column);
}

std::string_view RecordFirstField(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {};
  return line.substr(0, blank + 1);
}
