#include "base/bytes.h"

#include <new>

#include "base/failure.h"

void CheckTextLength(std::size_t length) {
  if (length > kLongestText) Raise(kIllegalFunctionCall);
}

void AppendBytes(Bytes& to, std::string_view more) {
  CheckTextLength(to.size() + more.size());
  try {
    to.append(more);
  } catch (const std::bad_alloc&) {
    Raise(kOutOfStringSpace);
  }
}

void AppendByte(Bytes& to, char byte) {
  AppendBytes(to, std::string_view(&byte, 1));
}

Bytes JoinBytes(std::string_view a, std::string_view b) {
  Bytes joined;
  CheckTextLength(a.size() + b.size());
  try {
    joined.reserve(a.size() + b.size());
  } catch (const std::bad_alloc&) {
    Raise(kOutOfStringSpace);
  }
  joined.append(a);
  joined.append(b);
  return joined;
}

char FoldUpperByte(char byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
}

Bytes FoldUpper(std::string_view text) {
  Bytes folded(text);
  for (char& c : folded) c = FoldUpperByte(c);
  return folded;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) { return TrimLeft(TrimRight(text)); }

bool ContainsBytes(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}
