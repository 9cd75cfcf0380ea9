// Canonical names on a host that tells upper from lower case: a component
// is the entry whose name, folded to upper case, equals it. The exact
// spelling is tried first with one lstat; only when it misses is the
// directory read. Names that fold to no valid 8.3 name stay invisible.
#include <cerrno>

#include <algorithm>
#include <unordered_map>

#include "dosnames/dosnames.h"
#include "dosnames/dosnames_internal.h"
#include "host/host.h"

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string joined = directory;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

namespace {

bool IsVisibleName(std::string_view name) {
  const Bytes folded = FoldUpper(name);
  return IsCanonicalComponent(folded) && !HasWildcard(folded);
}

enum class Lookup { Found, Missing, Unknown };

struct ComponentLookup {
  Lookup result = Lookup::Missing;
  std::string name;            // the host's spelling (Found), the component (Unknown)
  FileFacts info;            // lstat (Found)
  std::vector<std::string> names;  // the directory's names, when it was read
  bool directoryRead = false;
  bool directoryMissing = false;
};

ComponentLookup FindComponent(const std::string& directory, const std::string& component) {
  ComponentLookup found;
  const std::string exact = JoinHostPath(directory, component);
  if (Host().lstat(exact.c_str(), &found.info) == 0) {
    found.result = Lookup::Found;
    found.name = component;
    return found;
  }
  if (errno == ENOTDIR) {
    found.directoryMissing = true;
    return found;
  }
  if (errno != ENOENT) {
    // Not searchable, for example: the opening will tell why.
    found.result = Lookup::Unknown;
    found.name = component;
    return found;
  }
  auto cached = RunNames().foundSpellings.find(exact);
  if (cached != RunNames().foundSpellings.end()) {
    if (Host().lstat(JoinHostPath(directory, cached->second).c_str(), &found.info) == 0) {
      found.result = Lookup::Found;
      found.name = cached->second;
      return found;
    }
    RunNames().foundSpellings.erase(cached);
  }
  if (Host().listDirectory(directory.c_str(), &found.names) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) found.directoryMissing = true;
    found.names.clear();
    return found;
  }
  found.directoryRead = true;
  const std::string* best = nullptr;
  for (const std::string& name : found.names) {
    if (FoldUpper(name) == component && (!best || name < *best)) best = &name;
  }
  if (!best || Host().lstat(JoinHostPath(directory, *best).c_str(), &found.info) != 0) return found;
  found.result = Lookup::Found;
  found.name = *best;
  if (RunNames().foundSpellings.size() > 64) RunNames().foundSpellings.clear();
  RunNames().foundSpellings[exact] = *best;
  return found;
}

bool IsDirectoryEntry(const std::string& hostPath, const FileFacts& linkInfo) {
  if (linkInfo.kind == FileKind::Directory) return true;
  if (linkInfo.kind != FileKind::SymbolicLink) return false;
  FileFacts target{};
  return Host().stat(hostPath.c_str(), &target) == 0 && target.kind == FileKind::Directory;
}

// Lower case when the name holds more small letters than capitals.
bool IsLowerCaseName(std::string_view name) {
  int lower = 0, upper = 0;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') ++lower;
    if (c >= 'A' && c <= 'Z') ++upper;
  }
  return lower > upper;
}

