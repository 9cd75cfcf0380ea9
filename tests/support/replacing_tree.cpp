/*
 * Builds a known BBS tree and works out what a replacing run should leave behind. The constructor
 * builds it once in a scratch directory and reads the expected contents back from disk, so they
 * match what Build writes elsewhere.
 */
#include "support/replacing_tree.h"

#include <filesystem>

namespace fs = std::filesystem;

ReplacingTree::ReplacingTree(bool dropsNothing) {
  fixture.users = {"JOHN SMITH", "MARY JONES", "SYSOP"};
  if (dropsNothing) fixture.users.insert(fixture.users.end(), {"GONE USER", "LEFT LONG AGO"});
  fixture.dataLines = {DataRecord("V1001", "JOHN SMITH", "555-0101"), DataRecord("V1002", "GONE USER", "555-0102"),
                       ";V1003      OLD COMMENT", DataRecord("V1004", "MARY JONES", "555-0104"),
                       DataRecord("V1005", "LEFT LONG AGO", "555-0105")};
  TempTree probe;
  Build(probe);
  oldData = ContentAt(probe.root, kDataFile);
  newData = oldData;
  if (!dropsNothing) {
    // Entries 1 and 4 are V1002 and V1005, whose users are missing from the user list. The extra 2
    // takes out the CR LF, so no blank line stays behind.
    for (const std::string& dropped : {fixture.dataLines[1], fixture.dataLines[4]}) {
      newData.erase(newData.find(dropped + "\r\n"), dropped.size() + 2);
    }
  }
  outside = FilesOutsideTheDataDirectory(probe.root);
}

void ReplacingTree::Build(const TempTree& tree) const {
  WriteBbsTree(tree, fixture);
  tree.Write(kBackupFile, kOlderBackup);
  tree.Write(kLogFile, "an earlier line\r\n");
}

std::string ContentAt(const std::string& root, const char* relative) {
  const std::string path = root + "/" + relative;
  std::error_code error;
  // The error_code form gives false for a missing path instead of throwing.
  if (!fs::is_regular_file(path, error)) return HostFileExists(path) ? "<not a file>" : kMissing;
  return ReadHostFile(path);
}

std::map<std::string, std::string> FilesOutsideTheDataDirectory(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (relative == kDataFile || relative == kBackupFile || relative == kTempFile || relative == kLogFile) continue;
    // Directories get an entry too, so a new empty one shows up when two maps are compared.
    files[relative] = entry.is_regular_file() ? ReadHostFile(entry.path().string()) : "<directory>";
  }
  return files;
}
