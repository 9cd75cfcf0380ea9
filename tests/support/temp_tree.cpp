/*
 * Makes a uniquely named directory under the system's temporary one, fills it by relative path and
 * deletes it with the object. Setup, reads and writes throw on failure, while cleanup ignores file
 * system errors. All of it bypasses the host table, so faults a test injects there do not reach
 * it.
 */
#include "support/temp_tree.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

#include "host/host.h"
#include "support/run_state.h"

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "purvek-test-XXXXXX").string();
  // mkdtemp overwrites the XXXXXX in pattern with the name it chose, so root is copied only
  // afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root = pattern;
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Tests may leave read-only files and directories behind.
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Done before the increment, which is when the iterator opens this directory to go down into
    // it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root, ignored);
}

std::string TempTree::Path(std::string_view relative) const {
  return relative.empty() ? root : root + "/" + std::string(relative);
}

void TempTree::Write(std::string_view relative, std::string_view bytes) const {
  fs::path target = Path(relative);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
}

void TempTree::MakeDirectory(std::string_view relative) const { fs::create_directories(Path(relative)); }

bool TempTree::Exists(std::string_view relative) const { return HostFileExists(Path(relative)); }

std::string ReadHostFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + hostPath);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool HostFileExists(const std::string& hostPath) {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling symlink counts as existing.
  return fs::symlink_status(hostPath, ignored).type() != fs::file_type::not_found;
}

HostGuard::HostGuard() = default;
HostGuard::~HostGuard() { ResetHost(); }
