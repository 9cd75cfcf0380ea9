// The report and the metrics of a run: what the night did, for jq and for a
// Prometheus node exporter. The JSON is made by a well-tried library
// (nlohmann/json), so that every name a caller chose is escaped correctly.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "console/console.h"
#include "ends/ends.h"
#include "files/files.h"

namespace {

using Json = nlohmann::ordered_json;

// A text of the BBS's files as JSON text: the bytes 128 to 255 as their
// code page 437 characters; control bytes are escaped by the library.
std::string Cp437Text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 128) {
      text += c;
    } else {
      text += CodePage437Letter(byte);
    }
  }
  return text;
}

// The length of the UTF-8 sequence that starts at text[at], 0 when none
// does (the checks the library's own dump makes, in short).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// A line on standard error quotes DOS paths and names (code page 437) and
// host paths (the host's UTF-8) side by side: what is UTF-8 stays, any other
// byte from 128 on is taken as code page 437.
std::string LineText(std::string_view line) {
  std::string text;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t length = static_cast<unsigned char>(line[at]) < 128 ? 1 : Utf8SequenceAt(line, at);
    if (length == 0) {
      text += CodePage437Letter(static_cast<unsigned char>(line[at]));
      ++at;
    } else {
      text.append(line, at, length);
      at += length;
    }
  }
  return text;
}

// A host path as JSON: null for none.
Json HostPathOf(std::string_view dosPath) {
  if (dosPath.empty()) return nullptr;
  const FailurePlace place = PlaceOfFile(dosPath);
  if (place.hostPath.empty()) return nullptr;
  return place.hostPath;
}

// The records a run dropped or put back count once the copy took the data
// file's place, or in a dry run that got to its end (those that would be);
// a run stopped or refused before (the purge guard included) changed none.
int CountedRecords(const RunProgress& progress, const RunReporting& reporting, int count) {
  return progress.replaced || reporting.end == RunEndKind::DryRun ? count : 0;
}

// The first count records named.
Json RecordList(const std::vector<NamedRecord>& records, int count) {
  Json list = Json::array();
  const std::size_t named = std::min(records.size(), static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t n = 0; n < named; ++n) {
    list.push_back(Json{{"name", Cp437Text(records[n].name)}, {"first", Cp437Text(records[n].first)}});
  }
  return list;
}

std::string_view EndName(RunEndKind end) {
  switch (end) {
    case RunEndKind::Purged: return "purged";
    case RunEndKind::Current: return "current";
    case RunEndKind::Restored: return "restored";
    case RunEndKind::DryRun: return "dry-run";
    case RunEndKind::Notice: return "notice";
    case RunEndKind::Error: return "error";
    case RunEndKind::Stopped: return "stopped";
  }
  return "error";
}

// "2027-01-02T03:30:00+01:00"
std::string IsoTime(const WallClock& wall) {
  const HostClock& t = wall.local;
  const long offset = wall.utcOffset < 0 ? -wall.utcOffset : wall.utcOffset;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.year, t.month, t.day, t.hour,
                t.minute, t.second, wall.utcOffset < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
  return text;
}

// The run's duration in seconds, to the millisecond.
double Seconds(const RunReporting& reporting) {
  const std::uint64_t now = SteadyClock();
  const std::uint64_t elapsed = now > reporting.startedAt ? now - reporting.startedAt : 0;
  return std::round(static_cast<double>(elapsed) / 1e6) / 1000.0;
}

// The line on standard error without its "purvek: " and its line feed.
std::string EndLineBody(std::string_view line) {
  constexpr std::string_view kPrefix = "purvek: ";
  if (line.substr(0, kPrefix.size()) == kPrefix) line.remove_prefix(kPrefix.size());
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return LineText(line);
}

void AddGauge(std::string& text, std::string_view name, std::string_view help, const std::string& value) {
  text.append("# HELP ").append(name).append(" ").append(help).append("\n");
  text.append("# TYPE ").append(name).append(" gauge\n");
  text.append(name).append(" ").append(value).append("\n");
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

constexpr std::string_view kLastSuccess = "purvek_last_success_timestamp_seconds";

}  // namespace

RunEndKind NormalEndKind(const RunProgress& progress) {
  if (progress.options.dryRun) return RunEndKind::DryRun;
  if (progress.options.restore) return progress.restored > 0 ? RunEndKind::Restored : RunEndKind::Current;
  return progress.dropped > 0 ? RunEndKind::Purged : RunEndKind::Current;
}

