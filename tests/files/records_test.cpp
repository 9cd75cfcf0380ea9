// Positioned reads of record files, their blocks and their at-end flag.
#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "files/files.h"
#include "support/file_faults.h"
#include "support/file_services_fixture.h"

namespace {

using RecordTest = FileServicesTest;

std::string Digits(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>('0' + i % 10);
  return bytes;
}

TEST_F(RecordTest, ShortReadFillsWithZerosAndSetsAtEnd) {
  tree.Write("USER.BBS", Digits(100));
  const int number = Open("C:\\USER.BBS", FileMode::Record);
  Bytes buffer = "stale";
  EXPECT_EQ(ReadBytesAt(number, 0, buffer, 240), 100);
  ASSERT_EQ(buffer.size(), 240u);
  EXPECT_EQ(buffer.substr(0, 100), Digits(100));
  EXPECT_EQ(buffer.substr(100), std::string(140, '\0'));
  EXPECT_TRUE(AtFileEnd(number));
}

TEST_F(RecordTest, ExactEndLeavesAtEndClearUntilTheNextRead) {
  tree.Write("USER.BBS", Digits(480));
  const int number = Open("C:\\USER.BBS", FileMode::Record);
  EXPECT_FALSE(AtFileEnd(number));
  Bytes buffer;
  EXPECT_EQ(ReadBytesAt(number, 0, buffer, 240), 240);
  EXPECT_FALSE(AtFileEnd(number));
  EXPECT_EQ(ReadBytesAt(number, 240, buffer, 240), 240);
  EXPECT_EQ(buffer, Digits(480).substr(240));
  EXPECT_FALSE(AtFileEnd(number));
  EXPECT_EQ(ReadBytesAt(number, 480, buffer, 240), 0);
  EXPECT_EQ(buffer, std::string(240, '\0'));
  EXPECT_TRUE(AtFileEnd(number));
  // A full read clears it again; far beyond the end is no failure.
  EXPECT_EQ(ReadBytesAt(number, 10, buffer, 5), 5);
  EXPECT_EQ(buffer, "01234");
  EXPECT_FALSE(AtFileEnd(number));
  EXPECT_EQ(ReadBytesAt(number, 1000000, buffer, 4), 0);
  EXPECT_TRUE(AtFileEnd(number));
}

TEST_F(RecordTest, CountZeroDoesNothingAtAll) {
  tree.Write("USER.BBS", "");
  const int number = Open("C:\\USER.BBS", FileMode::Record);
  EXPECT_FALSE(AtFileEnd(number));  // even an empty file
  auto counts = CountTransfers();
  Bytes buffer = "kept";
  EXPECT_EQ(ReadBytesAt(number, 77, buffer, 0), 0);
  EXPECT_FALSE(AtFileEnd(number));
  EXPECT_EQ(ReadBytesAt(number, 0, buffer, 10), 0);
  EXPECT_TRUE(AtFileEnd(number));
  EXPECT_EQ(ReadBytesAt(number, 5, buffer, 0), 0);
  EXPECT_TRUE(AtFileEnd(number));
  EXPECT_EQ(counts->seeks, 0);
}

TEST_F(RecordTest, RecordsComeFromBlocksReadAheadWithoutSeeking) {
  const std::string bytes = Digits(200000);  // a little over three blocks of 64 KiB
  tree.Write("USER.BBS", bytes);
  const int number = Open("C:\\USER.BBS", FileMode::Record);
  auto counts = CountTransfers();
  Bytes buffer;
  int records = 0;
  for (std::int64_t offset = 0; !AtFileEnd(number); offset += 240, ++records) {
    const int delivered = ReadBytesAt(number, offset, buffer, 240);
    ASSERT_EQ(buffer.substr(0, static_cast<std::size_t>(delivered)), bytes.substr(static_cast<std::size_t>(offset), 240));
  }
  EXPECT_EQ(records, 834);
  // One positioned read for each of the five blocks; the last, short one
  // asks once more and finds the end.
  EXPECT_EQ(counts->preads, 6);
  EXPECT_EQ(counts->reads + counts->seeks, 0);
  // Back to the start: a block of its own; a read inside it costs nothing.
  ReadBytesAt(number, 161, buffer, 1);
  EXPECT_EQ(buffer, "1");
  ReadBytesAt(number, 162, buffer, 3);
  EXPECT_EQ(buffer, "234");
  EXPECT_EQ(counts->preads, 7);
}

TEST_F(RecordTest, Refusals) {
  tree.Write("USER.BBS", Digits(10));
  tree.Write("T.TXT", "x");
  const int number = Open("C:\\USER.BBS", FileMode::Record);
  const int text = Open("C:\\T.TXT", FileMode::TextRead);
  Bytes buffer;
  EXPECT_EQ(CodeOf([&] { ReadBytesAt(number, -1, buffer, 1); }), kBadRecordNumber);
  EXPECT_EQ(CodeOf([&] { ReadBytesAt(number, 0x80000000LL, buffer, 1); }), kBadRecordNumber);
  EXPECT_EQ(CodeOf([&] { ReadBytesAt(99, 0, buffer, 1); }), kBadFileNumber);
  EXPECT_EQ(CodeOf([&] { ReadBytesAt(text, 0, buffer, 1); }), kBadFileMode);
  EXPECT_EQ(CodeOf([&] { ReadBytesAt(number, 0, buffer, 32768); }), kIllegalFunctionCall);
  // The negative offset is told first, before the number.
  EXPECT_EQ(CodeOf([&] { ReadBytesAt(99, -5, buffer, 1); }), kBadRecordNumber);
}

}  // namespace
