// What a cell's character byte looks like on the terminal. A PC screen shows
// every byte as a glyph of code page 437; a terminal would take many of them
// as control bytes (ESC, the C1 bytes 128 to 159, DEL), so a cell is never
// sent as its own byte unless it is printable ASCII. In a UTF-8 locale every
// byte becomes its code page 437 glyph in UTF-8; otherwise whatever is not
// printable ASCII shows as "?". NUL shows as a blank in both.
//
// The code page is a table of this file, not the C library's converter: a
// minimal container has no converter modules, and its screen would lose
// every letter above 127.
#include <array>
#include <iterator>

#include "console/console_internal.h"

namespace {

// The letter of each byte of code page 437. Where ASCII has control bytes
// the PC draws pictures, and those are kept; NUL is a blank.
constexpr char32_t kCodePage437[] = {
    // 0 to 31: the pictures in place of the control bytes.
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 32 to 126: ASCII.
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~',
    // 127: the house.
    U'⌂',
    // 128 to 255: the letters, the box drawing and the mathematical signs.
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■',
    U'\u00A0',  // 255: the no-break space
};

struct Glyph {
  char bytes[3] = {};
  unsigned char length = 0;
};

using GlyphTable = std::array<Glyph, 256>;

// Every letter of the code page lies below U+10000: one to three bytes.
constexpr Glyph Utf8Of(char32_t letter) {
  Glyph glyph;
  if (letter < 0x80) {
    glyph.bytes[0] = static_cast<char>(letter);
    glyph.length = 1;
  } else if (letter < 0x800) {
    glyph.bytes[0] = static_cast<char>(0xC0 | (letter >> 6));
    glyph.bytes[1] = static_cast<char>(0x80 | (letter & 0x3F));
    glyph.length = 2;
  } else {
    glyph.bytes[0] = static_cast<char>(0xE0 | (letter >> 12));
    glyph.bytes[1] = static_cast<char>(0x80 | ((letter >> 6) & 0x3F));
    glyph.bytes[2] = static_cast<char>(0x80 | (letter & 0x3F));
    glyph.length = 3;
  }
  return glyph;
}

constexpr GlyphTable Utf8Glyphs() {
  GlyphTable table;
  for (int byte = 0; byte < 256; ++byte) table[byte] = Utf8Of(kCodePage437[byte]);
  return table;
}

// Outside UTF-8 only printable ASCII goes out as itself.
constexpr GlyphTable AsciiGlyphs() {
  GlyphTable table;
  for (int byte = 0; byte < 256; ++byte) table[byte] = Utf8Of(byte >= 32 && byte < 127 ? kCodePage437[byte] : U'?');
  table[0] = Utf8Of(U' ');
  return table;
}

constexpr GlyphTable kUtf8Glyphs = Utf8Glyphs();
constexpr GlyphTable kAsciiGlyphs = AsciiGlyphs();

static_assert(std::size(kCodePage437) == 256, "one letter for each byte");
// No glyph is a C1 control, which a terminal would obey (U+0080 to U+009F).
constexpr bool NoC1Controls() {
  for (const char32_t letter : kCodePage437) {
    if (letter >= 0x80 && letter < 0xA0) return false;
  }
  return true;
}
static_assert(NoC1Controls(), "code page 437 draws no control");

}  // namespace

std::string_view CellGlyph(unsigned char character, bool utf8) {
  const Glyph& glyph = (utf8 ? kUtf8Glyphs : kAsciiGlyphs)[character];
  return std::string_view(glyph.bytes, glyph.length);
}

std::string_view CodePage437Letter(unsigned char byte) { return CellGlyph(byte, true); }
