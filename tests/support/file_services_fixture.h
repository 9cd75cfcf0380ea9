// A fixture for tests of the file services: a scratch tree mapped as drive
// C:, an empty open-file table, and everything put back afterwards (the
// host table, the drive mapping, the event hook).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/failure.h"
#include "files/files.h"
#include "support/temp_tree.h"

class FileServicesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens path in mode under the next free number and gives the number.
  int Open(std::string_view path, FileMode mode);
  // The failure code a call raises, or 0 when it raises none.
  template <typename Call>
  static int CodeOf(Call&& call);
  // The failure a call raises, with what it carries; code 0 when it raises
  // none.
  template <typename Call>
  static Failure FailureOf(Call&& call);

  TempTree tree;
  HostGuard guard;
};

template <typename Call>
int FileServicesTest::CodeOf(Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.code;
  }
  return 0;
}

template <typename Call>
Failure FileServicesTest::FailureOf(Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure;
  }
  return Failure{0, {}, 0, nullptr};
}

// Sets user.DOSATTRIB of a host file to exactly these bytes.
void SetDosAttrib(const std::string& hostPath, std::string_view value);
