// The links among the directories of a path that a run as root follows: a
// member of the BBS's group who may write a directory of the tree could
// otherwise point the run's log, copy or backup into a directory of root's.
// The kernel's own rule (fs.protected_symlinks) guards only sticky
// directories that everyone may write; a run as root applies it to every
// directory it passes. Each step of the path is looked at as the kernel
// takes it, a link's target spliced in, so links in a link's target count
// too.
#include <cerrno>

#include <deque>
#include <string>

#include "dosnames/dosnames.h"
#include "host/host.h"

namespace {

// The kernel's own limit of links in one path.
constexpr int kMostLinks = 40;

std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    if (end > at) parts.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::string ParentOf(const std::string& directory) {
  const std::size_t slash = directory.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : directory.substr(0, slash);
}

std::string UserText(UserId user) {
  std::string name;
  if (Host().userName(user, &name)) return name + " (" + std::to_string(user) + ")";
  return std::to_string(user);
}

}  // namespace

std::string RefusedDirectoryLink(const std::string& hostDirectory) {
  if (Host().geteuid() != 0 || hostDirectory.empty()) return {};
  std::string start = hostDirectory;
  if (start.front() != '/') {
    char cwd[4096];
    if (!Host().getcwd(cwd, sizeof cwd)) return {};
    start = JoinHostPath(cwd, start);
  }
  std::deque<std::string> pending = Components(start);
  // Where the walk stands, without a link in it, and that directory's owner.
  std::string real = "/";
  FileFacts here{};
  if (Host().lstat(real.c_str(), &here) != 0) return {};
  int links = 0;
  while (!pending.empty()) {
    const std::string component = std::move(pending.front());
    pending.pop_front();
    if (component == ".") continue;
    if (component == "..") {
      real = ParentOf(real);
      if (Host().lstat(real.c_str(), &here) != 0) return {};
      continue;
    }
    const std::string next = JoinHostPath(real, component);
    FileFacts info{};
    // What cannot be looked at fails in the operation itself, as it would.
    if (Host().lstat(next.c_str(), &info) != 0) return {};
    if (info.kind != FileKind::SymbolicLink) {
      real = next;
      here = info;
      continue;
    }
    if (info.owner != 0 && info.owner != here.owner) {
      return "the directory link " + next + " belongs to " + UserText(info.owner) +
             ", neither root nor the owner of its directory (" + UserText(here.owner) +
             "), and a run as root does not follow it";
    }
    std::string target;
    if (++links > kMostLinks || Host().readLink(next.c_str(), &target) != 0 || target.empty()) return {};
    std::deque<std::string> spliced = Components(target);
    spliced.insert(spliced.end(), pending.begin(), pending.end());
    pending = std::move(spliced);
    if (target.front() == '/') {
      real = "/";
      if (Host().lstat(real.c_str(), &here) != 0) return {};
    }
  }
  return {};
}
