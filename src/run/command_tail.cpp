#include "base/bytes.h"
#include "run/run.h"

Bytes CommandTail(const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments[i];
  }
  // The tail ends at a carriage return, as a DOS command tail does.
  std::string_view tail = joined;
  tail = tail.substr(0, tail.find('\r'));
  // Not bounded here: the configuration's section checks its length, so that
  // a tail too long is reported where it is read.
  return FoldUpper(TrimLeft(tail));
}
