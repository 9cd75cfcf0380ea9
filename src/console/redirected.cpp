// Standard output that is not a terminal receives the text as bytes: CR and LF
// each become CR LF, and an output column stands in for the cursor. Nothing
// wraps at column 80; only the fit rule and TabTo insert line ends. The
// stream is read later with grep and cat, and names in it come from callers
// of the BBS: a NUL goes out as the blank the screen shows, and every control
// byte without a rule of its own as "?", so that none can start a control
// function where the stream is shown. Bytes 128 to 255 are code page 437
// letters and go out unchanged. The same rules serve files, pipes and
// terminals that cannot address the cursor.
#include <algorithm>

#include "base/bytes.h"
#include "console/console.h"
#include "console/console_internal.h"

namespace {

constexpr char kDelete = 0x7F;

void LineEnd(ConsoleState& console) {
  console.view.pending.append("\r\n", 2);
  console.outputColumn = 1;
}

}  // namespace

void WriteRedirected(ConsoleState& console, std::string_view text, bool lineEnd) {
  if (!FitsOnRow(console.outputColumn, text.size())) LineEnd(console);
  std::string& out = console.view.pending;
  // Every byte with a rule is below 32, or 127: the plain bytes between two
  // of them go out as one piece, each moving the column by one.
  std::size_t nextDelete = text.find(kDelete);
  std::size_t start = 0;
  while (start < text.size()) {
    if (nextDelete < start) nextDelete = text.find(kDelete, start);
    const std::size_t end = std::min(FirstByteBelow(text, start, 32), nextDelete);
    out.append(text.substr(start, end - start));
    console.outputColumn += static_cast<int>(end - start);
    if (end >= text.size()) break;
    const unsigned char byte = static_cast<unsigned char>(text[end]);
    switch (byte) {
      case 0:
        out.push_back(' ');
        ++console.outputColumn;
        break;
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
      case 11:
      case 12:
        out.push_back(static_cast<char>(byte));
        console.outputColumn = 1;
        break;
      default:  // 1 to 6, 8, 14 to 31 and 127
        out.push_back('?');
        ++console.outputColumn;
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
