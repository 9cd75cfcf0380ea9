// What the console takes standard output for, decided once at the start.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "host/host.h"
#include "support/temp_tree.h"

namespace {

// Checks how OpenConsole turns the state of standard output and the environment into a kind of
// screen, a colour flag and a UTF-8 flag. Each case pairs one set of surroundings with the
// expected outcome; the test puts it behind replaced host calls, opens a new console and compares.
// It also counts how often the terminal's size is asked for and its watch set up.
struct Surroundings {
  const char* name;
  bool open, terminal;
  std::map<std::string, std::string> environment;
  ScreenKind kind;
  bool colour, utf8;
};

// Only a non-empty NO_COLOR turns colour off; the flag stays on even for a file. For UTF-8, LC_ALL
// and LC_CTYPE go before LANG, an empty LC_ALL is passed over, and the part between the dot and
// the @ decides: de_DE.UTF-8@euro counts, de_DE.ISO-8859-15@utf8 does not.
const std::vector<Surroundings> kCases = {
    {"a terminal", true, true, {{"TERM", "xterm"}, {"LANG", "en_US.UTF-8"}}, ScreenKind::Terminal, true, true},
    {"a file", true, false, {{"TERM", "xterm"}}, ScreenKind::Redirected, true, false},
    {"no standard output", false, false, {{"TERM", "xterm"}}, ScreenKind::None, true, false},
    {"TERM unset", true, true, {}, ScreenKind::Redirected, true, false},
    {"TERM empty", true, true, {{"TERM", ""}}, ScreenKind::Redirected, true, false},
    {"TERM dumb", true, true, {{"TERM", "dumb"}}, ScreenKind::Redirected, true, false},
    {"NO_COLOR", true, true, {{"TERM", "vt100"}, {"NO_COLOR", "1"}}, ScreenKind::Terminal, false, false},
    {"NO_COLOR empty", true, true, {{"TERM", "vt100"}, {"NO_COLOR", ""}}, ScreenKind::Terminal, true, false},
    {"LC_ALL before LANG", true, true, {{"TERM", "xterm"}, {"LC_ALL", "C"}, {"LANG", "C.UTF-8"}},
     ScreenKind::Terminal, true, false},
    {"LC_CTYPE before LANG", true, true, {{"TERM", "xterm"}, {"LC_CTYPE", "de_DE.utf8"}, {"LANG", "C"}},
     ScreenKind::Terminal, true, true},
    {"an empty LC_ALL does not count", true, true, {{"TERM", "xterm"}, {"LC_ALL", ""}, {"LANG", "C.UTF-8"}},
     ScreenKind::Terminal, true, true},
    {"a Latin-1 locale", true, true, {{"TERM", "xterm"}, {"LANG", "de_DE.ISO-8859-1"}}, ScreenKind::Terminal,
     true, false},
    // Redirected output follows the same locale: UTF-8 letters, or bytes.
    {"a file in a UTF-8 locale with a modifier", true, false, {{"LANG", "de_DE.UTF-8@euro"}},
     ScreenKind::Redirected, true, true},
    {"only the codeset counts", true, false, {{"LANG", "de_DE.ISO-8859-15@utf8"}}, ScreenKind::Redirected, true,
     false},
};

TEST(OpenConsole, KindColourAndGlyphs) {
  for (const Surroundings& s : kCases) {
    // The replacements below hold references to this turn's case and counters, so they must not be
    // called once the turn is over.
    HostGuard guard;
    HostCalls& host = Host();
    // Descriptors other than 1 count as open, so only standard output varies.
    host.isOpen = [&](int fd) { return fd != 1 || s.open; };
    host.isTerminal = [&](int fd) { return fd == 1 && s.terminal; };
    // Null for an unset variable and a pointer to an empty text for an empty one, as the real
    // getenv answers.
    host.getenv = [&](const char* name) -> const char* {
      auto found = s.environment.find(name);
      return found == s.environment.end() ? nullptr : found->second.c_str();
    };
    int sizeQuestions = 0, watches = 0;
    // 50 by 132 is not the model's 25 by 80, so a size that was not taken over shows.
    host.terminalSize = [&sizeQuestions](int, int* rows, int* columns) {
      ++sizeQuestions;
      *rows = 50;
      *columns = 132;
      return true;
    };
    host.watchTerminalSize = [&watches] { ++watches; };
    ConsoleState console;
    console.cursorRow = 9;
    console.foreground = 3;
    OpenConsole(console);
    EXPECT_EQ(console.kind, s.kind) << s.name;
    EXPECT_EQ(console.view.colour, s.colour) << s.name;
    EXPECT_EQ(console.view.utf8, s.utf8) << s.name;
    EXPECT_EQ(console.foreground, 7) << s.name;  // 7 on 0 whatever came before
    EXPECT_EQ(console.outputColumn, 1) << s.name;
    if (s.kind == ScreenKind::Terminal) {
      EXPECT_EQ(console.view.rows, 50) << s.name;
      EXPECT_EQ(console.view.columns, 132) << s.name;
    }
    // A terminal's size is asked once, its changes watched from then on.
    const int once = s.kind == ScreenKind::Terminal ? 1 : 0;
    EXPECT_EQ(sizeQuestions, once) << s.name;
    EXPECT_EQ(watches, once) << s.name;
  }
}

}  // namespace
