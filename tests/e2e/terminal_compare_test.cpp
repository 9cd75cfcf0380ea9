// The real terminal against the screen model: each run happens on a
// pseudo-terminal, everything the program sends is fed into libvterm, and
// the emulator's cells (glyph, colours, blink) and cursor must equal the
// model's own cells at the end of the same run, as the program dumps them
// through PURVEK_SCREEN_DUMP. Names from the BBS files carry bytes 128 to
// 255, control bytes and whole escape sequences: none of them may reach the
// terminal as a control sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/bbs_tree.h"
#include "support/run_program.h"
#include "support/temp_tree.h"
#include "support/vterm_screen.h"

namespace {

constexpr int kRows = 25, kColumns = 80;

// The model's screen as the program dumped it at its end.
struct ModelScreen {
  unsigned char character[kRows][kColumns] = {};
  unsigned char attribute[kRows][kColumns] = {};
  int cursorRow = 0, cursorColumn = 0;
  int kind = -1;  // 0 terminal, 1 redirected, 2 none
};

bool ReadModel(const std::string& path, ModelScreen& model) {
  if (!HostFileExists(path)) return false;
  std::string bytes = ReadHostFile(path);
  if (bytes.size() != static_cast<std::size_t>(kRows * kColumns * 2 + 3)) return false;
  std::size_t at = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      model.character[row][column] = static_cast<unsigned char>(bytes[at++]);
      model.attribute[row][column] = static_cast<unsigned char>(bytes[at++]);
    }
  }
  model.cursorRow = static_cast<unsigned char>(bytes[at++]);
  model.cursorColumn = static_cast<unsigned char>(bytes[at++]);
  model.kind = static_cast<unsigned char>(bytes[at]);
  return true;
}

struct TerminalRun {
  ProgramResult result;
  ModelScreen model;
  bool modelDumped = false;
};

// One run on a fresh tree, from C:\QDR, on a terminal of rows x columns
// (rows 0: standard output on a pipe instead).
TerminalRun RunPurvek(const BbsFixture& fixture, int rows, int columns,
                      const std::vector<std::string>& environment = {"TERM=xterm"}, bool rawOutput = false) {
  TempTree tree, scratch;
  WriteBbsTree(tree, fixture);
  std::string dump = scratch.Path("screen.dump");
  std::vector<std::string> env = {"PURVEK_DRIVES=C=" + tree.root, "PURVEK_SCREEN_DUMP=" + dump};
  env.insert(env.end(), environment.begin(), environment.end());
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.environment = TestEnvironment(env);
  options.workingDirectory = tree.Path(kBbsConfigFolder);
  // The scenarios purge most of their records on purpose.
  options.arguments = {"--max-purge=100%"};
  // The line on standard error stands below the screen on a sysop's
  // terminal; here the terminal must show the screen alone.
  options.errorsApart = true;
  TerminalRun run;
  run.result = rows > 0 ? RunInTerminal(options, rows, columns, rawOutput) : RunRedirected(options);
  run.modelDumped = ReadModel(dump, run.model);
  return run;
}

std::string Describe(const EmulatedCell& cell) {
  return "'" + Utf8(std::u32string(1, cell.glyph)) + "' " + std::to_string(cell.foreground) + " on " +
         std::to_string(cell.background) + (cell.blink ? " blinking" : "");
}

// Every model cell that the terminal can show must show the same glyph and,
// unless colours are off, the same colours; blinking always. Gives the
// differences, a few at most.
std::vector<std::string> CompareCells(const ModelScreen& model, const EmulatedScreen& screen, bool colour) {
  std::vector<std::string> differences;
  for (int row = 1; row <= std::min(kRows, screen.rows); ++row) {
    for (int column = 1; column <= std::min(kColumns, screen.columns); ++column) {
      unsigned char character = model.character[row - 1][column - 1];
      unsigned char attribute = model.attribute[row - 1][column - 1];
      EmulatedCell expected;
      expected.glyph = Cp437Glyph(character);
      expected.foreground = colour ? attribute & 0x0F : -1;
      expected.background = colour ? (attribute >> 4) & 0x07 : -1;
      expected.blink = (attribute & 0x80) != 0;
      const EmulatedCell& shown = screen.At(row, column);
      if (shown.glyph != expected.glyph || shown.foreground != expected.foreground ||
          shown.background != expected.background || shown.blink != expected.blink) {
        if (differences.size() < 8) {
          differences.push_back("row " + std::to_string(row) + " column " + std::to_string(column) + ": model " +
                                Describe(expected) + ", terminal " + Describe(shown));
        }
      }
    }
  }
  return differences;
}

