// Names from callers of the BBS, mixed with the system's own texts, written
// to redirected output in either locale and into log messages. Whatever the
// bytes: no byte of a name below 32, or 127, reaches the output or the log
// raw; each name byte takes exactly one column; in a UTF-8 locale every name
// goes out as valid UTF-8 with one character per byte. The input is a list
// of steps: a first byte that chooses the locale, then for each step a kind
// byte and a length byte followed by that many bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "fuzz_support.h"
#include "host/host.h"
#include "log/log.h"

namespace {

constexpr int kOutputFd = 101;

std::string& Output() {
  static std::string output;
  return output;
}

void CaptureOutput() {
  static bool done = false;
  if (done) return;
  done = true;
  auto realWrite = Host().write;
  Host().write = [realWrite](int fd, const void* buffer, size_t count) -> ssize_t {
    if (fd != kOutputFd) return realWrite(fd, buffer, count);
    Output().append(static_cast<const char*>(buffer), count);
    return static_cast<ssize_t>(count);
  };
}

bool IsControl(unsigned char byte) { return byte < 32 || byte == 127; }

// The characters of valid UTF-8 (no overlong forms, no surrogates), or -1.
long Utf8Characters(std::string_view text) {
  long characters = 0;
  for (std::size_t at = 0; at < text.size(); ++characters) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : 0;
    if (length == 0 || at + length > text.size()) return -1;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return -1;
    }
    if (length == 3) {
      const auto second = static_cast<unsigned char>(text[at + 1]);
      if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)) return -1;
    }
    at += length;
  }
  return characters;
}

void CheckName(ConsoleState& console, std::string_view name) {
  FlushConsole(console);
  Output().clear();
  const int column = console.outputColumn;
  WriteName(console, name);
  FlushConsole(console);
  std::string_view out = Output();
  // The fit rule may end the line first; nothing else in it is a control.
  const bool lineEnd = out.substr(0, 2) == "\r\n" && !name.empty();
  if (lineEnd) out.remove_prefix(2);
  for (const char c : out) FUZZ_CHECK(!IsControl(static_cast<unsigned char>(c)));
  FUZZ_CHECK(console.outputColumn == (lineEnd ? 1 : column) + static_cast<int>(name.size()));
  if (console.view.utf8) {
    FUZZ_CHECK(Utf8Characters(out) == static_cast<long>(name.size()));
  } else {
    FUZZ_CHECK(out.size() == name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
      const auto byte = static_cast<unsigned char>(name[i]);
      FUZZ_CHECK(out[i] == (byte == 0 ? ' ' : IsControl(byte) ? '?' : name[i]));
    }
  }

  std::string message = "User: ";
  AppendLogText(message, name);
  FUZZ_CHECK(message.size() == 6 + name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    FUZZ_CHECK(message[6 + i] == (IsControl(byte) ? '?' : name[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  CaptureOutput();
  ConsoleState console;
  console.kind = ScreenKind::Redirected;
  console.outputFd = kOutputFd;
  console.view.utf8 = (data[0] & 1) != 0;
  std::size_t at = 1;
  while (at + 2 <= size) {
    const std::uint8_t kind = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    const std::string_view bytes(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;
    switch (kind % 4) {
      case 0:
        CheckName(console, bytes);
        break;
      case 1:
        WriteText(console, bytes);  // the system's own texts keep their rules
        break;
      case 2:
        WriteLine(console, bytes);
        break;
      default:
        TabTo(console, static_cast<int>(length));
        break;
    }
  }
  FlushConsole(console);
  Output().clear();
  return 0;
}