bool HasLetters(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

std::string FoldLower(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

std::string_view StemOf(std::string_view name) { return name.substr(0, name.find('.')); }

}  // namespace

void ForgetFoundSpellings() { RunNames().foundSpellings.clear(); }

void RememberResolvedDirectory(std::string_view directoryPart, const std::string& hostDirectory) {
  if (hostDirectory.empty()) {
    RunNames().resolvedDirectories.erase(std::string(directoryPart));
  } else {
    RunNames().resolvedDirectories[std::string(directoryPart)] = hostDirectory;
  }
}

std::string ResolvedHostDirectory(std::string_view directoryPart) {
  const auto found = RunNames().resolvedDirectories.find(std::string(directoryPart));
  return found == RunNames().resolvedDirectories.end() ? std::string() : found->second;
}

HostLocation LocateOnHost(std::string_view canonical) {
  HostLocation location;
  const PathParts parts = SplitCanonical(canonical);
  std::string directory = DriveRoot(parts.drive);
  // A directory resolved once stays the one it was resolved to (and was
  // looked at for links then).
  const std::string resolved =
      RunNames().resolvedDirectories.empty() || parts.trailingEmpty ? std::string()
                                                                    : ResolvedHostDirectory(DirectoryPartOf(canonical));
  if (!resolved.empty()) directory = resolved;
  for (std::size_t i = 0; resolved.empty() && i + 1 < parts.components.size(); ++i) {
    const std::string& component = parts.components[i];
    // An empty component between two separators ("C:\BBS\\QUINDARA.CFG",
    // from a directory setting that ends in a backslash) names no directory
    // of its own, as on the host.
    if (component.empty()) continue;
    ComponentLookup found;
    if (!HasWildcard(component)) found = FindComponent(directory, component);
    const std::string next = JoinHostPath(directory, found.name.empty() ? component : found.name);
    if (found.result == Lookup::Missing || (found.result == Lookup::Found && !IsDirectoryEntry(next, found.info))) {
      location.directoryMissing = true;
      location.hostDirectory = directory;
      location.hostPath = next;
      return location;
    }
    directory = next;
  }
  location.hostDirectory = directory;
  if (resolved.empty()) location.refusedLink = RefusedDirectoryLink(directory);
  const std::string& last = parts.components.empty() ? std::string() : parts.components.back();
  if (last.empty()) {
    // The path names a directory ("C:\BBS\").
    location.hostPath = directory;
    location.exists = Host().lstat(directory.c_str(), &location.info) == 0;
    return location;
  }
  ComponentLookup found = FindComponent(directory, last);
  if (found.directoryMissing) {
    location.directoryMissing = true;
    location.hostPath = JoinHostPath(directory, last);
    return location;
  }
  location.exists = found.result == Lookup::Found;
  if (location.exists) {
    location.hostName = found.name;
    location.info = found.info;
  } else if (found.directoryRead) {
    location.hostName = NameForCreation(last, found.names);
  } else {
    location.hostName = last;
  }
  location.hostPath = JoinHostPath(directory, location.hostName);
  return location;
}

std::vector<std::string> EntriesNamed(const std::string& hostDirectory, std::string_view component,
                                      std::vector<std::string>* names) {
  std::vector<std::string> named;
  if (Host().listDirectory(hostDirectory.c_str(), names) != 0) {
    names->clear();
    return named;
  }
  for (const std::string& name : *names) {
    if (FoldUpper(name) == component) named.push_back(name);
  }
  return named;
}

std::vector<HostMatch> MatchInDirectory(const std::string& hostDirectory, std::string_view pattern) {
  std::vector<HostMatch> matches;
  std::vector<std::string> names;
  if (Host().listDirectory(hostDirectory.c_str(), &names) != 0) return matches;
  std::sort(names.begin(), names.end());
  for (std::string& name : names) {
    if (!IsVisibleName(name) || !WildcardMatches(pattern, FoldUpper(name))) continue;
    std::string hostPath = JoinHostPath(hostDirectory, name);
    matches.push_back({std::move(name), std::move(hostPath)});
  }
  return matches;
}

std::string NameForCreation(std::string_view component, const std::vector<std::string>& siblings) {
  const std::string_view stem = StemOf(component);
  int lowerNames = 0, upperNames = 0;
  // The directory gives its names in no useful order: among several
  // siblings of the same stem the first in byte order decides.
  const std::string* sameStem = nullptr;
  for (const std::string& name : siblings) {
    if (!IsVisibleName(name) || !HasLetters(name)) continue;
    if (FoldUpper(StemOf(name)) == stem && (!sameStem || name < *sameStem)) sameStem = &name;
    ++(IsLowerCaseName(name) ? lowerNames : upperNames);
  }
  if (sameStem) return IsLowerCaseName(*sameStem) ? FoldLower(component) : std::string(component);
  return lowerNames > upperNames ? FoldLower(component) : std::string(component);
}

bool WildcardMatches(std::string_view pattern, std::string_view name) {
  // "NAME.*" also matches NAME without an extension.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos &&
      WildcardMatches(pattern.substr(0, pattern.size() - 2), name)) {
    return true;
  }
  // Iterative glob: '*' any run of bytes, '?' exactly one.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}
