#include "base/failure.h"

void Raise(int code, const char* file, int line) {
  throw Failure{code, static_cast<std::uint_least32_t>(line), file};
}

void FailureAddress(const Failure& failure, unsigned* segment, unsigned* offset) {
  // FNV-1a over the file's base name keeps the address stable between builds
  // made in different directories.
  const char* name = failure.file ? failure.file : "";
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