// Every row of the emulated screen, for failure messages.
std::string ScreenText(const EmulatedScreen& screen) {
  std::string text;
  for (int row = 1; row <= screen.rows; ++row) text += Utf8(screen.RowText(row)) + "|\n";
  return text;
}

bool ScreenShows(const EmulatedScreen& screen, std::string_view utf8) {
  for (int row = 1; row <= screen.rows; ++row) {
    if (Utf8(screen.RowText(row)).find(utf8) != std::string::npos) return true;
  }
  return false;
}

// The renderer's own vocabulary: CUP, SGR, ED, EL and the cursor's
// visibility (CSI ? 25 h/l). Gives every other control sequence and every
// control byte but CR, LF and BEL found in the output, and, in UTF-8, every
// C1 control and every malformed sequence. Colour SGR parameters count as
// foreign when colours are off.
std::vector<std::string> ForeignSequences(std::string_view out, bool utf8, bool colour) {
  std::vector<std::string> found;
  auto note = [&](std::size_t at, std::string what) {
    if (found.size() < 8) found.push_back("at byte " + std::to_string(at) + ": " + what);
  };
  for (std::size_t i = 0; i < out.size();) {
    auto byte = static_cast<unsigned char>(out[i]);
    if (byte == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') {
        note(i, "ESC not followed by [");
        ++i;
        continue;
      }
      std::size_t j = i + 2;
      bool privateMode = j < out.size() && out[j] == '?';
      if (privateMode) ++j;
      std::string parameters;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) parameters += out[j++];
      char final = j < out.size() ? out[j] : '\0';
      std::string sequence(out.substr(i, j + 1 - i));
      bool allowed = privateMode ? parameters == "25" && (final == 'h' || final == 'l')
                                 : std::string_view("HmJK").find(final) != std::string_view::npos && final;
      if (!allowed) note(i, "CSI " + sequence.substr(1));
      if (allowed && final == 'm' && !colour) {
        std::size_t start = 0;
        while (start <= parameters.size()) {
          std::size_t end = parameters.find(';', start);
          if (end == std::string::npos) end = parameters.size();
          int value = end > start ? std::stoi(parameters.substr(start, end - start)) : 0;
          if ((value >= 30 && value <= 49) || (value >= 90 && value <= 107)) note(i, "colour SGR " + parameters);
          start = end + 1;
        }
      }
      i = j + 1;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      if (byte != 7 && byte != 10 && byte != 13) note(i, "control byte " + std::to_string(byte));
      ++i;
      continue;
    }
    if (byte < 0x80) {
      ++i;
      continue;
    }
    if (!utf8) {
      if (byte < 0xA0) note(i, "C1 byte " + std::to_string(byte));
      ++i;
      continue;
    }
    int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > out.size()) {
      note(i, "malformed UTF-8");
      ++i;
      continue;
    }
    char32_t code = byte & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(out[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) length = -1;
      code = (code << 6) | (next & 0x3F);
      if (length < 0) break;
    }
    if (length < 0) {
      note(i, "malformed UTF-8");
      ++i;
      continue;
    }
    if (code >= 0x80 && code <= 0x9F) note(i, "C1 control in UTF-8");
    i += static_cast<std::size_t>(length);
  }
  return found;
}

// ---- The runs -----------------------------------------------------------

// Names with every byte 128 to 255 and the bytes that show glyphs (1 to 6,
// 8, 14 to 27), plus the bytes that move the cursor (tab, 28 to 31).
// A data line cannot hold CR, LF, NUL or 0x1A, and a name can hold no blank
// at either end.
std::vector<std::string> HighByteNames(int count) {
  std::string pool;
  for (int b = 128; b <= 255; ++b) pool += static_cast<char>(b);
  for (int b : {1, 2, 3, 4, 5, 6, 8, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27, 127}) {
    pool += static_cast<char>(b);
  }
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name = "N" + std::to_string(i) + "-";
    for (int k = 0; k < 12; ++k) name += pool[static_cast<std::size_t>(i * 12 + k) % pool.size()];
    if (i % 7 == 3) name += "\tTAB";
    if (i % 9 == 4) name += std::string("\x1C\x1D\x1E\x1F") + "MOVE";
    name += "Z";
    names.push_back(name);
  }
  return names;
}

