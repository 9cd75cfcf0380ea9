#include "dosnames/dosnames.h"
#include "fuzz_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/failure.h"
#include "files/files.h"
#include "host/host.h"
#include "support/run_state.h"

namespace fs = std::filesystem;

namespace {

std::string MakeRoot() {
  // A memory file system keeps the flushes of a replacing run cheap.
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  // mkdtemp replaces the X's in place, so this string holds the real directory name afterwards.
  std::string pattern = (base / "purvek-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    perror("mkdtemp");
    abort();
  }
  std::string message;
  if (!LoadDriveMap("C=" + pattern, &message)) {
    fprintf(stderr, "drive map: %s\n", message.c_str());
    abort();
  }
  // The screen is not what is tested here: its bytes go nowhere.
  auto realWrite = Host().write;
  Host().write = [realWrite](int fd, const void* buffer, size_t count) -> ssize_t {
    // Reports the full count, so the caller sees a complete write and does not retry.
    if (fd == 1) return static_cast<ssize_t>(count);
    return realWrite(fd, buffer, count);
  };
  // atexit takes a plain function pointer, so the handler cannot capture the path and reads it
  // from this static.
  static std::string removeAtExit;
  removeAtExit = pattern;
  atexit([] {
    std::error_code ignored;
    fs::remove_all(removeAtExit, ignored);
  });
  return pattern;
}

}  // namespace

const std::string& FuzzRoot() {
  static const std::string root = MakeRoot();
  return root;
}

void WriteFuzzFile(std::string_view relative, std::string_view bytes) {
  const fs::path target = fs::path(FuzzRoot()) / std::string(relative);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) FuzzFail("cannot write a scratch file");
}

std::string ReadFuzzFile(std::string_view relative) {
  std::ifstream in(fs::path(FuzzRoot()) / std::string(relative), std::ios::binary);
  if (!in) FuzzFail("cannot read a scratch file");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool FuzzFileExists(std::string_view relative) {
  std::error_code ignored;
  // Links are not followed: a dangling one still counts as existing.
  return fs::symlink_status(fs::path(FuzzRoot()) / std::string(relative), ignored).type() != fs::file_type::not_found;
}

void ClearFuzzRoot() {
  // A failing close still removes its entry: a few rounds empty the table.
  for (int round = 0; round < 4; ++round) {
    try {
      CloseAllFiles();
      break;
    } catch (const Failure&) {
    }
  }
  // Each round is a run of its own: the directories the last one resolved
  // once (and its lock) end with it, as they end with a run's process.
  ResetFileServices();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(FuzzRoot(), ignored)) fs::remove_all(entry.path(), ignored);
}

void FuzzFail(std::string_view what) {
  fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  abort();
}

// Cuts only the final run of 0x1A: "A\x1A\x1A" gives 1, "A\x1AB" gives 3.
std::size_t ReferenceDataEnd(std::string_view bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && bytes[end - 1] == '\x1a') --end;
  return end;
}

std::vector<std::string> ReferenceTextLines(std::string_view bytes) {
  const std::string_view data = bytes.substr(0, ReferenceDataEnd(bytes));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < data.size()) {
    std::string line;
    bool ended = false;
    while (at < data.size() && !ended) {
      const char c = data[at++];
      if (c == '\r' || c == '\n') {
        const char partner = c == '\r' ? '\n' : '\r';
        // Looks at the raw next byte, so a NUL between CR and LF leaves two line ends.
        if (at < data.size() && data[at] == partner) ++at;
        ended = true;
      } else if (c != '\0') {
        line += c;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}
