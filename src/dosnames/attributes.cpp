// DOS attributes of host files. DOS emulators keep them in user.DOSATTRIB as
// text ("0x21"); Samba and ksmbd keep an NDR record there whose version
// field says where the attribute word stands. A missing owner write bit
// makes a file read-only too, and a FAT file system has its own byte.
#include <cerrno>

#include <cstdint>
#include <functional>
#include <map>

#include "dosnames/dosnames.h"
#include "dosnames/dosnames_internal.h"
#include "host/host.h"

namespace {

constexpr std::uint32_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04;
// Versions 3 to 5 say in a flags word whether the attribute word is valid.
constexpr std::uint32_t kAttribValid = 0x01;

bool ParseHex(std::string_view text, std::uint32_t* value) {
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  std::uint32_t result = 0;
  for (char c : text.substr(2)) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    result = result * 16 + static_cast<std::uint32_t>(digit);
  }
  *value = result;
  return true;
}

std::uint32_t Little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// The record after the hex string: uint16 version, the union's uint16
// discriminant, then (aligned to 4) the version's fields.
bool ParseNdr(std::string_view value, std::size_t start, std::uint32_t* attributes) {
  std::size_t at = (start + 1) & ~std::size_t{1};
  if (at + 4 > value.size()) return false;
  const std::uint32_t version = Little(value, at, 2);
  const std::uint32_t discriminant = Little(value, at + 2, 2);
  if (version != discriminant) return false;
  at = (at + 4 + 3) & ~std::size_t{3};
  std::size_t attribAt;
  bool flagged = false;
  switch (version) {
    case 0xFFFF:
    case 1:
      attribAt = at;
      break;
    case 2:
      attribAt = at + 4;
      break;
    case 3:
    case 4:
    case 5:
      attribAt = at + 4;
      flagged = true;
      break;
    default:
      return false;
  }
  if (attribAt + 4 > value.size()) return false;
  if (flagged && !(Little(value, at, 4) & kAttribValid)) {
    *attributes = 0;
    return true;
  }
  *attributes = Little(value, attribAt, 4);
  return true;
}

}  // namespace

bool ParseDosAttrib(std::string_view value, std::uint32_t* attributes) {
  const std::size_t nul = value.find('\0');
  const std::string_view text = value.substr(0, nul);
  // More than trailing NULs after the string: Samba's binary record.
  if (nul != std::string_view::npos && value.find_first_not_of('\0', nul) != std::string_view::npos) {
    if (ParseNdr(value, nul + 1, attributes)) return true;
  }
  return ParseHex(text, attributes);
}

namespace {

// The FAT byte is asked for only where it may exist, so that a file elsewhere
// costs no statfs per look: a device keeps its file system for the run.
// Asks for the FAT byte where the device may be FAT, and learns from the
// answer: ENOTTY means the file system is not FAT.
bool FatByteOf(dev_t device, const std::function<int(std::uint32_t*)>& ask, std::uint32_t* fat) {
  auto known = RunNames().fatDevices.find(device);
  if (known != RunNames().fatDevices.end() && !known->second) return false;
  const int result = ask(fat);
  if (result == 0) RunNames().fatDevices[device] = true;
  if (result != 0 && errno == ENOTTY) RunNames().fatDevices[device] = false;
  return result == 0;
}

void AddAttributeWord(DosAttributes& attributes, std::uint32_t word) {
  attributes.readOnly |= (word & kReadOnly) != 0;
  attributes.hidden |= (word & kHidden) != 0;
  attributes.system |= (word & kSystem) != 0;
}

// The owner's write bit, user.DOSATTRIB as readAttrib gives it, and the FAT
// byte.
DosAttributes AttributesFrom(const FileFacts& info,
                             const std::function<std::int64_t(char*, std::size_t)>& readAttrib,
                             const std::function<int(std::uint32_t*)>& askFat) {
  DosAttributes attributes;
  if (!(info.permissions & kOwnerWrite)) attributes.readOnly = true;
  std::uint32_t word = 0;
  char value[256];
  const std::int64_t length = readAttrib(value, sizeof value);
  if (length > 0 && ParseDosAttrib(std::string_view(value, static_cast<std::size_t>(length)), &word)) {
    AddAttributeWord(attributes, word);
  }
  std::uint32_t fat = 0;
  if (FatByteOf(info.device, askFat, &fat)) AddAttributeWord(attributes, fat);
  return attributes;
}

}  // namespace

DosAttributes AttributesOfHostFile(const std::string& hostPath, const FileFacts& info) {
  return AttributesFrom(
      info, [&](char* value, std::size_t size) { return Host().getxattr(hostPath.c_str(), "user.DOSATTRIB", value, size); },
      [&](std::uint32_t* fat) {
        if (!Host().fatAttributesOfPath) {
          errno = ENOTTY;
          return -1;
        }
        return Host().fatAttributesOfPath(hostPath.c_str(), fat);
      });
}

DosAttributes AttributesOfOpenFile(int handle, const FileFacts& info) {
  return AttributesFrom(
      info, [&](char* value, std::size_t size) { return Host().fgetxattr(handle, "user.DOSATTRIB", value, size); },
      [&](std::uint32_t* fat) { return Host().fatAttributes(handle, fat); });
}