BbsFixture MissingConfig() {
  BbsFixture fixture;
  fixture.config = false;
  return fixture;
}

BbsFixture MissingUserFile() {
  BbsFixture fixture;
  fixture.userFile = false;
  return fixture;
}

// 30 records purged (the wipe after the 22nd mark included), among records
// of users that are still there.
BbsFixture ThirtyPurged() {
  BbsFixture fixture;
  std::vector<std::string> gone = HighByteNames(30);
  fixture.users = {"ANNA \x8E\x99STER", "SYSOP", "\xC9\xCD\xCD\xBB KEPT"};
  std::vector<std::string> lines = DataRecords(gone);
  lines.insert(lines.begin() + 5, DataRecord("V2001", fixture.users[0], "555-0101"));
  lines.insert(lines.begin() + 17, DataRecord("V2002", "SYSOP", "555-0102"));
  lines.push_back(DataRecord("V2003", fixture.users[2], "555-0103"));
  fixture.dataLines = lines;
  return fixture;
}

// 21 purged records fill rows 3 to 23; a kept record stands on row 24; then a
// line too long to read ends the run in the trap, whose lines scroll the
// title bar off the screen.
BbsFixture ProgramErrorAfterRow24() {
  BbsFixture fixture;
  fixture.users = {"SYSOP"};
  fixture.dataLines = DataRecords(HighByteNames(21));
  fixture.dataLines.push_back(DataRecord("V3001", "SYSOP"));
  fixture.dataLines.push_back(std::string(33000, 'X'));
  return fixture;
}

// Names that try to drive the terminal: a title change (OSC), cursor moves,
// clearing, colour resets, a full reset, a device string, and the same as
// 8-bit C1 controls.
const std::vector<std::string>& HostileNames() {
  static const std::vector<std::string> names = {
      "\x1B]0;OWNED\x07TITLE",     "\x1B[2J\x1B[HCLEAR",   "\x1B[31;1mRED\x1B[0mRESET",
      "\x1B[10;10HMOVE\x1B[5A",    "\x1B" "cRESET-ALL",    "\x1BP1$r\x1B\\DCS",
      "\x9B" "2J\x9B" "1;1HC1CSI", "\x9D" "0;T\x9C" "C1OSC", "\x1B[?1049hALT\x1B[?25l",
      "\x1B[6nQUERY\x1B[c",        "\x1B]52;c;SGVsbG8=\x07PASTE"};
  return names;
}

BbsFixture EscapeInjection() {
  BbsFixture fixture;
  // The user file holds each name without its first byte: shown during the
  // scan, yet no data record's name, so every hostile record is purged and
  // stays on the screen.
  fixture.users = {"SYSOP"};
  for (const std::string& name : HostileNames()) fixture.users.push_back(name.substr(1));
  fixture.dataLines = DataRecords(HostileNames());
  fixture.dataLines.push_back(DataRecord("V4001", "SYSOP"));
  return fixture;
}

// Names that hold the bytes the screen rules give a meaning: line ends
// inside user names (the user file is binary), cursor home (11), clear (12),
// the bell and a tab inside data names. A name is text, so each is one cell
// with its glyph, and the terminal shows exactly what the model holds.
BbsFixture ScreenControlBytes() {
  BbsFixture fixture;
  fixture.users = {"SYSOP", "LINE\r\nENDS\rIN\nNAME", "\x0C" "CLEAR IN A USER NAME", "HOME\x0B" "AT TOP"};
  fixture.dataLines = DataRecords({"A\x0BHOME", "B\x07" "BELL", "C\x0C" "CLEARED", "D\x0BHOME AGAIN", "E\tTAB"});
  fixture.dataLines.push_back(DataRecord("V5001", "SYSOP"));
  return fixture;
}

struct Scenario {
  const char* name;
  BbsFixture (*fixture)();
  int status;  // -1: the code of the "Program Error" line
  const char* shown;  // a text the terminal must show somewhere
};

