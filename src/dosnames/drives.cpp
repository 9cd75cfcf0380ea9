// Drive letters on the host: PURVEK_DRIVES maps letters to host directories
// (C: is the host root when it is unset), and the working directory decides
// the current drive and its current directory.
#include <cerrno>

#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "dosnames/dosnames.h"
#include "dosnames/dosnames_internal.h"
#include "host/host.h"

namespace {

// Takes either letter case ('d' gives 3) and answers -1 for any other byte, so callers test the
// result before they index with it.
int IndexOf(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

// Bytes a current directory's component cannot hold: they would make the
// canonical path one that the path rules refuse.
bool IsUsableCurrentComponent(std::string_view name) {
  // A backslash is an ordinary byte in a host name but a separator in a DOS path: a directory
  // named "A\B" would read as two components.
  for (char c : name) {
    if (IsRefusedPathByte(c) || HasWildcard(std::string_view(&c, 1)) || c == '\\') return false;
  }
  return !name.empty();
}

// Gives "/" for "/srv" and for "/" itself, so a climb by repeated calls ends at the root.
std::string ParentOf(const std::string& path) {
  std::size_t cut = path.find_last_of('/');
  if (cut == 0 || cut == std::string::npos) return "/";
  return path.substr(0, cut);
}

// The deepest mapped root that holds the working directory, compared by
// device and inode so that a root reached through a symbolic link still
// counts.
void WorkOutCurrentDrive(DosNamesState& state) {
  // Set before the host is asked, so that each early return below leaves a complete answer: the
  // lowest mapped drive, at its root.
  state.currentKnown = true;
  state.currentDirectoryOk = true;
  state.currentHostNames.clear();
  int lowest = -1;
  for (int i = 0; i < 26; ++i) {
    if (!state.roots[i].empty()) {
      lowest = i;
      break;
    }
  }
  // Without a mapped drive the index falls back to 2, the letter C.
  state.currentDrive = static_cast<char>('A' + (lowest < 0 ? 2 : lowest));

  // A root that is unmapped or fails its stat keeps no identity and so can match no directory in
  // the climb.
  std::array<std::optional<std::pair<dev_t, ino_t>>, 26> rootIds;
  for (int i = 0; i < 26; ++i) {
    FileFacts info{};
    if (!state.roots[i].empty() && Host().stat(state.roots[i].c_str(), &info) == 0) {
      rootIds[i] = std::make_pair(info.device, info.inode);
    }
  }
  std::vector<char> buffer(4096);
  // Only ERANGE is worth another try; the buffer doubles from 4096 bytes to 2 MiB at most.
  while (!Host().getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return;  // no working directory: root
    buffer.resize(buffer.size() * 2);
  }
  std::string directory = buffer.data();
  if (directory.empty() || directory.front() != '/') return;
  std::vector<std::string> below;  // the working directory's names, deepest first
  // Climbs from the working directory towards "/", so the first match is the deepest root. With
  // C=/srv and D=/srv/bbs, a run in /srv/bbs/logs/old collects "old", then "logs", matches D: and
  // stores the names reversed: logs, old. A directory that fails its stat is passed over.
  for (;;) {
    FileFacts info{};
    if (Host().stat(directory.c_str(), &info) == 0) {
      // Where two letters map the same directory, the lower one wins.
      for (int i = 0; i < 26; ++i) {
        if (rootIds[i] && rootIds[i]->first == info.device && rootIds[i]->second == info.inode) {
          state.currentDrive = static_cast<char>('A' + i);
          state.currentHostNames.assign(below.rbegin(), below.rend());
          // A name DOS cannot hold spoils only the current directory; the drive itself stays
          // known.
          for (const std::string& name : state.currentHostNames) {
            if (!IsUsableCurrentComponent(name)) state.currentDirectoryOk = false;
          }
          return;
        }
      }
    }
    if (directory == "/") return;
    below.push_back(directory.substr(directory.find_last_of('/') + 1));
    directory = ParentOf(directory);
  }
}

DosNamesState& KnownDrives() {
  DosNamesState& state = RunNames();
  if (!state.currentKnown) WorkOutCurrentDrive(state);
  return state;
}

}  // namespace

// The entries go into a local array first, so a malformed one leaves the map in use as it was.
bool LoadDriveMap(std::string_view setting, std::string* message) {
  std::array<std::string, 26> roots;
  bool any = false;
  std::size_t start = 0;
  // At start == size the entry is empty and start moves past the end, which ends the loop.
  while (start <= setting.size()) {
    std::size_t end = setting.find(';', start);
    if (end == std::string_view::npos) end = setting.size();
    std::string_view entry = setting.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;  // "C=/srv;" and ";;" are harmless
    const int index = entry.size() >= 3 && entry[1] == '=' ? IndexOf(entry[0]) : -1;
    std::string root(index >= 0 ? entry.substr(2) : std::string_view());
    // The index is tested before it is used. A letter given twice is malformed in either case
    // ("C=/a;c=/b"), and a NUL would cut the path short in the host calls.
    if (index < 0 || root.empty() || root.front() != '/' || !roots[index].empty() ||
        root.find('\0') != std::string::npos) {
      if (message) {
        message->assign("PURVEK_DRIVES: malformed entry \"");
        message->append(entry);
        message->append("\" (expected a letter, \"=\" and an absolute host directory, such as C=/srv/bbs)");
        if (LooksLikeTwoEntries(entry)) message->append(DriveSeparatorHint());
      }
      return false;
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // Without its trailing slashes ("/srv/bbs//" becomes "/srv/bbs") but never empty, which the
    // test for a repeated letter relies on.
    roots[index] = std::move(root);
    any = true;
  }
  if (!any) roots['C' - 'A'].assign(1, '/');
  DosNamesState& state = RunNames();
  // A new map: nothing learnt of the drives or the names holds any more.
  state.roots = std::move(roots);
  state.answered = {};
  // Makes KnownDrives work out the current drive afresh; the values set below only stand until
  // then.
  state.currentKnown = false;
  state.currentDrive = 'C';
  state.currentDirectoryOk = false;
  state.currentHostNames.clear();
  ForgetFoundSpellings();
  return true;
}

std::string DriveRoot(char letter) {
  const int index = IndexOf(letter);
  return index < 0 ? std::string() : RunNames().roots[index];
}

bool DriveAnswers(char letter) {
  const int index = IndexOf(letter);
  if (index < 0) return false;
  DosNamesState& state = RunNames();
  if (state.answered[index]) return true;
  const std::string& root = state.roots[index];
  if (root.empty()) return false;
  FileFacts info{};
  // Only success lasts: after a failure the next call probes again, so a drive mounted meanwhile
  // is noticed.
  state.answered[index] = Host().stat(root.c_str(), &info) == 0 && info.kind == FileKind::Directory &&
                          Host().statvfs(root.c_str()) == 0 && Host().maySearch(root.c_str()) == 0;
  return state.answered[index];
}

std::string WhyDriveDoesNotAnswer(char letter) {
  const std::string root = DriveRoot(letter);
  if (root.empty()) return "its drive is not mapped (PURVEK_DRIVES)";
  std::string why = "its drive's host directory " + root;
  FileFacts info{};
  // The same probes in the same order as DriveAnswers; the first to fail gives the reason.
  if (Host().stat(root.c_str(), &info) != 0) {
    // Saved at once, since building the text may change errno.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      why += " does not exist";
    } else if (error == EACCES || error == EPERM) {
      why += " may not be entered";
    } else {
      why += " cannot be reached: " + std::string(std::strerror(error));
    }
  } else if (info.kind != FileKind::Directory) {
    why += " is not a directory";
  } else if (Host().statvfs(root.c_str()) != 0) {
    const int error = errno;
    why += error == EACCES || error == EPERM ? " may not be entered"
                                             : " does not answer: " + std::string(std::strerror(error));
  } else if (Host().maySearch(root.c_str()) != 0) {
    why += " may not be entered";
  } else {
    // Reached when every probe passes now, as when the directory came back after DriveAnswers had
    // failed.
    why += " does not answer";
  }
  if (LooksLikeTwoEntries(root)) why += DriveSeparatorHint();
  return why;
}

bool LooksLikeTwoEntries(std::string_view value) {
  for (std::size_t at = value.find(' '); at != std::string_view::npos; at = value.find(' ', at + 1)) {
    // In "/srv/bbs D=/mnt" the blank at 8 is followed by D and "="; "/srv/my files" does not
    // match.
    if (at + 2 < value.size() && IndexOf(value[at + 1]) >= 0 && value[at + 2] == '=') return true;
  }
  return false;
}

std::string_view DriveSeparatorHint() {
  return "; PURVEK_DRIVES separates its entries with \";\" (C=/srv/bbs;D=/mnt/files), not with blanks";
}

// Only the pointer is kept, so the state must outlive its use; the returned one lets a caller
// restore what was there.
DosNamesState* UseDosNamesState(DosNamesState* state) { return std::exchange(namesInUse, state); }

char CurrentDrive() { return KnownDrives().currentDrive; }

bool CurrentDirectoryOf(char letter, std::vector<std::string>* components) {
  components->clear();
  DosNamesState& state = KnownDrives();
  // Any drive but the current one stands at its root: no components, and true even when the
  // current directory is unusable.
  if (IndexOf(letter) != IndexOf(state.currentDrive)) return true;
  if (!state.currentDirectoryOk) return false;
  for (const std::string& name : state.currentHostNames) components->push_back(FoldUpper(name));
  return true;
}

