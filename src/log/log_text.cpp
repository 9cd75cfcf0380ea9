// Names and first fields of records come from callers of the BBS, and the log
// is read with tail and less: none of their bytes may act where it is shown.
#include "base/bytes.h"
#include "log/log.h"

void AppendLogText(std::string& message, std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = FirstControlByte(text, start);
    message.append(text.substr(start, end - start));
    if (end == text.size()) break;
    message.push_back('?');
    start = end + 1;
  }
}
