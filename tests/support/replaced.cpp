/*
 * Edits its own copy in place, stepping past each inserted text, so "a" to "aa" still ends.
 */
#include "support/replaced.h"

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}
