// Canonical paths: drive, colon, the directories from the root and the name,
// in upper case, every component folded to 8.3.
#include <cstring>
#include <string>
#include <utility>

#include "base/failure.h"
#include "dosnames/dosnames.h"

namespace {

// Turns a caller's path into an absolute drive path and takes such paths apart again.
// CanonicalPath resolves the drive, then either starts at the root or puts the drive's current
// directory in front, and walks the rest one component at a time. "." and ".." are worked off a
// stack of finished components, and other names are folded to 8.3. A path that cannot be expressed
// raises a failure, while the splitting and testing functions below raise none and simply answer
// on the text given.
constexpr std::size_t kLongestCanonicalPath = 129;

// Raised where the refusal is found: the failure's address names that place.
[[noreturn]] void RefusePath(int code, std::string reason, const char* file = __builtin_FILE(),
                             int line = __builtin_LINE()) {
  Raise(code, Because(std::move(reason)), file, line);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Folds one component of the caller's path into 8.3 while copying it.
std::string FoldComponent(std::string_view raw) {
  std::string out;
  std::size_t nameLength = 0, extensionLength = 0;
  bool hasDot = false;
  for (char c : raw) {
    if (IsRefusedPathByte(c)) {
      RefusePath(kBadFileName, "the path holds a byte no DOS name may hold");
    }
    c = FoldUpperByte(c);
    if (c == '.') {
      if (hasDot) {
        RefusePath(kBadFileName, "a name of the path holds two dots");
      }
      hasDot = true;
      out += '.';
      continue;
    }
    if (!hasDot) {
      // "abcdefghijkl" becomes "ABCDEFGH.IJK": the ninth letter falls through to the extension,
      // and the twelfth is dropped. As hasDot is now set, a dot typed later counts as a second
      // one.
      if (nameLength == 8) {
        // The ninth name character opens the extension.
        hasDot = true;
        out += '.';
      } else {
        ++nameLength;
        out += c;
        continue;
      }
    }
    if (extensionLength < 3) {
      ++extensionLength;
      out += c;
    }
  }
  return out;
}

// The separator is stored so that the result keeps the caller's own mix: "c:/a\b" gives "C:/A\B".
struct Piece {
  char separator;  // the one in front of the component
  std::string component;
};

}  // namespace

// The cast keeps bytes from 128 on out of the control range. Wildcards, dots and separators pass,
// so callers test for those themselves.
bool IsRefusedPathByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || (byte != 0 && std::strchr("\"+,:;<=>[]|", c) != nullptr);
}

Bytes CanonicalPath(std::string_view path) {
  char drive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = FoldUpperByte(path[0]);
    path.remove_prefix(2);
  } else {
    drive = CurrentDrive();
  }
  // The reason names the directory a sysop has to look at, and what is
  // wrong with it.
  if (!DriveAnswers(drive)) RefusePath(kDeviceUnavailable, WhyDriveDoesNotAnswer(drive));

  // The directories so far, each with the separator in front of it.
  std::vector<Piece> done;
  char rootSeparator = '\\';
  if (path.empty() || !IsSeparator(path.front())) {
    std::vector<std::string> current;
    if (!CurrentDirectoryOf(drive, &current)) {
      RefusePath(kDeviceUnavailable, "the working directory has no DOS name");
    }
    for (std::string& component : current) done.push_back({'\\', std::move(component)});
  } else {
    rootSeparator = path.front();
    path.remove_prefix(1);
  }
  Piece last{rootSeparator, std::string()};
  bool lastNamesDirectory = false;  // the path ended in "." or ".."
  // Finishes the component gathered in last. The final one stays there instead of going to done,
  // so the caller can still drop it when it was "." or "..".
  auto take = [&](bool isLast) {
    lastNamesDirectory = false;
    // Tested before folding, which would refuse ".." as a name with two dots.
    if (last.component == "." || last.component == "..") {
      if (last.component == "..") {
        if (done.empty()) {
          RefusePath(kBadFileName, "the path climbs above its drive's root");
        }
        done.pop_back();
      }
      lastNamesDirectory = isLast;
      return;
    }
    last.component = FoldComponent(last.component);
    if (!isLast) done.push_back(std::move(last));
  };
  for (char c : path) {
    if (IsSeparator(c)) {
      take(false);
      last = Piece{c, std::string()};
    } else {
      last.component += c;
    }
  }
  take(true);
  // An empty last component is kept too, so "C:\A\" keeps its closing separator.
  if (!lastNamesDirectory) done.push_back(std::move(last));

  Bytes result;
  result += drive;
  result += ':';
  // "C:\A\.." leaves nothing in done, and the root still needs its separator: "C:\".
  if (done.empty()) result += rootSeparator;
  for (const Piece& piece : done) {
    result += piece.separator;
    result += piece.component;
    // The drive and colon count towards the limit.
    if (result.size() > kLongestCanonicalPath) {
      RefusePath(kBadFileName, "the path is longer than 129 characters");
    }
  }
  return result;
}

// "C:\A\B" gives A and B; "C:\" gives one empty component with trailingEmpty set. Under two
// characters, the parts stay at their defaults.
PathParts SplitCanonical(std::string_view canonical) {
  PathParts parts;
  if (canonical.size() < 2) return parts;
  parts.drive = canonical[0];
  canonical.remove_prefix(2);
  if (!canonical.empty() && IsSeparator(canonical.front())) canonical.remove_prefix(1);
  std::string component;
  for (char c : canonical) {
    if (IsSeparator(c)) {
      parts.components.push_back(std::move(component));
      component.clear();
    } else {
      component += c;
    }
  }
  // Read before the move below empties component.
  parts.trailingEmpty = component.empty();
  parts.components.push_back(std::move(component));
  return parts;
}

bool HasWildcard(std::string_view component) {
  return component.find_first_of("*?") != std::string_view::npos;
}

bool IsCanonicalComponent(std::string_view component) {
  if (component.empty() || component == "." || component == "..") return false;
  std::size_t dot = component.find('.');
  std::string_view name = component.substr(0, dot);
  // Without the npos test, dot + 1 would wrap to 0 and take the whole name as extension.
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
  if (name.size() > 8 || extension.size() > 3) return false;
  if (extension.find('.') != std::string_view::npos) return false;
  for (char c : component) {
    if (IsRefusedPathByte(c) || IsSeparator(c) || (c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

Bytes LastComponentOf(std::string_view canonical) {
  std::size_t cut = canonical.find_last_of("\\/");
  // "C:FOO" gives "FOO"; the size test keeps substr from throwing on shorter text.
  if (cut == std::string_view::npos) return Bytes(canonical.substr(canonical.size() >= 2 ? 2 : 0));
  return Bytes(canonical.substr(cut + 1));
}

// Keeps the closing separator, so appending LastComponentOf restores a path that has one.
Bytes DirectoryPartOf(std::string_view canonical) {
  std::size_t cut = canonical.find_last_of("\\/");
  if (cut == std::string_view::npos) return Bytes(canonical.substr(0, 2)) + "\\";
  return Bytes(canonical.substr(0, cut + 1));
}
