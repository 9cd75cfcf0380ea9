// Standard output that is not a terminal receives the text as bytes: CR and LF
// each become CR LF, and an output column stands in for the cursor. Nothing
// wraps at column 80; only the fit rule and TabTo insert line ends. The
// stream is read later with grep and cat, and names in it come from callers
// of the BBS: a NUL goes out as the blank the screen shows, and every control
// byte without a rule of its own as "?", so that none can start a control
// function where the stream is shown. Bytes 128 to 255 are code page 437
// letters: in a UTF-8 locale they go out as those letters in UTF-8, so that
// grep and less take the stream as text, otherwise unchanged; either way each
// counts one column, as on the screen. The same rules serve files, pipes and
// terminals that cannot address the cursor.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/bytes.h"
#include "console/console.h"
#include "console/console_internal.h"

namespace {

void LineEnd(ConsoleState& console) {
  console.view.pending.append("\r\n", 2);
  console.outputColumn = 1;
}

// The first byte from `from` on that is not written as itself: a control
// byte, or in a UTF-8 locale a byte from 128 on. One pass, eight bytes at a
// time: names and blanks hold none.
std::size_t NextSpecialByte(const ConsoleState& console, std::string_view text, std::size_t from) {
  if (!console.view.utf8) return FirstControlByte(text, from);
  return FirstByteWhere(
      text, from, [](std::uint64_t word) { return ControlBytes(word) | (word & kEveryHighBit); },
      [](unsigned char byte) { return byte < 32 || byte >= 0x7F; });
}

// Bytes written as themselves, one column each.
void AppendPlain(ConsoleState& console, std::string_view run) {
  console.view.pending.append(run);
  console.outputColumn += static_cast<int>(run.size());
}

// A code page 437 letter in a UTF-8 locale: the glyph table of the terminal
// gives its UTF-8. One column.
void AppendLetter(ConsoleState& console, unsigned char byte) {
  console.view.pending.append(CellGlyph(byte, true));
  ++console.outputColumn;
}

// A control byte that may not act: the blank a NUL shows as, or "?".
void AppendInert(ConsoleState& console, unsigned char byte) {
  console.view.pending.push_back(byte == 0 ? ' ' : '?');
  ++console.outputColumn;
}

// Whether any byte of `word` may not be written as itself (see
// NextSpecialByte); which one does not matter here. Below 32 the subtraction
// sets a byte's high bit, at 127 the addition, from 128 on the byte itself
// (outside UTF-8 those are masked off again). A borrow only leaves a byte
// below 32, which is flagged anyway; a carry only leaves 0xFF and can flag
// its neighbour too: then the byte-by-byte rules, which are always right,
// write the text.
std::uint64_t SpecialBytes(bool utf8, std::uint64_t word) {
  const std::uint64_t flagged = (word - 32 * kEveryByte) | (word + kEveryByte);
  return (utf8 ? flagged | word : flagged & ~word) & kEveryHighBit;
}

bool IsSpecialByte(bool utf8, unsigned char byte) { return byte < 32 || byte == 0x7F || (utf8 && byte >= 128); }

std::uint64_t WordAt(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

#if defined(__SSE2__)
// Whether any of sixteen bytes has a rule of its own (see IsPlain).
bool SpecialIn(bool utf8, __m128i lanes) {
  if (utf8) {
    const __m128i plain =
        _mm_and_si128(_mm_cmpgt_epi8(lanes, _mm_set1_epi8(31)), _mm_cmplt_epi8(lanes, _mm_set1_epi8(127)));
    return _mm_movemask_epi8(plain) != 0xFFFF;
  }
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(lanes, _mm_set1_epi8(31)), lanes);
  return _mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(lanes, _mm_set1_epi8(127)))) != 0;
}
#endif

