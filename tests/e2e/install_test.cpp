// The program as a sysop installs it: `cmake --install` into a scratch root,
// and the Debian package that CPack builds, unpacked into another. Each must
// hold the program and its manual page where a sysop looks for them, and the
// installed program must run. Skipped where cmake, cpack or dpkg-deb are
// missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

// The build tree the program under test came from: the nearest directory
// above it that holds a CMakeCache.txt.
std::string BuildDirectory() {
  for (fs::path dir = fs::path(PURVEK_BINARY).parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::exists(dir / "CMakeCache.txt")) return dir.string();
    if (dir == dir.root_path()) break;
  }
  return "";
}

ProgramResult Shell(const std::string& script, const std::vector<std::string>& arguments = {},
                    int timeoutSeconds = 120) {
  ProgramOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", script, "sh"};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = TestEnvironment();
  options.timeoutSeconds = timeoutSeconds;
  return RunRedirected(options);
}

bool HaveCommand(const std::string& name) { return Shell("command -v \"$1\" >/dev/null", {name}).status == 0; }

// The installed program answers --version with status 0 and the version.
void ExpectRunnable(const std::string& program) {
  ASSERT_TRUE(fs::is_regular_file(program)) << program;
  ProgramOptions options;
  options.program = program;
  options.arguments = {"--version"};
  options.environment = TestEnvironment();
  ProgramResult result = RunRedirected(options);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.output.find("2.10"), std::string::npos) << result.output;
}

TEST(Install, CmakeInstallPutsProgramAndManualPage) {
  if (!HaveCommand("cmake")) GTEST_SKIP() << "cmake is not installed";
  std::string build = BuildDirectory();
  ASSERT_FALSE(build.empty());
  TempTree root;
  ProgramResult result = Shell("DESTDIR=\"$1\" cmake --install \"$2\" --prefix /usr/local", {root.root, build});
  ASSERT_EQ(result.status, 0) << result.output << result.errors;
  ExpectRunnable(root.Path("usr/local/bin/purvek"));
  EXPECT_TRUE(fs::is_regular_file(root.Path("usr/local/share/man/man1/purvek.1")));
}

TEST(Install, ManualPageFormatsWithoutWarnings) {
  if (!HaveCommand("groff")) GTEST_SKIP() << "groff is not installed";
  ProgramResult result = Shell("groff -man -ww -z \"$1\"", {std::string(PURVEK_SOURCE_DIR) + "/docs/purvek.1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
}

TEST(Install, DebianPackageInstallsAndRuns) {
  for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
    if (!HaveCommand(tool)) GTEST_SKIP() << tool << " is not installed (Debian: cmake, dpkg-dev)";
  }
  std::string build = BuildDirectory();
  ASSERT_FALSE(build.empty());
  // The package is made in a scratch directory so that the build tree gets
  // nothing but CPack's own bookkeeping.
  TempTree packages, root;
  ProgramResult made = Shell("cd \"$1\" && cpack -G DEB --config \"$2/CPackConfig.cmake\" -B \"$1\"",
                             {packages.root, build}, 240);
  ASSERT_EQ(made.status, 0) << made.output << made.errors;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(packages.root)) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty()) << made.output;

  // The control fields a fresh machine's dpkg needs: the libraries the
  // program links against must be named as dependencies.
  ProgramResult fields = Shell("dpkg-deb -f \"$1\" Package Architecture Depends", {deb});
  ASSERT_EQ(fields.status, 0) << fields.errors;
  EXPECT_NE(fields.output.find("Package: purvek"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("libc6"), std::string::npos) << fields.output;
  // The C++ library is linked into the program where the build does that
  // (not under the sanitizers); where it is loaded at run time, the package
  // names it.
  ProgramResult needed = Shell("readelf -d \"$1\"", {PURVEK_BINARY});
  ASSERT_EQ(needed.status, 0) << needed.errors;
  for (const auto& [library, package] : {std::pair{"libstdc++.so.6", "libstdc++6"}, {"libgcc_s.so.1", "libgcc-s1"}}) {
    if (needed.output.find(library) != std::string::npos) {
      EXPECT_NE(fields.output.find(package), std::string::npos) << library << "\n" << fields.output;
    }
  }

  ProgramResult unpacked = Shell("dpkg-deb -x \"$1\" \"$2\"", {deb, root.root});
  ASSERT_EQ(unpacked.status, 0) << unpacked.errors;
  ExpectRunnable(root.Path("usr/bin/purvek"));
  EXPECT_TRUE(fs::is_regular_file(root.Path("usr/share/man/man1/purvek.1")) ||
              fs::is_regular_file(root.Path("usr/share/man/man1/purvek.1.gz")));
}

}  // namespace