std::string RunReportLine(const RunProgress& progress, const RunReporting& reporting, const WallClock& wall) {
  Json report;
  report["time"] = IsoTime(wall);
  report["version"] = PURVEK_VERSION;
  report["status"] = reporting.status;
  report["end"] = EndName(reporting.end);
  const bool normal = reporting.end != RunEndKind::Notice && reporting.end != RunEndKind::Error &&
                      reporting.end != RunEndKind::Stopped;
  if (normal) {
    report["error"] = nullptr;
  } else {
    Json error;
    error["code"] = progress.endReport.empty() ? Json(nullptr) : Json(progress.endReport);
    error["line"] = EndLineBody(progress.endLine);
    report["error"] = error;
  }
  report["records"] = progress.records;
  const int purged = CountedRecords(progress, reporting, progress.dropped);
  const int restored = CountedRecords(progress, reporting, progress.restored);
  report["purged"] = purged;
  report["records_purged"] = RecordList(progress.droppedRecords, purged);
  report["restored"] = restored;
  report["records_restored"] = RecordList(progress.restoredRecords, restored);
  report["data_file"] = HostPathOf(reporting.dataFile);
  report["backup"] = HostPathOf(reporting.backupFile);
  report["seconds"] = Seconds(reporting);
  // A host path that is not UTF-8 keeps its place, its odd bytes replaced.
  return report.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::int64_t LastSuccessIn(std::string_view metrics) {
  for (std::size_t start = 0; start < metrics.size();) {
    std::size_t end = metrics.find('\n', start);
    if (end == std::string_view::npos) end = metrics.size();
    std::string_view line = metrics.substr(start, end - start);
    start = end + 1;
    if (line.substr(0, kLastSuccess.size()) != kLastSuccess || line.size() <= kLastSuccess.size() ||
        line[kLastSuccess.size()] != ' ') {
      continue;
    }
    line.remove_prefix(kLastSuccess.size() + 1);
    double value = 0;
    const auto parsed = std::from_chars(line.data(), line.data() + line.size(), value);
    // A time that no clock gives (negative, beyond 2^53 s, not finite) is
    // none: nothing out of range is converted.
    if (parsed.ec == std::errc() && value >= 0 && value < 9007199254740992.0) return static_cast<std::int64_t>(value);
  }
  return 0;
}

std::string RunMetricsText(const RunProgress& progress, const RunReporting& reporting, const WallClock& wall,
                           std::int64_t lastSuccess) {
  const std::int64_t success = reporting.status == kExitNormal ? wall.epochSeconds : lastSuccess;
  std::string text;
  AddGauge(text, "purvek_last_run_timestamp_seconds", "The end of the last run, in seconds since 1970.",
           std::to_string(wall.epochSeconds));
  AddGauge(text, "purvek_last_run_exit_status", "The exit status of the last run (0: it ended normally).",
           std::to_string(reporting.status));
  AddGauge(text, "purvek_last_run_records", "The records in the data file at the last run.",
           std::to_string(progress.records));
  AddGauge(text, "purvek_last_run_purged_records", "The records the last run purged (or would have, in a dry run).",
           std::to_string(CountedRecords(progress, reporting, progress.dropped)));
  AddGauge(text, "purvek_last_run_duration_seconds", "How long the last run took.", Number(Seconds(reporting)));
  AddGauge(text, kLastSuccess, "The end of the last run that ended with status 0, in seconds since 1970 (0: none).",
           std::to_string(success));
  return text;
}

namespace {

// What could not be written is said; the run has ended already, and its
// status stands whatever happens here (memory running out included).
void WriteOne(std::string_view what, const std::string& file, const std::function<std::string()>& write) {
  std::string failure;
  try {
    failure = write();
  } catch (const std::exception& exception) {
    failure = exception.what();
  }
  if (!failure.empty()) WriteStandardStream(2, ReportFileWarning(what, file, failure));
}

}  // namespace

void ReportRunEnd(const RunProgress& progress, const RunReporting& reporting) {
  if (progress.options.reportFile.empty() && progress.options.metricsFile.empty()) return;
  const WallClock wall = ReadWallClock();
  if (!progress.options.reportFile.empty()) {
    WriteOne("report", progress.options.reportFile, [&] {
      return AppendToHostFile(progress.options.reportFile, RunReportLine(progress, reporting, wall) + "\n");
    });
  }
  if (!progress.options.metricsFile.empty()) {
    WriteOne("metrics file", progress.options.metricsFile, [&] {
      // The last success is carried over from the file this one replaces.
      constexpr std::size_t kMetricsRead = 64 * 1024;
      const std::int64_t lastSuccess = LastSuccessIn(ReadHostFileStart(progress.options.metricsFile, kMetricsRead));
      return ReplaceHostFile(progress.options.metricsFile, RunMetricsText(progress, reporting, wall, lastSuccess));
    });
  }
}