// Whether no byte of text has a rule of its own, word by word: the usual
// text, a name or a message, then goes out in one piece.
bool IsPlain(bool utf8, std::string_view text) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::uint64_t special = 0;
#if defined(__SSE2__)
  // Sixteen at a time, the last sixteen overlapping some already looked at:
  // a plain byte is one from 32 to 126 in UTF-8 (as a signed byte, above 31
  // and below 127), otherwise any byte but those below 32 and 127.
  if (size >= 16) {
    auto specialIn = [utf8, bytes](std::size_t at) {
      return SpecialIn(utf8, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
    };
    bool any = false;
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) any |= specialIn(at);
    if (at < size) any |= specialIn(size - 16);
    return !any;
  }
#endif
  if (size >= 8) {
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) special |= SpecialBytes(utf8, WordAt(bytes + at));
    // The last eight bytes, overlapping some already looked at.
    if (at < size) special |= SpecialBytes(utf8, WordAt(bytes + size - 8));
  } else {
    for (std::size_t at = 0; at < size; ++at) special |= IsSpecialByte(utf8, static_cast<unsigned char>(bytes[at]));
  }
  return special == 0;
}


// A short text of 8 to 48 bytes with no byte that has a rule of its own,
// looked at and copied in one pass: each piece is loaded once, checked, and
// stored (the first and the last piece overlapping the middle, never a byte
// outside the text). False, with nothing appended, for any other text.
// Inline in both of its callers: the list row writes a name with it.
[[gnu::always_inline]] inline bool AppendIfPlain(ConsoleState& console, std::string_view text) {
  FrameBytes& pending = console.view.pending;
  const std::size_t size = text.size();
  if (size < 8 || size > 48 || pending.spare() < size) return false;
  const char* from = text.data();
  char* to = pending.end();
  const bool utf8 = console.view.utf8;
  if (size <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    if ((SpecialBytes(utf8, head) | SpecialBytes(utf8, tail)) != 0) return false;
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else {
#if defined(__SSE2__)
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + size - 16));
    const __m128i middle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + (size > 32 ? 16 : 0)));
    if (SpecialIn(utf8, head) || SpecialIn(utf8, tail) || SpecialIn(utf8, middle)) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + (size > 32 ? 16 : 0)), middle);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size - 16), tail);
#else
    if (!IsPlain(utf8, text)) return false;
    std::memcpy(to, from, size);
#endif
  }
  pending.used += size;
  console.outputColumn += static_cast<int>(size);
  return true;
}

// A line end and a row of blanks: the row parts that wipe the screen are
// compared with the blanks and, when they are blanks, copied from them,
// together with the line end that the fit rule puts before them.
constexpr std::string_view kLineEndAndBlanks =
    "\r\n                                                                                ";
constexpr std::string_view kBlankRow = kLineEndAndBlanks.substr(2);
static_assert(kBlankRow.size() == kScreenColumns);

// Blanks by the redirected rules while the frame has room for a line end and
// a whole row: a copy of fixed length, of which only the blanks (and the line
// end that the fit rule puts before them) count. False, with nothing
// appended, without that room.
[[gnu::always_inline]] inline bool AppendBlanksIfRoom(ConsoleState& console, std::size_t count) {
  FrameBytes& pending = console.view.pending;
  if (pending.spare() < kLineEndAndBlanks.size()) return false;
  if (FitsOnRow(console.outputColumn, count)) {
    std::memcpy(pending.end(), kBlankRow.data(), kBlankRow.size());
    pending.used += count;
    console.outputColumn += static_cast<int>(count);
  } else {
    // Past the row's end (a name went before): the line end first.
    std::memcpy(pending.end(), kLineEndAndBlanks.data(), kLineEndAndBlanks.size());
    pending.used += count + 2;
    console.outputColumn = 1 + static_cast<int>(count);
  }
  return true;
}

// The same blanks into a frame that must grow first. Apart, so that the
// usual blanks take no call.
[[gnu::noinline]] void AppendBlanksGrowing(ConsoleState& console, std::size_t count) {
  const bool fits = FitsOnRow(console.outputColumn, count);
  console.view.pending.append(kLineEndAndBlanks.data() + (fits ? 2 : 0), count + (fits ? 0 : 2));
  console.outputColumn = (fits ? console.outputColumn : 1) + static_cast<int>(count);
}

