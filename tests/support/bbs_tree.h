// Small BBS trees for the end-to-end tests. The tree stands for drive C: (run
// the program with PURVEK_DRIVES=C=<root>) and is laid out as a BBS lays it
// out:
//   QDR/QUINDARA.CFG  BBSLOGFILE C:\BBS.LOG, QDRLOG C:\QDR,
//                     LASTUSER C:\BBS\LASTUSER.BBS
//   BBS/USER.BBS      one 240-byte record per user
//   QDR/QUINDARA.DAT  header lines, "[VERIFIED]", then the record lines
//   BBS.LOG           appended by the run
// Run it from QDR (the configuration is found in the current directory) or
// pass C:\QDR as the argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/temp_tree.h"

struct BbsFixture {
  std::vector<std::string> users;      // names in USER.BBS, in file order
  std::vector<std::string> dataLines;  // the lines after "[VERIFIED]" (see DataRecord)
  bool config = true;                  // false: no QDR/QUINDARA.CFG
  bool userFile = true;                // false: no BBS/USER.BBS
  bool dataFile = true;                // false: no QDR/QUINDARA.DAT
};

// Host directory and DOS path of the configuration's folder.
inline constexpr std::string_view kBbsConfigFolder = "QDR";
inline constexpr std::string_view kBbsConfigDosPath = "C:\\QDR";

// One user record of 240 bytes: the name in a zero-filled 36-byte field at
// offset 0 (longer names are cut to 36 bytes), the record-size byte 12 at
// offset 161, zeros elsewhere.
std::string UserRecord(std::string_view name);

// One record line of the data file: `first` padded with blanks to column 12,
// the name in columns 13 to 48 (padded to 36 bytes), then `rest`.
std::string DataRecord(std::string_view first, std::string_view name, std::string_view rest = "");

// Record lines for each of `names`, the first fields "V1001", "V1002", ...
std::vector<std::string> DataRecords(const std::vector<std::string>& names);

// Writes the files the fixture asks for below tree.root (lines end in CR LF).
void WriteBbsTree(const TempTree& tree, const BbsFixture& fixture);
