// What a cell's character byte looks like on the terminal. A PC screen shows
// every byte as a glyph of code page 437; a terminal would take many of them
// as control bytes (ESC, the C1 bytes 128 to 159, DEL), so a cell is never
// sent as its own byte unless it is printable ASCII. In a UTF-8 locale every
// byte becomes its code page 437 glyph in UTF-8; otherwise whatever is not
// printable ASCII shows as "?". NUL shows as a blank in both.
#include <iconv.h>

#include <array>
#include <cstring>

#include "console/console_internal.h"

namespace {

struct Glyph {
  char bytes[4] = {};
  unsigned char length = 0;
};

using GlyphTable = std::array<Glyph, 256>;

// Code page 437 draws pictures where ASCII has control bytes; the converters
// of the C library give those bytes back as controls, so they are kept here.
constexpr const char* kControlPictures[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
constexpr const char* kHouse = "⌂";  // byte 127

void SetGlyph(Glyph& glyph, const char* utf8, std::size_t length) {
  std::memcpy(glyph.bytes, utf8, length);
  glyph.length = static_cast<unsigned char>(length);
}

void SetGlyph(Glyph& glyph, const char* utf8) { SetGlyph(glyph, utf8, std::strlen(utf8)); }

// Bytes 128 to 255 through the C library's code page 437 converter. Where it
// is missing, or gives something that is not one short character, the cell
// shows "?" rather than anything unchecked.
void ConvertHighHalf(GlyphTable& table) {
  iconv_t convert = ::iconv_open("UTF-8", "CP437");
  for (int byte = 128; byte < 256; ++byte) SetGlyph(table[byte], "?");
  if (convert == reinterpret_cast<iconv_t>(-1)) return;
  for (int byte = 128; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    char out[8];
    char* inPointer = &in;
    char* outPointer = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    if (::iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) continue;
    const std::size_t length = sizeof out - outLeft;
    // One character of two or three bytes, none of them a C1 control (U+0080
    // to U+009F are C2 80 to C2 9F).
    const unsigned char lead = static_cast<unsigned char>(out[0]);
    const bool c1 = lead == 0xC2 && static_cast<unsigned char>(out[1]) < 0xA0;
    if (length < 2 || length > 3 || lead < 0xC2 || c1) continue;
    SetGlyph(table[byte], out, length);
  }
  ::iconv_close(convert);
}

GlyphTable Utf8Glyphs() {
  GlyphTable table;
  for (int byte = 0; byte < 32; ++byte) SetGlyph(table[byte], kControlPictures[byte]);
  for (int byte = 32; byte < 127; ++byte) {
    const char c = static_cast<char>(byte);
    SetGlyph(table[byte], &c, 1);
  }
  SetGlyph(table[127], kHouse);
  ConvertHighHalf(table);
  return table;
}

GlyphTable AsciiGlyphs() {
  GlyphTable table;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = byte >= 32 && byte < 127 ? static_cast<char>(byte) : '?';
    SetGlyph(table[byte], &c, 1);
  }
  SetGlyph(table[0], " ");
  return table;
}

}  // namespace

std::string_view CellGlyph(unsigned char character, bool utf8) {
  static const GlyphTable utf8Table = Utf8Glyphs();
  static const GlyphTable asciiTable = AsciiGlyphs();
  const Glyph& glyph = (utf8 ? utf8Table : asciiTable)[character];
  return std::string_view(glyph.bytes, glyph.length);
}

std::string_view CodePage437Letter(unsigned char byte) { return CellGlyph(byte, true); }
