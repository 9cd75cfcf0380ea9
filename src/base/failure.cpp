/*
 * Builds the Failure that is thrown, with helpers that each fill one field of its context, and
 * reduces the place of a raise to two 16-bit words: a folded hash of the file name and the low
 * half of the line number.
 */
#include "base/failure.h"

#include <utility>

std::string_view FailureMeaning(int code) {
  switch (code) {
#define PURVEK_CODE_MEANING(name, number, meaning) \
  case number:                                     \
    return meaning;
    PURVEK_FAILURE_CODES(PURVEK_CODE_MEANING)
#undef PURVEK_CODE_MEANING
  }
  // A code outside the table matches no case and gets an empty view.
  return {};
}

void Raise(int code, FailureContext context, const char* file, int line) {
  throw Failure{code, std::move(context), static_cast<std::uint_least32_t>(line), file};
}

FailureContext HostRefused(int error) {
  FailureContext context;
  context.hostError = error;
  return context;
}

FailureContext Because(std::string reason) {
  FailureContext context;
  context.reason = std::move(reason);
  return context;
}

FailureContext InWords(std::string words) {
  FailureContext context;
  context.words = std::move(words);
  return context;
}

void FailureAddress(const Failure& failure, unsigned* segment, unsigned* offset) {
  // FNV-1a over the file's base name keeps the address stable between builds
  // made in different directories.
  const char* name = failure.file ? failure.file : "";
  // Each slash moves the start past it, so "src/base/bytes.cpp" ends as "bytes.cpp"; without a
  // slash the whole string is hashed.
  for (const char* p = name; *p; ++p) {
    if (*p == '/') name = p + 1;
  }
  unsigned hash = 2166136261u;
  for (const char* p = name; *p; ++p) {
    hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  }
  *segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  *offset = failure.line & 0xFFFFu;
}
