/*
 * Replays terminal output through libvterm and copies the final screen into an EmulatedScreen,
 * with colours turned into PC codes and cells stored row by row. While the bytes are parsed, two
 * callbacks count bells and title changes directly in the result; cells and cursor are read after
 * the input is consumed. Without PURVEK_HAVE_VTERM a stub returns a blank screen of the same size,
 * and VtermAvailable() tells the two builds apart. The glyph tables and the UTF-8 encoder do not
 * need the library.
 */
#include "support/vterm_screen.h"

#ifdef PURVEK_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

// Code page 437, bytes 0 to 31 and 127 to 255 as the PC shows them.
constexpr char32_t kLowGlyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
// Entry 0 belongs to byte 127, so the index is the byte minus 127: byte 128 reads entry 1 and byte
// 255 the last one, 128.
constexpr char32_t kHighGlyphs[129] = {
    U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

#ifdef PURVEK_HAVE_VTERM

// ANSI colour index 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) to the PC code of the same colour.
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Returns 0 to 15 for a palette colour, -1 for the terminal's default and -2 for anything else.
// The default test has to come first, because a default colour also carries an ordinary indexed or
// RGB value that would otherwise be reported as a chosen colour.
int PcColour(const VTermState* state, VTermColor colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    int index = colour.indexed.idx;
    // The low three bits pick the hue and the upper half of the palette adds 8 for bright: index 9
    // is bright red, 9 % 8 = 1 maps to 4, and 4 + 8 gives 12.
    if (index < 16) return kPcOfAnsi[index % 8] + (index >= 8 ? 8 : 0);
    return -2;
  }
  // An RGB colour counts when it is exactly one of the sixteen of the palette.
  for (int index = 0; index < 16; ++index) {
    VTermColor entry;
    vterm_state_get_palette_color(state, index, &entry);
    // The comparison reads the rgb member, so the entry must be in RGB form first. If two palette
    // entries are equal, the lower index wins.
    vterm_state_convert_color_to_rgb(state, &entry);
    if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green &&
        entry.rgb.blue == colour.rgb.blue) {
      return kPcOfAnsi[index % 8] + (index >= 8 ? 8 : 0);
    }
  }
  return -2;
}

// The user pointer is the EmulatedScreen registered with the callbacks; returning 1 tells libvterm
// that the event was handled.
int CountBell(void* user) {
  ++static_cast<EmulatedScreen*>(user)->bells;
  return 1;
}

int NoteTermProp(VTermProp prop, VTermValue*, void* user) {
  // Title and icon name arrive as separate properties, so a sequence that sets both adds two.
  if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) ++static_cast<EmulatedScreen*>(user)->titleChanges;
  return 1;
}

#endif

}  // namespace

char32_t Cp437Glyph(unsigned char byte) {
  if (byte < 32) return kLowGlyphs[byte];
  if (byte < 127) return static_cast<char32_t>(byte);
  return kHighGlyphs[byte - 127];
}

std::u32string EmulatedScreen::RowText(int row) const {
  std::u32string text;
  for (int column = 1; column <= columns; ++column) text += At(row, column).glyph;
  return text;
}

// Encodes each code point in one to four bytes, the lead byte giving the length and each later
// byte carrying six bits. For example U+2588 takes the three-byte branch and becomes E2 96 88.
std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

#ifdef PURVEK_HAVE_VTERM

bool VtermAvailable() { return true; }

EmulatedScreen EmulateTerminal(std::string_view bytes, int rows, int columns) {
  EmulatedScreen result;
  result.rows = rows;
  result.columns = columns;
  VTerm* vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  VTermState* state = vterm_obtain_state(vt);
  VTermScreen* screen = vterm_obtain_screen(vt);
  VTermScreenCallbacks callbacks{};
  callbacks.bell = CountBell;
  callbacks.settermprop = NoteTermProp;
  // libvterm keeps both pointers, so callbacks and result must outlive its use of them. They are
  // registered before the input is written, or bells and titles in it would go uncounted.
  vterm_screen_set_callbacks(screen, &callbacks, &result);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen);

  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      EmulatedCell out;
      // An erased cell has 0 as its first character and is stored as a blank; combining characters
      // after the first are dropped.
      out.glyph = cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ';
      out.foreground = PcColour(state, cell.fg, true);
      out.background = PcColour(state, cell.bg, false);
      out.blink = cell.attrs.blink;
      out.bold = cell.attrs.bold;
      // libvterm reports reverse video as an attribute and leaves the colours unswapped. Swapping
      // them here gives what is seen: 7 on 1 reversed is stored as 1 on 7.
      if (cell.attrs.reverse) std::swap(out.foreground, out.background);
      result.cells.push_back(out);
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(state, &cursor);
  // libvterm counts rows and columns from 0, EmulatedScreen from 1.
  result.cursorRow = cursor.row + 1;
  result.cursorColumn = cursor.col + 1;
  vterm_free(vt);
  return result;
}

#else

bool VtermAvailable() { return false; }

EmulatedScreen EmulateTerminal(std::string_view, int rows, int columns) {
  EmulatedScreen result;
  result.rows = rows;
  result.columns = columns;
  // Default cells are blanks in default colours, so At() and RowText() still work within the
  // requested size.
  result.cells.resize(static_cast<std::size_t>(rows * columns));
  return result;
}

#endif
