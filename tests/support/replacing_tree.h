// The BBS tree of the safety tests: a run over it drops two of five records
// (or none), so that it replaces the data file. It knows the data file
// before and after such a run, and which files a run may touch at all: the
// three of the data directory and the log; everything else must stay as it
// was, and nothing may appear beside it.
#pragma once

#include <map>
#include <string>

#include "support/bbs_tree.h"
#include "support/temp_tree.h"

inline constexpr char kDataFile[] = "QDR/QUINDARA.DAT";
inline constexpr char kBackupFile[] = "QDR/QUINDARA.BAK";
inline constexpr char kTempFile[] = "QDR/QUINDARA.TMP";
inline constexpr char kLogFile[] = "BBS.LOG";
inline constexpr char kOlderBackup[] = "older backup\r\n";
inline constexpr char kMissing[] = "<missing>";

struct ReplacingTree {
  // dropsNothing: every record's user is in the user file.
  explicit ReplacingTree(bool dropsNothing = false);
  // Writes the tree: the BBS, an older backup and a log line.
  void Build(const TempTree& tree) const;

  BbsFixture fixture;
  std::string oldData;  // the data file as built
  std::string newData;  // the data file after a replacing run
  std::map<std::string, std::string> outside;  // FilesOutsideTheDataDirectory of a built tree
};

// The bytes of a file below root, or kMissing.
std::string ContentAt(const std::string& root, const char* relative);
// Every file and directory below root but the data, backup, temporary and
// log files, with the bytes of each file.
std::map<std::string, std::string> FilesOutsideTheDataDirectory(const std::string& root);
