// The program as a sysop installs it: `cmake --install` into a scratch root,
// and the Debian package that CPack builds, unpacked into another. Each must
// hold the program, its manual page and its documents where a sysop looks for
// them, the installed examples must name the program where that install put
// it, and the installed program must run. The package must pass lintian and
// its systemd examples systemd-analyze. Skipped where a tool is missing.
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
                    int timeoutSeconds = 120, const std::vector<std::string>& environment = {}) {
  ProgramOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", script, "sh"};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = TestEnvironment(environment);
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

// What every install puts below its prefix (in `root`): the program, the
// gzipped manual page, and the documents with the examples, which name the
// program by its installed path.
void ExpectInstalledTree(const TempTree& root, const std::string& prefix) {
  ExpectRunnable(root.Path(prefix + "/bin/purvek"));
  EXPECT_TRUE(fs::is_regular_file(root.Path(prefix + "/share/man/man1/purvek.1.gz")));
  const std::string doc = prefix + "/share/doc/purvek/";
  for (const char* file : {"README.md", "copyright", "changelog.Debian.gz", "docs/screen.png",
                           "examples/sample-bbs/QDR/QUINDARA.CFG", "examples/systemd/purvek.timer"}) {
    EXPECT_TRUE(fs::is_regular_file(root.Path(doc + file))) << doc << file;
  }
  const std::string program = "/" + prefix + "/bin/purvek";
  for (const char* example : {"examples/cron.d/purvek", "examples/systemd/purvek.service"}) {
    std::string text = ReadHostFile(root.Path(doc + example));
    EXPECT_NE(text.find(program + " "), std::string::npos) << example << " should run " << program;
    if (program != "/usr/bin/purvek") {
      EXPECT_EQ(text.find("/usr/bin/purvek"), std::string::npos) << example << " still names /usr/bin/purvek";
    }
  }
}

TEST(Install, CmakeInstallPutsProgramManualPageAndDocuments) {
  if (!HaveCommand("cmake")) GTEST_SKIP() << "cmake is not installed";
  std::string build = BuildDirectory();
  ASSERT_FALSE(build.empty());
  TempTree root;
  ProgramResult result = Shell("DESTDIR=\"$1\" cmake --install \"$2\" --prefix /usr/local", {root.root, build});
  ASSERT_EQ(result.status, 0) << result.output << result.errors;
  ExpectInstalledTree(root, "usr/local");
}

// groff with every warning on, and man-db as lintian runs it: nothing to say.
TEST(Install, ManualPageFormatsWithoutWarnings) {
  const std::string page = std::string(PURVEK_SOURCE_DIR) + "/docs/purvek.1";
  if (HaveCommand("groff")) {
    ProgramResult result = Shell("groff -t -man -ww -z \"$1\"", {page});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
  }
  if (!HaveCommand("man")) GTEST_SKIP() << "man is not installed";
  ProgramResult result = Shell("man --warnings -E UTF-8 -l -Tutf8 -Z \"$1\" >/dev/null", {page}, 120, {"MANWIDTH=80"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
}

// The package, made once for the tests below in a scratch directory, so that
// the build tree gets nothing but CPack's own bookkeeping.
class DebianPackage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
      if (!HaveCommand(tool)) {
        missing_ = std::string(tool) + " is not installed (Debian: cmake, dpkg-dev)";
        return;
      }
    }
    packages_ = new TempTree;
    std::string build = BuildDirectory();
    ProgramResult made = Shell("cd \"$1\" && cpack -G DEB --config \"$2/CPackConfig.cmake\" -B \"$1\"",
                               {packages_->root, build}, 240);
    made_ = made.output + made.errors;
    for (const auto& entry : fs::directory_iterator(packages_->root)) {
      if (entry.path().extension() == ".deb") deb_ = entry.path().string();
    }
  }
  static void TearDownTestSuite() {
    delete packages_;
    packages_ = nullptr;
  }
  void SetUp() override {
    if (!missing_.empty()) GTEST_SKIP() << missing_;
    ASSERT_FALSE(deb_.empty()) << made_;
  }
  // The package unpacked into a scratch root, as dpkg -i would lay it out.
  void Unpack(const TempTree& root) {
    ProgramResult unpacked = Shell("dpkg-deb -x \"$1\" \"$2\"", {deb_, root.root});
    ASSERT_EQ(unpacked.status, 0) << unpacked.errors;
  }

  static inline TempTree* packages_ = nullptr;
  static inline std::string deb_, made_, missing_;
};

TEST_F(DebianPackage, ControlFieldsAndContents) {
  // A fresh machine's dpkg needs the libraries the program links against
  // named as dependencies.
  ProgramResult fields = Shell("dpkg-deb -f \"$1\" Package Version Section Architecture Depends", {deb_});
  ASSERT_EQ(fields.status, 0) << fields.errors;
  EXPECT_NE(fields.output.find("Package: purvek\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Version: 2.10.0-"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Section: utils\n"), std::string::npos) << fields.output;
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

  TempTree root;
  Unpack(root);
  ExpectInstalledTree(root, "usr");
  // The changelog names the package's own version.
  ProgramResult changelog = Shell("gzip -dc \"$1\" | head -n 1", {root.Path("usr/share/doc/purvek/changelog.Debian.gz")});
  EXPECT_EQ(changelog.output.rfind("purvek (2.10.0-", 0), 0u) << changelog.output;
  if (HaveCommand("file")) {
    ProgramResult type = Shell("file -b \"$1\"", {root.Path("usr/bin/purvek")});
    EXPECT_NE(type.output.find(", stripped"), std::string::npos) << type.output;
  }
}

// lintian, Debian's package checker: no error and no warning (information
// tags and the overrides the package carries, listed in the README, aside).
TEST_F(DebianPackage, LintianFindsNoErrorOrWarning) {
  if (!HaveCommand("lintian")) GTEST_SKIP() << "lintian is not installed";
  ProgramResult result = Shell("lintian --fail-on error,warning --tag-display-limit 0 \"$1\"", {deb_}, 240);
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_EQ(result.output.find("E: "), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("W: "), std::string::npos) << result.output;
}

// systemd-analyze verify on the installed service and timer, inside the
// unpacked root: the command the service runs and the manual page it names
// must be there. The host's own units stand in for the rest of a system.
TEST_F(DebianPackage, SystemdAcceptsTheInstalledExamples) {
  if (!HaveCommand("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  if (!fs::is_directory("/lib/systemd/system")) GTEST_SKIP() << "no systemd units on this host";
  TempTree root;
  Unpack(root);
  root.MakeDirectory("etc/systemd/system");
  root.MakeDirectory("usr/lib/systemd");
  fs::copy("/lib/systemd/system", root.Path("usr/lib/systemd/system"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const char* unit : {"purvek.service", "purvek.timer"}) {
    fs::copy_file(root.Path(std::string("usr/share/doc/purvek/examples/systemd/") + unit),
                  root.Path(std::string("etc/systemd/system/") + unit));
  }
  ProgramResult result = Shell("systemd-analyze verify --root=\"$1\" purvek.service purvek.timer", {root.root}, 120,
                               {"MANPATH=" + root.Path("usr/share/man")});
  EXPECT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_EQ(result.errors, "");
}

}  // namespace
