// Standard output that is not a terminal: the exact bytes, the output column,
// and a byte stream that does not depend on how it is gathered.
#include <gtest/gtest.h>

#include <errno.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "console_harness.h"
#include "base/failure.h"

namespace {

using namespace std::string_literals;

struct RedirectedCase {
  const char* name;
  std::function<void(ConsoleState&)> steps;
  std::string bytes;
};

const std::vector<RedirectedCase> kCases = {
    {"a line ends in CR LF", [](ConsoleState& c) { WriteLine(c, "ab"); }, "ab\r\n"},
    {"CR and LF each become CR LF",
     [](ConsoleState& c) { WriteText(c, "a\rb\nc\r\nd"); }, "a\r\nb\r\nc\r\n\r\nd"},
    {"a name with an escape sequence cannot replay it",
     [](ConsoleState& c) { WriteText(c, "\a\t\0\x0b\x0c\x1b[2J\x1c\x1d\x1e\x1f\x7f\x9b\xff"s); },
     "\a\t \x0b\x0c?[2J?????\x9b\xff"s},
    {"the screen operations write nothing and keep the column", [](ConsoleState& c) {
       WriteText(c, "abc");
       ClearScreen(c);
       MoveCursor(c, 10, 10);
       SetColour(c, 12, 0);
       TabTo(c, 6);
     }, "abc  "},
    {"a tab from columns 1 to 7 reaches column 9", [](ConsoleState& c) {
       WriteText(c, "123456\t");
       TabTo(c, 10);
     }, "123456\t "},
    {"a tab from column 8 reaches column 17", [](ConsoleState& c) {
       WriteText(c, "1234567\t");
       TabTo(c, 18);
     }, "1234567\t "},
    {"a tab from column 9 reaches column 17 too", [](ConsoleState& c) {
       WriteText(c, "12345678\t");
       TabTo(c, 17);
       WriteText(c, "\t");
       TabTo(c, 26);
     }, "12345678\t\t "},
    {"11 and 12 put the column back to 1", [](ConsoleState& c) {
       WriteText(c, "abc\x0b");
       TabTo(c, 3);
       WriteText(c, "xyz\x0c");
       TabTo(c, 2);
     }, "abc\x0b  xyz\x0c "},
    {"the cursor bytes count as one column", [](ConsoleState& c) {
       WriteText(c, "\x1c\x1d\x1e\x1f\a\0"s);
       TabTo(c, 8);
     }, "????\a  "s},
    {"a full row then an empty line", [](ConsoleState& c) {
       WriteText(c, std::string(80, ' '));
       WriteLine(c, "");
     }, std::string(80, ' ') + "\r\n"},
    {"nothing wraps at 80", [](ConsoleState& c) {
       WriteText(c, std::string(100, 'x'));
       WriteText(c, "");
     }, std::string(100, 'x')},
    {"TabTo from past column 80 ends the line first", [](ConsoleState& c) {
       WriteText(c, std::string(100, 'x'));
       TabTo(c, 102);
     }, std::string(100, 'x') + "\r\n" + std::string(21, ' ')},
    {"the fit rule uses the output column", [](ConsoleState& c) {
       WriteText(c, std::string(59, 'x'));
       WriteText(c, std::string(30, 'y'));
     }, std::string(59, 'x') + "\r\n" + std::string(30, 'y')},
    {"a text that just fits stays on the row", [](ConsoleState& c) {
       WriteText(c, std::string(59, 'x'));
       WriteText(c, std::string(21, 'y'));
       WriteText(c, "z");
     }, std::string(59, 'x') + std::string(21, 'y') + "\r\nz"},
    {"past column 80 every text starts a row", [](ConsoleState& c) {
       WriteText(c, std::string(100, 'x'));
       WriteLine(c, "y");
     }, std::string(100, 'x') + "\r\ny\r\n"},
    {"TabTo from column 30 to 28 ends the line first", [](ConsoleState& c) {
       WriteText(c, std::string(29, '-'));
       TabTo(c, 28);
       TabTo(c, 28);
     }, std::string(29, '-') + "\r\n" + std::string(27, ' ')},
    {"a notice after a heading, with its bell", [](ConsoleState& c) {
       WriteText(c, "    LOADING QUINDARA.CFG FILE");
       WriteLine(c, "\a *  QUINDARA.CFG NOT FOUND  * ");
     }, "    LOADING QUINDARA.CFG FILE\a *  QUINDARA.CFG NOT FOUND  * \r\n"},
    {"the banner", [](ConsoleState& c) {
       BannerSteps(c);
     },
     // The blank bar leaves the output column at 81, so the name starts a row.
     std::string(80, ' ') + "\r\nPurvek/2 v2.10" + std::string(13, ' ') + "QuinDara Data Maintenance" +
         std::string(7, ' ') + "Purvek/2 developers\r\nLOADING QUINDARA.CFG FILE"},
};

class RedirectedCaseTest : public ::testing::TestWithParam<RedirectedCase> {};

// Outside a UTF-8 locale, where bytes 128 to 255 go out as they are.
constexpr bool kEightBitLocale = false;

TEST_P(RedirectedCaseTest, Bytes) {
  ConsoleHarness h(ScreenKind::Redirected, kEightBitLocale);
  GetParam().steps(h.console);
  EXPECT_EQ(h.Flushed(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Console, RedirectedCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RedirectedCase>& param) { return CaseName(param.param.name); });

// Every byte value, written after "ab" (output column 3): what goes out and
// the column after it, outside a UTF-8 locale.
struct ByteClass {
  int first, last;
  std::string out;  // empty: the byte itself
  int column;       // 0: one column on
};

TEST(RedirectedConsole, EveryByteValueByItsClass) {
  const std::vector<ByteClass> kClasses = {
      {0, 0, " ", 0},         {1, 6, "?", 0},       {7, 7, "\a", 0},      {8, 8, "?", 0},
      {9, 9, "\t", 9},        {10, 10, "\r\n", 1}, {11, 12, "", 1},        {13, 13, "\r\n", 1},
      {14, 31, "?", 0},       {32, 126, "", 0},     {127, 127, "?", 0},    {128, 255, "", 0},
  };
  int covered = 0;
  for (const ByteClass& byteClass : kClasses) {
    for (int value = byteClass.first; value <= byteClass.last; ++value, ++covered) {
      SCOPED_TRACE(value);
      const char byte = static_cast<char>(value);
      ConsoleHarness h(ScreenKind::Redirected, kEightBitLocale);
      WriteText(h.console, "ab"s + byte);
      EXPECT_EQ(h.Flushed(), "ab" + (byteClass.out.empty() ? std::string(1, byte) : byteClass.out));
      EXPECT_EQ(h.console.outputColumn, byteClass.column == 0 ? 4 : byteClass.column);
    }
  }
  EXPECT_EQ(covered, 256);
}

// Long texts are looked at eight bytes at a time: a byte with a rule is
// found at every place of texts around that size, also right after another.
TEST(RedirectedConsole, ARuledByteIsFoundWhereverItStandsInALongText) {
  struct Ruled {
    char byte;
    std::string out;
  };
  const std::vector<Ruled> kRuled = {{'\0', " "}, {'\x01', "?"}, {'\x1F', "?"}, {'\x7F', "?"},
                                     {'\x7E', "\x7E"}, {'\x80', "\x80"}, {'\xFF', "\xFF"}};
  for (const std::size_t length : {8u, 9u, 15u, 16u, 17u, 23u, 40u}) {
    for (std::size_t place = 0; place < length; ++place) {
      for (const Ruled& ruled : kRuled) {
        SCOPED_TRACE(testing::Message() << "length " << length << ", place " << place << ", byte "
                                        << static_cast<int>(static_cast<unsigned char>(ruled.byte)));
        std::string text(length, 'a');
        text[place] = ruled.byte;
        std::string expected = text;
        expected.replace(place, 1, ruled.out);
        if (place + 1 < length) {
          text[place + 1] = '\x7F';
          expected.replace(place + ruled.out.size(), 1, "?");
        }
        ConsoleHarness h(ScreenKind::Redirected, kEightBitLocale);
        WriteText(h.console, text);
        EXPECT_EQ(h.Flushed(), expected);
        EXPECT_EQ(h.console.outputColumn, static_cast<int>(length) + 1);
      }
    }
  }
}

// Blanks that wipe a row part are copied as they are; a text that only
// starts like blanks, or is longer than a row, keeps every rule.
TEST(RedirectedConsole, BlanksAndTextsThatAlmostAreBlanks) {
  struct Text {
    std::string text;
    std::string out;
  };
  const std::vector<Text> kTexts = {
      {std::string(50, ' '), std::string(50, ' ')},
      {std::string(80, ' '), std::string(80, ' ')},
      {std::string(49, ' ') + "\r", std::string(49, ' ') + "\r\n"},
      {std::string(49, ' ') + std::string(1, '\0'), std::string(50, ' ')},
      {"\t" + std::string(49, ' '), "\t" + std::string(49, ' ')},
      {std::string(90, ' '), std::string(90, ' ')},
      {std::string(85, ' ') + "\x7F", std::string(85, ' ') + "?"},
  };
  for (const Text& c : kTexts) {
    SCOPED_TRACE(testing::Message() << "length " << c.text.size());
    ConsoleHarness h(ScreenKind::Redirected, kEightBitLocale);
    WriteText(h.console, c.text);
    EXPECT_EQ(h.Flushed(), c.out);
  }
}

TEST(RedirectedConsole, RangeChecksStillFail) {
  ConsoleHarness h(ScreenKind::Redirected);
  EXPECT_THROW(MoveCursor(h.console, 26, 1), Failure);
  EXPECT_THROW(SetColour(h.console, 7, 16), Failure);
  EXPECT_EQ(h.Flushed(), "");
}

// Something like a run: a banner, many records, purge marks with their log
// events, a bell.
void ManyRecords(ConsoleState& c) {
  ClearScreen(c);
  MoveCursor(c, 1, 1);
  SetColour(c, 15, 1);
  WriteText(c, std::string(80, ' '));
  MoveCursor(c, 3, 5);
  SetColour(c, 11, 0);
  WriteText(c, "Scanning QuinDara Data");
  for (int record = 0; record < 3000; ++record) {
    const int row = 3 + record % 22;
    SetColour(c, 15, 0);
    MoveCursor(c, row, 28);
    WriteText(c, std::string(50, ' '));
    MoveCursor(c, row, 28);
    WriteText(c, "User number " + std::to_string(record) + "\0"s);
    if (record % 10 == 0) {
      SetColour(c, 12, 0);
      MoveCursor(c, row, 65);
      WriteText(c, " (purged)");
      FlushConsole(c);  // the log file is opened
    }
  }
  WriteLine(c, "\a *  done  * ");
  WriteLine(c, "");
}

TEST(RedirectedConsole, GatheringChangesNothingButTheNumberOfWrites) {
  ConsoleHarness one(ScreenKind::Redirected);
  one.console.view.gather = false;
  ManyRecords(one.console);
  const std::string ungathered = one.Flushed();

  ConsoleHarness gathered(ScreenKind::Redirected);
  gathered.tick = 20000;  // 20 microseconds per clock reading
  ManyRecords(gathered.console);
  EXPECT_EQ(gathered.Flushed(), ungathered);
  EXPECT_GT(one.writes, 6000);
  // Flushed at every purge mark (300 of them); frames add a few more.
  EXPECT_LT(gathered.writes, 400);

  ConsoleHarness stillClock(ScreenKind::Redirected);
  ManyRecords(stillClock.console);
  EXPECT_EQ(stillClock.Flushed(), ungathered);
}

TEST(RedirectedConsole, FramesAndLargePieces) {
  ConsoleHarness h(ScreenKind::Redirected);
  h.now = 1000000000;  // a second after the last send
  WriteText(h.console, "a");
  EXPECT_EQ(h.output, "a");  // the first frame is due at once
  h.now += 10000000;         // 10 ms: still inside the frame
  WriteText(h.console, "b");
  EXPECT_EQ(h.output, "a");
  h.now += 7000000;  // 17 ms since the last send
  WriteText(h.console, "c");
  EXPECT_EQ(h.output, "abc");

  // Without the clock moving, a flood still goes out in large pieces.
  const int before = h.writes;
  const std::string line(1000, 'x');
  for (int i = 0; i < 300; ++i) WriteText(h.console, line);
  EXPECT_GE(h.writes - before, 4);
  EXPECT_LE(h.writes - before, 5);
  EXPECT_EQ(h.Flushed().size(), 3 + 300 * (2 + 1000) + 0u);
}

TEST(RedirectedConsole, AClockThatLagsMakesFramesDueThatMuchEarly) {
  ConsoleHarness h(ScreenKind::Redirected);
  h.console.view.clockLag = 4000000;  // a clock that moves in 4 ms ticks
  h.now = 1000000000;
  WriteText(h.console, "a");
  EXPECT_EQ(h.output, "a");
  h.now += 12000000;  // 12 ms by the clock: up to 16 ms may have passed
  WriteText(h.console, "b");
  EXPECT_EQ(h.output, "a");
  h.now += 700000;  // 12.7 ms by the clock: 1/60 s may have passed
  WriteText(h.console, "c");
  EXPECT_EQ(h.output, "abc");
}

// Long runs of plain bytes are scanned several at a time: a byte with a rule
// of its own is found wherever it stands, and bytes from 128 on are plain.
TEST(RedirectedConsole, RulesHoldAtEveryPlaceInALongText) {
  for (std::size_t at = 0; at < 20; ++at) {
    SCOPED_TRACE(at);
    const std::string before = std::string(at, 'x') + "\xE9";
    for (const char byte : {'\t', '\r', '\a'}) {
      ConsoleHarness h(ScreenKind::Redirected, kEightBitLocale);
      WriteText(h.console, before + byte + "yz");
      const int column = 1 + static_cast<int>(before.size());
      if (byte == '\t') {
        EXPECT_EQ(h.Flushed(), before + "\tyz");
        EXPECT_EQ(h.console.outputColumn, 8 * (column / 8) + 9 + 2);
      } else if (byte == '\r') {
        EXPECT_EQ(h.Flushed(), before + "\r\nyz");
        EXPECT_EQ(h.console.outputColumn, 3);
      } else {
        EXPECT_EQ(h.Flushed(), before + "\ayz");
        EXPECT_EQ(h.console.outputColumn, column + 3);
      }
    }
  }
}

TEST(RedirectedConsole, RawOutputComesAfterWhatWasGathered) {
  ConsoleHarness h(ScreenKind::Redirected);
  WriteText(h.console, "Program Error 6800:1000 Occured. . .");
  WriteRawOutput(h.console, "\r\nError 68 occurred in line 1008\r\n");
  EXPECT_EQ(h.output, "Program Error 6800:1000 Occured. . .\r\nError 68 occurred in line 1008\r\n");
}

// The send before a file is opened meets a reader that has gone: the file
// operation fails there with 68, once, unless screen failures are held (the
// log writer, the replacement, the trap's deletion of its copy); then the
// next file event outside the hold fails.
TEST(RedirectedConsole, AScreenGoneFailsTheNextFileEventOutsideAHold) {
  ConsoleHarness h(ScreenKind::Redirected);
  WriteLine(h.console, "LOADING QUINDARA.CFG FILE");
  Host().write = [](int, const void*, size_t) -> ssize_t {
    errno = EPIPE;
    return -1;
  };
  EXPECT_FALSE(HoldScreenFailures(h.console, true));
  EXPECT_NO_THROW(SendBeforeFileEvent(h.console));
  EXPECT_TRUE(HoldScreenFailures(h.console, false));
  try {
    SendBeforeFileEvent(h.console);
    ADD_FAILURE() << "the file event went on";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, kDeviceUnavailable);
  }
  // Reported once: the ends of the run still run.
  EXPECT_NO_THROW(SendBeforeFileEvent(h.console));
  EXPECT_NO_THROW(WriteLine(h.console, "Program Error 6800:1002 Occured. . ."));
}

}  // namespace
