// Names come from callers of the BBS and reach a person: on the screen, in the
// saved screen of a cron job, in the BBS log. Each byte of a name that the
// screen rules would make act (a bell, a tab, line ends, a clear, ESC) is
// shown as text instead, one column each; in a UTF-8 locale the saved screen
// is UTF-8 text that grep and iconv take as such.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/support/tmux_screen.h"
#include "support/bbs_tree.h"
#include "support/run_program.h"
#include "support/temp_tree.h"
#include "support/vterm_screen.h"

namespace {

using namespace std::string_literals;

struct NameByte {
  unsigned char byte;
  // NUL, CR and LF cannot stand in a record line (NUL is dropped, CR and LF
  // end it). A 0x1A inside a line is a byte like any other.
  bool inRecord;
};

const NameByte kNameBytes[] = {
    {0x00, false}, {0x07, true}, {0x08, true}, {0x09, true}, {0x0A, false}, {0x0C, true}, {0x0D, false},
    {0x1A, true}, {0x1B, true}, {0x7F, true}, {0x81, true}, {0x9B, true}, {0xFF, true},
};

std::string Hex(unsigned char byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// With its NUL, a user name fills the rest of the row after the scan's 36
// blanks exactly, and a record name leaves exactly room for " (purged)": a
// byte that took any other number of columns would move a line end.
// A NUL can only end a user name: there the name's own NUL is the byte.
std::string UserName(unsigned char byte) {
  if (byte == 0) return "U00" + std::string(40, 'Y');
  return "U" + Hex(byte) + static_cast<char>(byte) + std::string(39, 'Y');
}
std::string RecordName(unsigned char byte) { return "R" + Hex(byte) + static_cast<char>(byte) + std::string(17, 'X'); }
std::string FirstField(unsigned char byte) { return "V" + Hex(byte); }

// A name byte in redirected output: a blank for NUL, "?" for the other
// control bytes, the code page 437 letter in UTF-8 or the byte itself.
std::string Redirected(unsigned char byte, bool utf8) {
  if (byte == 0) return " ";
  if (byte < 32 || byte == 127) return "?";
  if (byte >= 128 && utf8) return Utf8(std::u32string(1, Cp437Glyph(byte)));
  return std::string(1, static_cast<char>(byte));
}

std::string Shown(const std::string& name, bool utf8) {
  std::string out;
  for (const char c : name) out += Redirected(static_cast<unsigned char>(c), utf8);
  return out;
}

// The log keeps its bytes, but no control byte of a name or a first field.
std::string Logged(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return out;
}

std::string UserFileRecord(const std::string& name) {
  std::string record = name + std::string(240 - name.size(), '\0');
  record[161] = 12;  // 240-byte records
  return record;
}

int PurgedRecords() {
  int count = 0;
  for (const NameByte& b : kNameBytes) count += b.inRecord ? 1 : 0;
  return count;
}

// Every name in the user file, every record a name the user file lacks
// (so each is purged and logged), and SYSOP first, kept.
void WriteHostileTree(const TempTree& tree) {
  BbsFixture fixture;
  fixture.users = {"SYSOP"};
  fixture.dataLines = {DataRecord("V1000", "SYSOP")};
  for (const NameByte& b : kNameBytes) {
    if (b.inRecord) fixture.dataLines.push_back(DataRecord(FirstField(b.byte), RecordName(b.byte)));
  }
  WriteBbsTree(tree, fixture);
  std::string users = UserFileRecord("SYSOP");
  for (const NameByte& b : kNameBytes) users += UserFileRecord(UserName(b.byte));
  tree.Write("BBS/USER.BBS", users);
}

struct SavedScreen {
  ProgramResult run;
  std::string screen;  // last-run.txt
  std::string path;
};

SavedScreen RunSaved(const TempTree& tree, const std::string& lang) {
  SavedScreen saved;
  saved.path = tree.Path("last-run.txt");
  ProgramOptions options;
  options.program = PURVEK_BINARY;
  options.environment = TestEnvironment({"PURVEK_DRIVES=C=" + tree.root, "LANG=" + lang});
  options.workingDirectory = tree.Path("QDR");
  options.outputTo = saved.path;
  saved.run = RunRedirected(options);
  saved.screen = ReadHostFile(saved.path);
  return saved;
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST(NamesAsText, RedirectedEveryNameByteIsOneInertColumn) {
  for (const bool utf8 : {false, true}) {
    SCOPED_TRACE(utf8 ? "LANG=C.UTF-8" : "LANG=C");
    TempTree tree;
    WriteHostileTree(tree);
    const SavedScreen saved = RunSaved(tree, utf8 ? "C.UTF-8" : "C");
    ASSERT_EQ(saved.run.status, 0) << saved.run.errors;
    const std::string& screen = saved.screen;
    for (const NameByte& b : kNameBytes) {
      SCOPED_TRACE(Hex(b.byte));
      // The scan's 36 blanks, the name and the blank of its NUL end at
      // column 80; the next name starts a row.
      const std::string userLine = "\r\n" + std::string(36, ' ') + Shown(UserName(b.byte), utf8) + " \r\n";
      EXPECT_NE(screen.find(userLine), std::string::npos);
      if (!b.inRecord) continue;
      const std::string recordLine = "\r\n" + std::string(50, ' ') + Shown(RecordName(b.byte), utf8) + " (purged)\r\n";
      EXPECT_NE(screen.find(recordLine), std::string::npos);
    }
    // No byte below 32 but the CR LF of the line ends: a normal run rings
    // no bell and sends no control byte of its own.
    for (std::size_t at = 0; at < screen.size(); ++at) {
      const auto byte = static_cast<unsigned char>(screen[at]);
      if (byte == '\r') {
        EXPECT_EQ(screen.substr(at, 2), "\r\n") << "at " << at;
      } else if (byte == '\n') {
        EXPECT_TRUE(at > 0 && screen[at - 1] == '\r') << "at " << at;
      } else {
        EXPECT_TRUE(byte >= 32 && byte != 127) << "byte " << static_cast<int>(byte) << " at " << at;
      }
    }
  }
}

TEST(NamesAsText, TheLogTakesNoControlByteOfANameOrFirstField) {
  TempTree tree;
  WriteHostileTree(tree);
  const SavedScreen saved = RunSaved(tree, "C.UTF-8");
  ASSERT_EQ(saved.run.status, 0) << saved.run.errors;
  const std::string log = ReadHostFile(tree.Path("BBS.LOG"));
  for (const NameByte& b : kNameBytes) {
    if (!b.inRecord) continue;
    SCOPED_TRACE(Hex(b.byte));
    // The first field keeps its blank; the high half keeps its bytes.
    const std::string line =
        "Purvek  User: " + Logged(RecordName(b.byte)) + " @ " + Logged(FirstField(b.byte)) + "  (Purged)\r\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
  }
  // The stamp's NUL of the Standard style and the line ends are the log's
  // own control bytes; nothing else below 32 is there.
  for (const char c : log) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == 0 || byte == '\r' || byte == '\n' || (byte >= 32 && byte != 127)) << static_cast<int>(byte);
  }
}

// What cron keeps is read with grep and iconv: in a UTF-8 locale it is valid
// UTF-8 and grep counts every purged line; in the C locale the same run gives
// the raw bytes of the names.
TEST(NamesAsText, TheSavedScreenIsTextForGrepAndIconv) {
  TempTree utf8Tree, rawTree;
  WriteHostileTree(utf8Tree);
  WriteHostileTree(rawTree);
  const SavedScreen utf8 = RunSaved(utf8Tree, "C.UTF-8");
  const SavedScreen raw = RunSaved(rawTree, "C");
  ASSERT_EQ(utf8.run.status, 0);
  ASSERT_EQ(raw.run.status, 0);
  const std::string kUtf8Env = "env LC_ALL=C.UTF-8 ";
  EXPECT_EQ(Shell(kUtf8Env + "iconv -f UTF-8 -t UTF-8 '" + utf8.path + "' >/dev/null 2>&1 && echo valid"), "valid\n");
  EXPECT_EQ(Shell(kUtf8Env + "iconv -f UTF-8 -t UTF-8 '" + raw.path + "' >/dev/null 2>&1 || echo invalid"),
            "invalid\n");
  EXPECT_NE(raw.screen.find("R81\x81"), std::string::npos);
  EXPECT_NE(utf8.screen.find("R81\xC3\xBC"), std::string::npos);
  const std::string purged = std::to_string(PurgedRecords()) + "\n";
  EXPECT_EQ(Shell(kUtf8Env + "grep -c '(purged)' '" + utf8.path + "'"), purged);
  // grep prints the lines themselves, not "binary file matches".
  EXPECT_EQ(Shell(kUtf8Env + "grep '(purged)' '" + utf8.path + "' | grep -c '^ *R'"), purged);
}

// On a terminal each byte of a record's name is one cell showing its code
// page 437 glyph, and " (purged)" stands at column 65.
TEST(NamesAsText, OnATerminalEachNameByteIsOneGlyphCell) {
  TempTree tree;
  WriteHostileTree(tree);
  const std::string command = "cd " + tree.Path("QDR") + " && env PURVEK_DRIVES=C=" + tree.root +
                              " LANG=C.UTF-8 TERM=xterm " + std::string(PURVEK_BINARY);
  PaneCapture pane = RunInTmux(command, 80, 25);
  if (!pane.available) GTEST_SKIP() << "tmux is not available";
  int row = 2;  // the list starts on row 3
  for (const NameByte& b : kNameBytes) {
    if (!b.inRecord) continue;
    SCOPED_TRACE(Hex(b.byte));
    ASSERT_LT(static_cast<std::size_t>(row), pane.plain.size());
    std::u32string glyphs;
    for (const char c : RecordName(b.byte)) glyphs += Cp437Glyph(static_cast<unsigned char>(c));
    const std::string before = row == 2 ? "    Scanning QUINDARA.DAT: " : std::string(27, ' ');
    EXPECT_EQ(pane.plain[static_cast<std::size_t>(row)], before + Utf8(glyphs) + std::string(17, ' ') + "(purged)");
    ++row;
  }
}

// The last user name stays on row 3 to the right of the data file's heading
// when the data file holds no record: each of its bytes one glyph cell.
TEST(NamesAsText, OnATerminalEachUserNameByteIsOneGlyphCell) {
  TempTree tree;
  BbsFixture fixture;
  fixture.users = {"SYSOP"};
  WriteBbsTree(tree, fixture);
  // 36 letters fill columns 24 to 59, which the heading of the data file's
  // scan and the blanks of the scan's last step wipe; the bytes stand from
  // column 60 on; the NUL ends the name.
  std::string name(36, 'Y');
  for (const NameByte& b : kNameBytes) {
    if (b.byte != 0) name += static_cast<char>(b.byte);
  }
  name += 'Z';
  tree.Write("BBS/USER.BBS", UserFileRecord("SYSOP") + UserFileRecord(name));
  const std::string command = "cd " + tree.Path("QDR") + " && env PURVEK_DRIVES=C=" + tree.root +
                              " LANG=C.UTF-8 TERM=xterm " + std::string(PURVEK_BINARY);
  PaneCapture pane = RunInTmux(command, 80, 25);
  if (!pane.available) GTEST_SKIP() << "tmux is not available";
  ASSERT_GE(pane.plain.size(), 3u);
  std::u32string glyphs;
  for (const char c : name.substr(36)) glyphs += Cp437Glyph(static_cast<unsigned char>(c));
  EXPECT_EQ(pane.plain[2], "    Scanning QUINDARA.DAT: " + std::string(32, ' ') + Utf8(glyphs));
}

}  // namespace
