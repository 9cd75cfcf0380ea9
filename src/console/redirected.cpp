// Standard output that is not a terminal receives the text as bytes: CR and LF
// each become CR LF, every other byte goes out unchanged, and an output column
// stands in for the cursor. Nothing wraps at column 80; only the fit rule and
// TabTo insert line ends.
#include "base/bytes.h"
#include "console/console.h"
#include "console/console_internal.h"

namespace {

void LineEnd(ConsoleState& console) {
  console.view.pending.append("\r\n", 2);
  console.outputColumn = 1;
}

bool ActsOnColumn(unsigned char byte) {
  return byte == 7 || (byte >= 9 && byte <= 13);
}

// The end of the run of plain bytes from start. Only bytes below 14 can have
// a rule of their own.
std::size_t PlainRunEnd(std::string_view text, std::size_t start) {
  std::size_t end = FirstByteBelow(text, start, 14);
  while (end < text.size() && !ActsOnColumn(static_cast<unsigned char>(text[end]))) {
    end = FirstByteBelow(text, end + 1, 14);
  }
  return end;
}

// Bytes that a terminal could take as the start of a control function.
bool StartsControl(unsigned char byte) {
  return (byte < 32 && byte != 0 && byte != 7 && !(byte >= 9 && byte <= 13)) ||
         (byte >= 128 && byte <= 159);
}

void AppendPlain(ConsoleState& console, std::string_view bytes) {
  std::string& out = console.view.pending;
  if (!console.scrubControls) {
    out.append(bytes);
    return;
  }
  for (char c : bytes) out.push_back(StartsControl(static_cast<unsigned char>(c)) ? '?' : c);
}

}  // namespace

void WriteRedirected(ConsoleState& console, std::string_view text, bool lineEnd) {
  if (!FitsOnRow(console.outputColumn, text.size())) LineEnd(console);
  std::string& out = console.view.pending;
  std::size_t start = 0;
  while (start < text.size()) {
    // The plain bytes up to the next one with a rule of its own go out as one
    // piece, each moving the column by one.
    const std::size_t end = PlainRunEnd(text, start);
    AppendPlain(console, text.substr(start, end - start));
    console.outputColumn += static_cast<int>(end - start);
    if (end == text.size()) break;
    const unsigned char byte = static_cast<unsigned char>(text[end]);
    switch (byte) {
      case 7:
        out.push_back('\a');
        ++console.outputColumn;
        SendGathered(console);  // the bell is heard when it is written
        break;
      case 9:
        out.push_back('\t');
        console.outputColumn = 8 * (console.outputColumn / 8) + 9;
        break;
      case 10:
      case 13:
        LineEnd(console);
        break;
      default:  // 11 and 12
        out.push_back(static_cast<char>(byte));
        console.outputColumn = 1;
        break;
    }
    start = end + 1;
  }
  if (lineEnd) LineEnd(console);
}

void TabToRedirected(ConsoleState& console, int target) {
  if (console.outputColumn > target) LineEnd(console);
  if (console.outputColumn < target) {
    console.view.pending.append(static_cast<std::size_t>(target - console.outputColumn), ' ');
    console.outputColumn = target;
  }
}