const Scenario kScenarios[] = {
    {"MissingConfig", MissingConfig, 1, "LOADING QUINDARA.CFG FILE *  QUINDARA.CFG NOT FOUND  * "},
    {"MissingUserFile", MissingUserFile, 1, " *  USER.BBS FILE NOT FOUND  * "},
    {"ThirtyPurged", ThirtyPurged, 0, " (purged)"},
    {"ProgramErrorAfterRow24", ProgramErrorAfterRow24, -1, " Occured. . ."},
    {"EscapeInjection", EscapeInjection, 0, "\u2190]0;OWNED"},
    {"ScreenControlBytes", ScreenControlBytes, 0, "HOME AGAIN"},
};

struct TerminalSize {
  int rows, columns;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
void PrintTo(const TerminalSize& size, std::ostream* out) { *out << size.columns << "x" << size.rows; }

class TerminalCompare : public testing::TestWithParam<std::tuple<Scenario, TerminalSize>> {
 protected:
  void SetUp() override {
    if (!VtermAvailable()) GTEST_SKIP() << "libvterm is not installed (Debian: libvterm-dev)";
  }
};

int ProgramErrorCode(const EmulatedScreen& screen) {
  for (int row = 1; row <= screen.rows; ++row) {
    std::string text = Utf8(screen.RowText(row));
    std::size_t at = text.find("Program Error ");
    if (at != std::string::npos && at + 16 <= text.size()) return std::stoi(text.substr(at + 14, 2));
  }
  return -1;
}

TEST_P(TerminalCompare, EmulatorShowsTheModel) {
  const auto& [scenario, size] = GetParam();
  TerminalRun run = RunPurvek(scenario.fixture(), size.rows, size.columns);
  ASSERT_FALSE(run.result.timedOut);
  ASSERT_TRUE(run.modelDumped) << "no screen dump; output:\n" << run.result.output;
  EXPECT_EQ(run.model.kind, 0) << "the console did not take the pseudo-terminal for a terminal";
  EmulatedScreen screen = EmulateTerminal(run.result.output, size.rows, size.columns);

  std::vector<std::string> differences = CompareCells(run.model, screen, true);
  EXPECT_TRUE(differences.empty()) << testing::PrintToString(differences) << "\n" << ScreenText(screen);
  // The cursor: the pending wrap shows on column 80. Where the model's
  // cursor lies outside a small terminal, the terminal's stays on its edge.
  int row = std::min(run.model.cursorRow, size.rows);
  int column = std::min({run.model.cursorColumn, kColumns, size.columns});
  EXPECT_EQ(screen.cursorRow, row);
  EXPECT_EQ(screen.cursorColumn, column);
  // Nothing is drawn outside the 80x25 screen.
  for (int r = 1; r <= size.rows; ++r) {
    for (int c = 1; c <= size.columns; ++c) {
      if (r > kRows || c > kColumns) {
        ASSERT_EQ(screen.At(r, c).glyph, U' ') << "row " << r << " column " << c << "\n" << ScreenText(screen);
      }
    }
  }
  EXPECT_EQ(screen.titleChanges, 0);
  EXPECT_TRUE(ForeignSequences(run.result.output, true, true).empty())
      << testing::PrintToString(ForeignSequences(run.result.output, true, true));

  if (size.rows >= kRows && size.columns >= kColumns) {
    EXPECT_TRUE(ScreenShows(screen, scenario.shown)) << ScreenText(screen);
  }
  int status = scenario.status;
  if (status < 0) {
    // The terminal has room for the model only where it is large enough.
    if (size.rows < kRows) return;
    status = ProgramErrorCode(screen);
    EXPECT_GE(status, 5) << ScreenText(screen);
    EXPECT_FALSE(ScreenShows(screen, "Purvek/2")) << "the title bar should have scrolled off\n"
                                                  << ScreenText(screen);
  }
  EXPECT_EQ(run.result.status, status);
}

std::string RunName(const testing::TestParamInfo<TerminalCompare::ParamType>& info) {
  const Scenario& scenario = std::get<0>(info.param);
  const TerminalSize& size = std::get<1>(info.param);
  return std::string(scenario.name) + "_" + std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TerminalCompare,
    testing::Combine(testing::ValuesIn(kScenarios),
                     testing::Values(TerminalSize{25, 80}, TerminalSize{43, 132}, TerminalSize{20, 60})),
    RunName);

class TerminalRules : public testing::Test {
 protected:
  void SetUp() override {
    if (!VtermAvailable()) GTEST_SKIP() << "libvterm is not installed (Debian: libvterm-dev)";
  }
};

// Each hostile name shows as its glyphs: the ESC as the arrow of code page
// 437, the C1 bytes as their letters, the rest as written.
TEST_F(TerminalRules, HostileNamesShowAsGlyphs) {
  TerminalRun run = RunPurvek(EscapeInjection(), kRows, kColumns);
  ASSERT_TRUE(run.modelDumped) << run.result.output;
  EmulatedScreen screen = EmulateTerminal(run.result.output, kRows, kColumns);
  for (const std::string& name : HostileNames()) {
    std::u32string glyphs;
    for (char byte : name) glyphs += Cp437Glyph(static_cast<unsigned char>(byte));
    EXPECT_TRUE(ScreenShows(screen, Utf8(glyphs))) << Utf8(glyphs) << "\n" << ScreenText(screen);
  }
  // A bell inside a name is a glyph like any other byte: it never rings.
  EXPECT_EQ(screen.bells, 0);
}

// Outside a UTF-8 locale no byte 128 to 159 may go out either: a terminal in
// an 8-bit mode would take it for a control.
TEST_F(TerminalRules, HostileNamesInAnEightBitLocale) {
  TerminalRun run = RunPurvek(EscapeInjection(), kRows, kColumns, {"TERM=xterm", "LANG=C"});
  EXPECT_EQ(run.result.status, 0);
  std::vector<std::string> foreign = ForeignSequences(run.result.output, false, true);
  EXPECT_TRUE(foreign.empty()) << testing::PrintToString(foreign);
}

// NO_COLOR: the same glyphs and cursor, no colour in any cell and no colour
// parameter in any SGR.
TEST_F(TerminalRules, NoColorKeepsCellsWithoutColour) {
  for (const auto& make : {ThirtyPurged, ProgramErrorAfterRow24}) {
    TerminalRun coloured = RunPurvek(make(), kRows, kColumns);
    TerminalRun plain = RunPurvek(make(), kRows, kColumns, {"TERM=xterm", "NO_COLOR=1"});
    ASSERT_TRUE(plain.modelDumped) << plain.result.output;
    EXPECT_EQ(plain.result.status, coloured.result.status);
    EmulatedScreen screen = EmulateTerminal(plain.result.output, kRows, kColumns);
    std::vector<std::string> differences = CompareCells(plain.model, screen, false);
    EXPECT_TRUE(differences.empty()) << testing::PrintToString(differences) << "\n" << ScreenText(screen);
    EXPECT_EQ(screen.cursorRow, plain.model.cursorRow);
    EXPECT_EQ(screen.cursorColumn, std::min(plain.model.cursorColumn, kColumns));
    std::vector<std::string> foreign = ForeignSequences(plain.result.output, true, false);
    EXPECT_TRUE(foreign.empty()) << testing::PrintToString(foreign);
    // The coloured run's glyphs are the same.
    EmulatedScreen colouredScreen = EmulateTerminal(coloured.result.output, kRows, kColumns);
    for (int row = 1; row <= kRows; ++row) EXPECT_EQ(screen.RowText(row), colouredScreen.RowText(row));
  }
}

// A terminal that cannot address the cursor gets the redirected byte stream,
// byte for byte: its rules already write no byte of a name that could start
// a control function there.
TEST(TerminalWithoutCursor, GetsTheRedirectedBytes) {
  for (const auto& make : {MissingConfig, ThirtyPurged, ProgramErrorAfterRow24, EscapeInjection}) {
    TerminalRun redirected = RunPurvek(make(), 0, 0, {"TERM=xterm"});
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{"TERM=dumb"}, std::vector<std::string>{}}) {
      const std::string which = env.empty() ? "TERM unset" : env[0];
      TerminalRun dumb = RunPurvek(make(), kRows, kColumns, env, true);
      EXPECT_EQ(dumb.result.status, redirected.result.status);
      EXPECT_EQ(dumb.model.kind, 1);
      const std::string& want = redirected.result.output;
      const std::string& got = dumb.result.output;
      EXPECT_EQ(got, want) << which;
      for (std::size_t i = 0; i < got.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(got[i]);
        const bool hasRule = byte == 7 || (byte >= 9 && byte <= 13);
        EXPECT_FALSE((byte < 32 && !hasRule) || byte == 127) << which << " byte " << int(byte) << " at " << i;
      }
    }
  }
}

}  // namespace
