// Canonical paths and their host names over arbitrary bytes. A canonical
// path is never longer than 129 characters, holds no refused byte, every
// component is an 8.3 name in upper case; only 64 and 68 are raised. The
// host path it is mapped onto never leaves the drive's directory, and a
// directory search gives a plain file's name or nothing.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dosnames/dosnames.h"
#include "fuzz_support.h"
#include "base/failure.h"
#include "files/files.h"

namespace {

bool IsRefused(char c, std::size_t at) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) return true;
  if (c == ':') return at != 1;
  return std::strchr("\"+,;<=>[]|", c) != nullptr;
}

void CheckCanonical(const Bytes& canonical) {
  FUZZ_CHECK(canonical.size() <= 129);
  FUZZ_CHECK(canonical.size() >= 3);
  FUZZ_CHECK(canonical[0] >= 'A' && canonical[0] <= 'Z');
  FUZZ_CHECK(canonical[1] == ':');
  FUZZ_CHECK(canonical[2] == '\\' || canonical[2] == '/');
  for (std::size_t i = 0; i < canonical.size(); ++i) {
    FUZZ_CHECK(!IsRefused(canonical[i], i));
    FUZZ_CHECK(!(canonical[i] >= 'a' && canonical[i] <= 'z'));
  }
  const PathParts parts = SplitCanonical(canonical);
  for (const std::string& component : parts.components) {
    FUZZ_CHECK(component != "." && component != "..");
    const std::size_t dot = component.find('.');
    if (dot == std::string::npos) {
      FUZZ_CHECK(component.size() <= 8);
    } else {
      FUZZ_CHECK(dot <= 8 && component.size() - dot - 1 <= 3);
      FUZZ_CHECK(component.find('.', dot + 1) == std::string::npos);
    }
  }
  // Folding is done once and for all.
  FUZZ_CHECK(CanonicalPath(canonical) == canonical);
}

void MakeTree() {
  static bool made = false;
  if (made) return;
  made = true;
  WriteFuzzFile("BBS/USER.BBS", "x");
  WriteFuzzFile("BBS/user.bbs", "y");
  WriteFuzzFile("bbs/lower.txt", "z");
  WriteFuzzFile("QDR/QUINDARA.DAT", "d");
  WriteFuzzFile("QDR/A B.C", "blank");
  WriteFuzzFile("QDR/LONGNAME.TEXT", "long");
  WriteFuzzFile("D/E/F/G.H", "deep");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  MakeTree();
  Bytes canonical;
  try {
    canonical = CanonicalPath(path);
  } catch (const Failure& failure) {
    FUZZ_CHECK(failure.code == kBadFileName || failure.code == kDeviceUnavailable);
    return 0;
  }
  CheckCanonical(canonical);

  const std::string& root = FuzzRoot();
  if (!HasWildcard(LastComponentOf(canonical))) {
    const HostLocation where = LocateOnHost(canonical);
    FUZZ_CHECK(where.hostPath.compare(0, root.size(), root) == 0);
    FUZZ_CHECK(where.hostPath.find("/../") == std::string::npos);
    FUZZ_CHECK(where.hostPath.find("/./") == std::string::npos);
  }
  try {
    const Bytes found = SearchDirectory(path);
    FUZZ_CHECK(found.find_first_of("/\\") == Bytes::npos);
  } catch (const Failure& failure) {
    FUZZ_CHECK(failure.code == kBadFileName || failure.code == kDeviceUnavailable);
  }
  return 0;
}
