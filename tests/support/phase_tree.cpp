#include "dosnames/dosnames.h"
#include "support/phase_tree.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "base/failure.h"
#include "files/files.h"
#include "support/run_state.h"

PhaseTree::PhaseTree() {
  // The phases work on this context's state, as on a run's.
  filesBefore = UseFileServicesState(&context.files);
  namesBefore = UseDosNamesState(&context.names);
  std::string message;
  if (!LoadDriveMap("C=" + tree.root, &message)) ADD_FAILURE() << message;
  context.settings.logFile = "C:\\BBS.LOG";
  context.progress.log.logFile = context.settings.logFile;
  now.year = 2026;
  now.month = 3;
  now.day = 5;
  now.hour = 9;
  now.minute = 7;
  now.second = 3;
  Host().clock = [this](HostClock* reading) { *reading = now; };
  // Standard output is captured, not written: the console sends its bytes
  // through the host's write.
  auto realWrite = Host().write;
  Host().write = [this, realWrite](int fd, const void* buffer, size_t count) -> ssize_t {
    if (fd != 1) return realWrite(fd, buffer, count);
    screenBytes.append(static_cast<const char*>(buffer), count);
    return static_cast<ssize_t>(count);
  };
  ConsoleState& console = context.progress.console;
  // A terminal, so that the screen model keeps every cell (redirected output
  // keeps only the byte stream).
  console.kind = ScreenKind::Terminal;
  console.outputFd = 1;
  context.progress.log.screen = &console;
}

PhaseTree::~PhaseTree() {
  try {
    CloseAllFiles();
  } catch (const Failure&) {
  }
  // What the run learnt goes with its context.
  ResetFileServices();
  UseFileServicesState(filesBefore);
  UseDosNamesState(namesBefore);
}

std::string PhaseTree::Log() const {
  const std::string path = tree.Path("BBS.LOG");
  return HostFileExists(path) ? ReadHostFile(path) : std::string();
}

std::vector<std::string> PhaseTree::LogLines() const {
  std::vector<std::string> lines;
  const std::string log = Log();
  std::size_t from = 0;
  for (std::size_t end; (end = log.find("\r\n", from)) != std::string::npos; from = end + 2) {
    lines.push_back(log.substr(from, end - from));
  }
  if (from != log.size()) lines.push_back(log.substr(from) + "<no line end>");
  return lines;
}

std::string PhaseTree::Row(int row, int column, int count) const {
  std::string text;
  for (int c = column; c < column + count && c <= kScreenColumns; ++c) {
    text += static_cast<char>(context.progress.console.cells[row - 1][c - 1].character);
  }
  return text;
}

int PhaseTree::Attribute(int row, int column) const {
  return context.progress.console.cells[row - 1][column - 1].attribute;
}

void PhaseTree::FreshRun() {
  context.settings = RunSettings{};
  context.roster = UserRoster{};
  ConsoleState console = std::move(context.progress.console);
  context.progress = RunProgress{};
  context.progress.console = std::move(console);
  context.progress.log.screen = &context.progress.console;
}

PhaseEnd RunPhase(RunContext& context, const std::function<void()>& phase) {
  PhaseEnd end;
  try {
    phase();
  } catch (const RunEnded& ended) {
    end.kind = PhaseEnd::Ended;
    end.status = ended.status;
  } catch (const Failure& caught) {
    end.kind = PhaseEnd::Failed;
    end.code = caught.code;
    Failure failure = caught;
    NameRoleIn(context.progress, failure.context);
    end.account = FailureAccount(failure);
  }
  end.section = context.progress.currentSection;
  // Every end of a run appends what the log still holds; a phase that
  // returned stands for a run that goes on to its end.
  FlushLog(context.progress.log);
  return end;
}

std::string UserFileBytes(int recordLength, const std::vector<std::string>& names) {
  std::string file;
  unsigned seed = 0x5EED;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<char>((seed >> 16) & 0xFF);
  };
  for (const auto& name : names) {
    std::string record(static_cast<std::size_t>(recordLength), '\0');
    record.replace(0, std::min<std::size_t>(name.size(), 36), name.substr(0, 36));
    // A 16-byte password hash right after the name field, with bytes that
    // text rules would treat specially.
    const char special[] = {'\0', '\x1A', '\r', '\n', '\xFF'};
    for (std::size_t i = 0; i < 16; ++i) record[36 + i] = i < sizeof special ? special[i] : next();
    // Counters and dates: any binary value.
    for (std::size_t i = 52; i < 161; ++i) record[i] = next();
    record[161] = static_cast<char>(recordLength / 20);
    for (std::size_t i = 162; i < record.size(); ++i) record[i] = next();
    file += record;
  }
  return file;
}

void WriteTreeWithDrops(const TempTree& tree, int userCount, int records, std::string_view rest) {
  std::vector<std::string> users;
  for (int n = 0; n < userCount; ++n) users.push_back("USER NUMBER " + std::to_string(n));
  std::string data = "QuinDara data file\r\n[VERIFIED]\r\n";
  for (int n = 0; n < records; ++n) {
    const std::string name = n % 3 == 0 ? "GONE NUMBER " + std::to_string(n)
                                        : users[static_cast<std::size_t>(n % userCount)];
    data += DataRecord("V" + std::to_string(n), name, rest) + "\r\n";
  }
  tree.Write("QDR/QUINDARA.CFG", "BBSLOGFILE C:\\BBS.LOG\r\nQDRLOG C:\\QDR\r\nLASTUSER C:\\BBS\\LASTUSER.BBS\r\n");
  tree.Write("BBS/USER.BBS", UserFileBytes(240, users));
  tree.Write("QDR/QUINDARA.DAT", data);
}
