// Text files: the line rules when reading, CR LF and the 64 KiB blocks
// when writing, the append position of a log file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "files/files.h"
#include "host/host.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"
#include "support/open_file_probe.h"
#include "support/run_state.h"

namespace {

using TextReadTest = FileServicesTest;
using TextWriteTest = FileServicesTest;
using TextAppendTest = FileServicesTest;

struct ReadCase {
  std::string bytes;
  std::vector<std::string> lines;
};

// Reads every line, checking AtFileEnd before each one as the phases do, and
// checks that reading past the end then fails with 62.
std::vector<std::string> ReadAll(int number) {
  std::vector<std::string> lines;
  while (!AtFileEnd(number)) lines.push_back(ReadTextLine(number));
  try {
    ReadTextLine(number);
    ADD_FAILURE() << "a read past the end gave a line";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, kInputPastEnd);
  }
  EXPECT_TRUE(AtFileEnd(number));
  return lines;
}

// The data file's loop: each line as a view, and AtFileEnd asked only where
// the line did not show that more of the block follows; where it showed
// that, AtFileEnd agrees.
std::vector<std::string> ReadAllAsTheFilterDoes(int number) {
  std::vector<std::string> lines;
  if (AtFileEnd(number)) return lines;
  Bytes storage;
  bool moreFollows = false;
  do {
    lines.emplace_back(ReadTextLineView(number, storage, moreFollows));
    if (moreFollows) {
      EXPECT_FALSE(AtFileEnd(number)) << lines.size();
    }
  } while (moreFollows || !AtFileEnd(number));
  return lines;
}

TEST_F(TextReadTest, TheDataFileLoopReadsTheSameLines) {
  std::string records;
  for (int i = 0; records.size() < 3 * 65536; ++i) {
    records += "12345 " + std::string(static_cast<std::size_t>(30 + i % 50), 'A' + static_cast<char>(i % 26)) + "\r\n";
  }
  const std::string cases[] = {
      "A\r\nB",
      "A\rB\r\n",
      "one\ntwo\nthree\n",
      "A\n\r\rB",
      std::string("A\0B\r\nC\r\0\nD", 11),
      "A\r\n\x1A" "C\r\n",
      "EVIL\x1AGUY\r\nCAROL\r\n",
      "A\r\n\x1A\x1A\x1A",
      "A\r\nB\r\n\x1A",
      records,
      records + "\x1A",
      records + std::string(70000, '\x1A'),
      records.substr(0, 65535) + "\n" + records.substr(65535),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes.substr(0, 40)));
    tree.Write("T.TXT", bytes);
    int number = Open("C:\\T.TXT", FileMode::TextRead);
    const std::vector<std::string> expected = ReadAll(number);
    CloseFile(number);
    number = Open("C:\\T.TXT", FileMode::TextRead);
    EXPECT_EQ(ReadAllAsTheFilterDoes(number), expected);
    CloseFile(number);
  }
}