bool AllBlanks(std::string_view text) {
  return text.size() <= kBlankRow.size() && std::memcmp(text.data(), kBlankRow.data(), text.size()) == 0;
}

// Every byte with a rule is a control byte (or a letter to convert): the
// plain bytes between two of them go out as one piece, each moving the
// column by one; a letter is converted, a control byte goes to controlRule.
template <typename ControlRule>
void SendText(ConsoleState& console, std::string_view text, ControlRule controlRule) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = NextSpecialByte(console, text, start);
    AppendPlain(console, text.substr(start, end - start));
    if (end >= text.size()) break;
    const unsigned char byte = static_cast<unsigned char>(text[end]);
    if (byte >= 128) {
      AppendLetter(console, byte);
    } else {
      controlRule(byte);
    }
    start = end + 1;
  }
}

// A text with bytes that have rules of their own, byte by byte where needed.
void WriteWithRules(ConsoleState& console, std::string_view text) {
  FrameBytes& out = console.view.pending;
  SendText(console, text, [&console, &out](unsigned char byte) {
    switch (byte) {
      case 7:
        out.push_back('\a');
        ++console.outputColumn;
        SendGathered(console);  // the bell is heard when it is written
        break;
      case 9:
        out.push_back('\t');
        console.outputColumn = 8 * (console.outputColumn / 8) + 9;
        break;
      case 10:
      case 13:
        LineEnd(console);
        break;
      case 11:
      case 12:
        out.push_back(static_cast<char>(byte));
        console.outputColumn = 1;
        break;
      default:  // 0 to 6, 8, 14 to 31 and 127
        AppendInert(console, byte);
        break;
    }
  });
}

}  // namespace

void WriteBlanksRedirected(ConsoleState& console, std::size_t count) {
  if (!AppendBlanksIfRoom(console, count)) AppendBlanksGrowing(console, count);
}

void WriteRedirected(ConsoleState& console, std::string_view text, bool lineEnd) {
  // The usual short text (a purge mark, a count) looked at and copied in one
  // pass; blanks among them go out as the same bytes either way.
  const bool copied = FitsOnRow(console.outputColumn, text.size()) && AppendIfPlain(console, text);
  if (!copied && AllBlanks(text)) {
    WriteBlanksRedirected(console, text.size());
  } else if (!copied) {
    if (!FitsOnRow(console.outputColumn, text.size())) LineEnd(console);
    if (IsPlain(console.view.utf8, text)) {
      AppendPlain(console, text);
    } else {
      WriteWithRules(console, text);
    }
  }
  if (lineEnd) LineEnd(console);
}

void WriteNameRedirected(ConsoleState& console, std::string_view name) {
  if (!FitsOnRow(console.outputColumn, name.size())) LineEnd(console);
  if (AppendIfPlain(console, name)) return;
  if (IsPlain(console.view.utf8, name)) {
    AppendPlain(console, name);
    return;
  }
  // Every control byte of a name is inert.
  SendText(console, name, [&console](unsigned char byte) { AppendInert(console, byte); });
}

void WriteBlanksThenNameRedirected(ConsoleState& console, int row, int column, std::size_t blanks, int foreground,
                                   int background, std::string_view name) {
  console.cursorRow = row;
  console.cursorColumn = column;
  if (!AppendBlanksIfRoom(console, blanks)) AppendBlanksGrowing(console, blanks);
  console.foreground = foreground;
  console.background = background;
  console.cursorRow = row;
  console.cursorColumn = column;
  // The usual name copied in one pass; any other by the whole rules (a
  // failed AppendIfPlain appended nothing).
  if (!FitsOnRow(console.outputColumn, name.size()) || !AppendIfPlain(console, name)) {
    WriteNameRedirected(console, name);
  }
  ConsoleOperationDone(console);
}

void TabToRedirected(ConsoleState& console, int target) {
  if (console.outputColumn > target) LineEnd(console);
  if (console.outputColumn < target) {
    console.view.pending.append(static_cast<std::size_t>(target - console.outputColumn), ' ');
    console.outputColumn = target;
  }
}
