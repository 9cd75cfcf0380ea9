// The DOS names on the host: canonical DOS paths (drive letter, "\"
// separators, 8.3 names that ignore case), the drive letters mapped onto
// host directories (PURVEK_DRIVES), the host entries that answer to a
// canonical name in any letter case, and the DOS attributes of host files.
// The file services build on it; it knows nothing of open files.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "host/file_facts.h"

// --- A run's DOS names -----------------------------------------------------
// The drive map and what the run learnt of the host's names: the run makes
// it and hands it to the DOS names for as long as it lasts.
struct DosNamesState {
  // The host directory of each drive letter; empty: not mapped. Without a
  // drive map, C: is the host's root.
  std::array<std::string, 26> roots = [] {
    std::array<std::string, 26> initial;
    initial['C' - 'A'].assign(1, '/');
    return initial;
  }();
  // A drive asked once that answered is not asked again in this run: a
  // drive that vanishes later fails its operations anyway.
  std::array<bool, 26> answered{};
  // Worked out from the working directory when first needed.
  bool currentKnown = false;
  char currentDrive = 'C';
  bool currentDirectoryOk = false;
  std::vector<std::string> currentHostNames;
  // The last spelling found for a component that the exact spelling missed,
  // so that a log file in lower case costs one lstat per line, not a
  // directory listing.
  std::unordered_map<std::string, std::string> foundSpellings;
  // Canonical directory parts resolved once, and their host directories.
  std::unordered_map<std::string, std::string> resolvedDirectories;
  // Devices whose file system is known to be FAT (true) or not (false).
  std::map<std::uint64_t, bool> fatDevices;
};
// The DOS names work on state from now on (nullptr: on none; every
// operation then needs one first); gives the state they worked on before.
DosNamesState* UseDosNamesState(DosNamesState* state);

// --- Canonical paths ------------------------------------------------------
// Drive, colon, the directories from the root and the name, in upper case,
// every component folded to 8.3. A path no DOS name may be raises 64; one
// whose drive is unmapped or does not answer raises 68.
Bytes CanonicalPath(std::string_view path);

struct PathParts {
  char drive = 0;
  std::vector<std::string> components;  // directories, then the last one
  bool trailingEmpty = false;           // the path ended in a separator
};
// Splits a canonical path; the last component is empty when it ended in a
// separator.
PathParts SplitCanonical(std::string_view canonical);
bool HasWildcard(std::string_view component);
// A byte no path may hold: the control bytes and "+,:;<=>[]| with the quote.
bool IsRefusedPathByte(char c);
// A component the path rules give back unchanged (an 8.3 name in upper case
// without refused bytes); wildcards count as name characters.
bool IsCanonicalComponent(std::string_view component);
Bytes LastComponentOf(std::string_view canonical);
// The canonical path without its last component, ending in a separator.
Bytes DirectoryPartOf(std::string_view canonical);

// --- Drives ---------------------------------------------------------------
// Reads the drive mapping ("C=/srv/bbs;D=/mnt/files"). False, with a one-line
// message naming the entry, when it is malformed.
bool LoadDriveMap(std::string_view setting, std::string* message);
// The host directory of a drive letter ("A" to "Z"), or empty when unmapped.
std::string DriveRoot(char letter);
// Mapped and answering: a directory whose file system answers statvfs and
// that the run may enter.
// Asked once per drive and run; a drive that answered is taken to answer
// until the drive map is loaded again.
bool DriveAnswers(char letter);
// Why a drive does not answer, in plain words for the sysop: "its drive's
// host directory /srv/bbs does not exist" (is not a directory, may not be
// entered, does not answer and the host's reason), with the hint of
// DriveSeparatorHint where the directory looks like two entries.
std::string WhyDriveDoesNotAnswer(char letter);
// A blank followed by a drive letter and "=" ("/srv/bbs D=/mnt"): entries
// separated by a blank instead of ";".
bool LooksLikeTwoEntries(std::string_view value);
std::string_view DriveSeparatorHint();
char CurrentDrive();
// The current directory's components below the drive's root, folded to upper
// case; false when it cannot be obtained.
bool CurrentDirectoryOf(char letter, std::vector<std::string>* components);

// --- Host names -----------------------------------------------------------
struct HostLocation {
  std::string hostPath;       // where the file is, or would be created
  std::string hostDirectory;  // the host directory that holds it
  std::string hostName;       // its name in that directory
  bool directoryMissing = false;  // a directory of the path does not exist
  bool exists = false;            // an entry answers to the last component
  FileFacts info;                 // the entry itself (no link followed) when it exists
  // A run as root: why it does not follow a link among the directories of
  // the path (whose link it is); empty when it follows every one.
  std::string refusedLink;
};
// Maps a canonical path without wildcards in its last component onto the
// host: every component found case-insensitively (the exact spelling first),
// a missing last component given the letter case of its directory.
HostLocation LocateOnHost(std::string_view canonical);
// A run as root follows a link among the directories of a host path only
// when the link belongs to root or to the owner of the directory that holds
// it: the reason it does not follow one, naming whose link it is, or empty
// (always empty for a run that is not root).
std::string RefusedDirectoryLink(const std::string& hostDirectory);
// A directory resolved once: LocateOnHost maps every path in the canonical
// directory `directoryPart` (ending in a separator) onto `hostDirectory`
// without looking for its components again (the host table reaches it
// through its open handle). An empty hostDirectory forgets it.
void RememberResolvedDirectory(std::string_view directoryPart, const std::string& hostDirectory);
// The host directory a canonical directory part was resolved to, or empty.
std::string ResolvedHostDirectory(std::string_view directoryPart);
// Every entry of a host directory whose name, folded to upper case, is
// component, visible or not (names: all the directory's names; empty when it
// cannot be read).
std::vector<std::string> EntriesNamed(const std::string& hostDirectory, std::string_view component,
                                      std::vector<std::string>* names);
// directory and name with one "/" between them.
std::string JoinHostPath(const std::string& directory, std::string_view name);
// Drops the remembered spellings of names found by reading a directory.
void ForgetFoundSpellings();

struct HostMatch {
  std::string name;      // as the host spells it
  std::string hostPath;  // directory and name
};
// The visible entries of a host directory whose folded names match a last
// component (which may hold wildcards), in byte order.
std::vector<HostMatch> MatchInDirectory(const std::string& hostDirectory, std::string_view pattern);
// The name the system gives a new entry `component` in hostDirectory, given
// its other names: the letter case of the directory.
std::string NameForCreation(std::string_view component, const std::vector<std::string>& siblings);
bool WildcardMatches(std::string_view pattern, std::string_view name);

// --- DOS attributes -------------------------------------------------------
struct DosAttributes {
  bool readOnly = false, hidden = false, system = false;
};
// Decodes a user.DOSATTRIB value (text "0x.." or Samba's binary record);
// false when it is neither.
bool ParseDosAttrib(std::string_view value, std::uint32_t* attributes);
// The attributes of a host file: user.DOSATTRIB, the owner's write bit and
// the FAT attribute byte. info is the file's stat (symbolic links followed).
DosAttributes AttributesOfHostFile(const std::string& hostPath, const FileFacts& info);
// The same for an open handle and its fstat.
DosAttributes AttributesOfOpenFile(int handle, const FileFacts& info);