TEST_F(TextReadTest, LineRules) {
  const ReadCase cases[] = {
      // CR, CR LF and a last line without terminator.
      {"A\r\nB", {"A", "B"}},
      {"A\rB\r\n", {"A", "B"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\r", {"A"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      // A lone LF ends a line as well, and takes one CR right after it along.
      {"one\ntwo\nthree\n", {"one", "two", "three"}},
      {"A\n", {"A"}},
      {"A\n\nB", {"A", "", "B"}},
      {"A\n\rB\r\n", {"A", "B"}},
      {"A\n\r\rB", {"A", "", "B"}},
      {"A\n\r\nB", {"A", "", "B"}},
      {"A\r\n\rB", {"A", "", "B"}},
      {"A\n\n\rB\rC", {"A", "", "B", "C"}},
      {"A\r\nB\nC\rD\n\rE", {"A", "B", "C", "D", "E"}},
      // NUL dropped, also between the two bytes of a line end, which then
      // are two line ends.
      {std::string("A\0B\r\n", 5), {"AB"}},
      {std::string("A\r\0\nB", 5), {"A", "", "B"}},
      {std::string("A\n\0\rB", 5), {"A", "", "B"}},
      {std::string("\0", 1), {""}},
      // 0x1A ends the data only where nothing but 0x1A follows it to the
      // end of the file; anywhere else it is a byte of its line.
      {"A\r\n\x1A" "C\r\n", {"A", "\x1A" "C"}},
      {"A\x1A" "B", {"A\x1A" "B"}},
      {"EVIL\x1AGUY\r\nCAROL\r\n", {"EVIL\x1AGUY", "CAROL"}},
      {"A\x1A\x1A\r\n", {"A\x1A\x1A"}},
      {"A\r\x1A", {"A"}},
      {"A\x1A", {"A"}},
      {"A\r\n\x1A\x1A\x1A", {"A"}},
      {"A\n\x1A" "B\n", {"A", "\x1A" "B"}},
      {"", {}},
      {"\x1A", {}},
      {"\x1A" "ABC", {"\x1A" "ABC"}},
      // A byte-order mark is only a mark where the configuration file is
      // read (SkipByteOrderMark); here it stays in the line.
      {"\xEF\xBB\xBFKEY\n", {"\xEF\xBB\xBFKEY"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    tree.Write("T.TXT", c.bytes);
    const int number = Open("C:\\T.TXT", FileMode::TextRead);
    EXPECT_EQ(ReadAll(number), c.lines);
    CloseFile(number);
  }
}

// Whether a 0x1A is the end-of-file mark is decided by what follows it up to
// the end of the file, also where that lies beyond the block read ahead.
TEST_F(TextReadTest, AMarkRunPastTheReadAheadBlock) {
  std::string lines;
  while (lines.size() + 2002 <= 65530) lines += std::string(2000, 'x') + "\r\n";
  lines += std::string(65530 - lines.size() - 2, 'y') + "\r\n";
  const std::vector<std::string> before = [&] {
    tree.Write("T.TXT", lines);
    const int number = Open("C:\\T.TXT", FileMode::TextRead);
    std::vector<std::string> read = ReadAll(number);
    CloseFile(number);
    return read;
  }();
  const std::string run(5000, '\x1A');
  const ReadCase cases[] = {
      {lines + run, before},
      {lines + run + "B", [&] {
         std::vector<std::string> with = before;
         with.push_back(run + "B");
         return with;
       }()},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.lines.size());
    tree.Write("T.TXT", c.bytes);
    const int number = Open("C:\\T.TXT", FileMode::TextRead);
    EXPECT_EQ(ReadAll(number), c.lines);
    CloseFile(number);
  }
}

TEST_F(TextReadTest, AByteOrderMarkIsSkippedOnlyAtTheVeryStart) {
  const std::string mark = "\xEF\xBB\xBF";
  const ReadCase cases[] = {
      {mark + "BBSLOGFILE X\r\n", {"BBSLOGFILE X"}},
      {mark + "A\nB", {"A", "B"}},
      {mark, {}},
      {mark + "\x1A" "A", {"\x1A" "A"}},
      {mark + "\x1A", {}},
      {mark + mark + "A", {mark + "A"}},  // only one mark
      {"\xEF\xBB" "A", {"\xEF\xBB" "A"}},
      {"\xEF\xBB", {"\xEF\xBB"}},
      {" " + mark + "A", {" " + mark + "A"}},
      {"A\r\n" + mark + "B", {"A", mark + "B"}},
      {std::string("\0", 1) + mark + "A", {mark + "A"}},
      {"", {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    tree.Write("T.CFG", c.bytes);
    const int number = Open("C:\\T.CFG", FileMode::TextRead);
    SkipByteOrderMark(number);
    EXPECT_EQ(ReadAll(number), c.lines);
    CloseFile(number);
  }
  // The host may hand over the first bytes one at a time.
  tree.Write("T.CFG", mark + "KEY\n");
  const auto read = Host().read;
  Host().read = [read](int fd, void* buffer, size_t count) { return read(fd, buffer, count > 0 ? 1 : 0); };
  const int number = Open("C:\\T.CFG", FileMode::TextRead);
  SkipByteOrderMark(number);
  EXPECT_EQ(ReadAll(number), std::vector<std::string>{"KEY"});
  CloseFile(number);
}

// Runs of ordinary bytes are scanned several at a time: a byte that ends
// or shapes a line is found wherever it stands in a long line, and other
// control bytes and bytes from 128 on stay in the line.
TEST_F(TextReadTest, LineRulesHoldAtEveryPlaceInALongLine) {
  for (std::size_t at = 0; at < 20; ++at) {
    SCOPED_TRACE(at);
    const std::string before = std::string(at, 'x') + "\xE9\t\x1B";
    const ReadCase cases[] = {
        {before + "\r\nyz", {before, "yz"}},
        {before + "\nyz", {before, "yz"}},
        {before + "\n\ryz", {before, "yz"}},
        {before + std::string("\0", 1) + "yz", {before + "yz"}},
        {before + "\x1A" "yz", {before + "\x1A" "yz"}},
        {before + "\x1A\x1A", {before}},
    };
    for (const ReadCase& c : cases) {
      tree.Write("T.TXT", c.bytes);
      const int number = Open("C:\\T.TXT", FileMode::TextRead);
      EXPECT_EQ(ReadAll(number), c.lines) << ::testing::PrintToString(c.bytes);
      CloseFile(number);
    }
  }
}

// The filter reads every line into one storage, which soon has room for any
// of them: the line rules are the same there, and so is the limit.
TEST_F(TextReadTest, OneStorageWithRoomForEveryLine) {
  const auto readInto = [](int number, Bytes& line) {
    std::vector<std::string> lines;
    while (!AtFileEnd(number)) {
      ReadTextLine(number, line);
      lines.push_back(line);
    }
    return lines;
  };
  for (std::size_t at = 0; at < 20; ++at) {
    SCOPED_TRACE(at);
    const std::string before = std::string(at, 'x') + "\xE9\t\x1B";
    const ReadCase cases[] = {
        {"A\r\n" + before + "\r\nyz\r\n", {"A", before, "yz"}},
        {before + "\nyz\n\r" + before, {before, "yz", before}},
        {before + "\r\n\r\n" + before + "\n\r\r", {before, "", before, ""}},
        {before + std::string("\0", 1) + "yz\r\n" + before, {before + "yz", before}},
        {before + "\r\n\x1A" "yz\r\n", {before, "\x1A" "yz"}},
        {before + "\r\n\x1A\x1A", {before}},
        {before + "\r\x1A", {before}},
    };
    for (const ReadCase& c : cases) {
      tree.Write("T.TXT", c.bytes);
      const int number = Open("C:\\T.TXT", FileMode::TextRead);
      Bytes line;
      line.reserve(100);
      EXPECT_EQ(readInto(number, line), c.lines) << ::testing::PrintToString(c.bytes);
      CloseFile(number);
    }
  }
  tree.Write("LONG.TXT", "short\r\n" + std::string(32768, 'x') + "\r\n");
  const int number = Open("C:\\LONG.TXT", FileMode::TextRead);
  Bytes line;
  line.reserve(40000);
  ReadTextLine(number, line);
  EXPECT_EQ(line, "short");
  EXPECT_EQ(CodeOf([&] { ReadTextLine(number, line); }), kIllegalFunctionCall);
}

TEST_F(TextReadTest, AtFileEndBeforeTheFirstRead) {
  tree.Write("E.TXT", "");
  tree.Write("Z.TXT", "\x1A");
  for (const char* name : {"C:\\E.TXT", "C:\\Z.TXT"}) {
    const int number = Open(name, FileMode::TextRead);
    EXPECT_EQ(CodeOf([&] { ReadTextLine(number); }), kInputPastEnd);
    EXPECT_TRUE(AtFileEnd(number));
    CloseFile(number);
  }
}

TEST_F(TextReadTest, LinesAcrossReadAheadBlocks) {
  // Lines up to the longest a string holds, across read-ahead blocks; the
  // first two put the first byte of a two-byte line end at the last byte of
  // the first block.
  for (const char* end : {"\r\n", "\n\r", "\n"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    std::string bytes;
    std::vector<std::string> lines;
    for (int length : {32767, 32766, 0, 1, 511, 512, 513, 1000, 32767, 3}) {
      std::string line(static_cast<std::size_t>(length), 'x');
      for (std::size_t i = 0; i < line.size(); i += 7) line[i] = static_cast<char>('a' + i % 26);
      lines.push_back(line);
      bytes += line + end;
    }
    tree.Write("BIG.TXT", bytes);
    const int number = Open("C:\\BIG.TXT", FileMode::TextRead);
    EXPECT_EQ(ReadAll(number), lines);
    CloseFile(number);
  }
}

TEST_F(TextReadTest, FilesOfExactlyWholeBlocks) {
  // 32 bytes a line: the data ends exactly at the end of a block.
  const std::string line = std::string(30, 'b') + "\r\n";
  for (std::size_t blocks : {1u, 128u, 256u}) {
    SCOPED_TRACE(blocks);
    std::string bytes;
    for (std::size_t i = 0; i < blocks * 16; ++i) bytes += line;
    tree.Write("EXACT.TXT", bytes);
    const int number = Open("C:\\EXACT.TXT", FileMode::TextRead);
    EXPECT_EQ(ReadAll(number).size(), blocks * 16);
    CloseFile(number);
  }
}

TEST_F(TextReadTest, LineOverTheStringLimitFailsWith5) {
  tree.Write("LONG.TXT", std::string(32768, 'x') + "\r\n");
  const int number = Open("C:\\LONG.TXT", FileMode::TextRead);
  EXPECT_EQ(CodeOf([&] { ReadTextLine(number); }), kIllegalFunctionCall);
}

TEST_F(TextReadTest, ReadsAheadInLargeBlocks) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  tree.Write("MANY.TXT", bytes);
  const int number = Open("C:\\MANY.TXT", FileMode::TextRead);
  auto counts = CountTransfers();
  int lines = 0;
  while (!AtFileEnd(number)) {
    ReadTextLine(number);
    ++lines;
  }
  EXPECT_EQ(lines, 20000);
  // No call of its own per line: one read per 64 KiB and one at the end.
  EXPECT_LE(counts->reads, static_cast<int>(bytes.size() / 65536) + 2);
}

TEST_F(TextReadTest, ModesThatCannotRead) {
  tree.Write("R.DAT", "abc");
  const int writing = Open("C:\\W.TXT", FileMode::TextCreate);
  const int appending = Open("C:\\A.TXT", FileMode::TextAppend);
  const int record = Open("C:\\R.DAT", FileMode::Record);
  EXPECT_EQ(CodeOf([&] { ReadTextLine(writing); }), kInputPastEnd);
  EXPECT_EQ(CodeOf([&] { ReadTextLine(appending); }), kInputPastEnd);
  EXPECT_EQ(CodeOf([&] { ReadTextLine(record); }), kBadFileMode);
  EXPECT_EQ(CodeOf([&] { AtFileEnd(writing); }), kBadFileMode);
  EXPECT_EQ(CodeOf([&] { AtFileEnd(appending); }), kBadFileMode);
  EXPECT_EQ(CodeOf([] { ReadTextLine(9); }), kBadFileNumber);
  EXPECT_EQ(CodeOf([] { AtFileEnd(9); }), kBadFileNumber);
  EXPECT_EQ(CodeOf([] { ReadTextLine(0); }), kBadFileNumber);
  EXPECT_EQ(CodeOf([] { ReadTextLine(256); }), kBadFileNumber);
}

TEST_F(TextWriteTest, LinesEndInCrLfAndBytesStayAsTheyAre) {
  const int number = Open("C:\\OUT.TXT", FileMode::TextCreate);
  WriteTextLine(number, "first");
  WriteTextLine(number, "");
  WriteTextLine(number, std::string("a\rb\nc\x1A" "d\0e", 9));
  CloseFile(number);
  EXPECT_EQ(ReadHostFile(tree.Path("OUT.TXT")), std::string("first\r\n\r\na\rb\nc\x1A" "d\0e\r\n", 20));
}

TEST_F(TextWriteTest, CreateEmptiesAnExistingFile) {
  tree.Write("OUT.TXT", "old contents\r\n");
  const int number = Open("C:\\OUT.TXT", FileMode::TextCreate);
  EXPECT_EQ(ReadHostFile(tree.Path("OUT.TXT")), "");
  WriteTextLine(number, "new");
  CloseFile(number);
  EXPECT_EQ(ReadHostFile(tree.Path("OUT.TXT")), "new\r\n");
}

TEST_F(TextWriteTest, WritesWholeBlocksOf64KiB) {
  const int number = Open("C:\\OUT.TXT", FileMode::TextCreate);
  auto counts = CountTransfers();
  // 7,000 lines of 8 bytes + CR LF: 70,000 bytes, one block written so far.
  for (int i = 0; i < 7000; ++i) WriteTextLine(number, "12345678");
  EXPECT_EQ(counts->writes, 1);
  EXPECT_EQ(counts->bytesWritten, 65536u);
  // Every block is at the kernel at once: another program sees it.
  EXPECT_EQ(ReadHostFile(tree.Path("OUT.TXT")).size(), 65536u);
  // The longest lines: the first waits beside the 4,464 bytes in the
  // buffer, the second fills the block.
  const std::string longest(32767, 'L');
  WriteTextLine(number, longest);
  EXPECT_EQ(counts->writes, 1);
  WriteTextLine(number, longest);
  EXPECT_EQ(counts->writes, 2);
  EXPECT_EQ(counts->bytesWritten, 2 * 65536u);
  // Lines already ending in CR LF go out as they are: a whole block at once,
  // the rest waits for the close.
  WriteTextLines(number, std::string(65534, 'b') + "\r\n" + "c\r\n");
  EXPECT_EQ(counts->writes, 3);
  CloseFile(number);
  EXPECT_EQ(counts->writes, 4);
  const std::string written = ReadHostFile(tree.Path("OUT.TXT"));
  EXPECT_EQ(written.size(), 70000u + 2 * 32769u + 65536u + 3u);
  EXPECT_EQ(written.substr(written.size() - 6), "b\r\nc\r\n");
}

TEST_F(TextWriteTest, ModesThatCannotWrite) {
  tree.Write("IN.TXT", "x\r\n");
  const int reading = Open("C:\\IN.TXT", FileMode::TextRead);
  const int record = Open("C:\\IN.TXT", FileMode::Record);
  EXPECT_EQ(CodeOf([&] { WriteTextLine(reading, "x"); }), kBadFileMode);
  EXPECT_EQ(CodeOf([&] { WriteTextLine(record, "x"); }), kBadFileMode);
  EXPECT_EQ(CodeOf([] { WriteTextLine(7, "x"); }), kBadFileNumber);
}

TEST_F(TextWriteTest, CloseAllFilesWritesWhatIsStillBuffered) {
  const int number = Open("C:\\OUT.TXT", FileMode::TextCreate);
  WriteTextLine(number, "pending");
  EXPECT_EQ(ReadHostFile(tree.Path("OUT.TXT")), "");
  CloseAllFiles();
  EXPECT_FALSE(IsFileOpen(number));
  EXPECT_EQ(ReadHostFile(tree.Path("OUT.TXT")), "pending\r\n");
}

struct AppendCase {
  std::string before;
  std::string after;  // once the line "X" is appended
};

TEST_F(TextAppendTest, WritePosition) {
  const std::string over128(200, '.');
  const AppendCase cases[] = {
      {"", "X\r\n"},
      {"abc\r\n", "abc\r\nX\r\n"},
      {"abc\r\n\x1A", "abc\r\nX\r\n"},
      // Only a run of 0x1A that ends the file is written over; the BBS's
      // lines after a caller's Ctrl-Z stay.
      {"abc\x1Axyz", "abc\x1AxyzX\r\n"},
      {"\x1A", "X\r\n"},
      {"a\x1A" "b\x1A" "c", "a\x1A" "b\x1A" "cX\r\n"},
      {"abc\x1A\x1A\r\n", "abc\x1A\x1A\r\nX\r\n"},
      // Never shorter: marks beyond the new line stay.
      {"abc\r\n" + std::string(5, '\x1A'), "abc\r\nX\r\n\x1A\x1A"},
      // A longer run is written over from 128 bytes before the end.
      {"abc" + std::string(128, '\x1A'), "abcX\r\n" + std::string(125, '\x1A')},
      {"abc" + std::string(200, '\x1A'), "abc" + std::string(72, '\x1A') + "X\r\n" + std::string(125, '\x1A')},
      {"\x1A" + over128, "\x1A" + over128 + "X\r\n"},
      {over128 + "\x1A" + std::string(127, '-'), over128 + "\x1A" + std::string(127, '-') + "X\r\n"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    tree.Write("LOG.TXT", c.before);
    auto counts = CountTransfers();
    const int number = Open("C:\\LOG.TXT", FileMode::TextAppend);
    // The last bytes are read in one call.
    EXPECT_LE(counts->preads, 1);
    EXPECT_EQ(counts->reads, 0);
    WriteTextLine(number, "X");
    CloseFile(number);
    EXPECT_EQ(ReadHostFile(tree.Path("LOG.TXT")), c.after);
    ResetHost();
  }
}

TEST_F(TextAppendTest, CreatesAMissingFile) {
  const int number = Open("C:\\NEW.LOG", FileMode::TextAppend);
  WriteTextLine(number, "first");
  CloseFile(number);
  EXPECT_EQ(ReadHostFile(tree.Path("NEW.LOG")), "first\r\n");
}

}  // namespace
