#include <utility>

#include "host/process.h"
#include "phase/phase.h"

// The trap prints the section of the step that failed, and a stop the
// section it stopped in.
void EnterSection(RunProgress& progress, int section) {
  progress.currentSection = section;
  HonourStopRequest();
}

void StopForRequest(int signal) { throw StopRequested{signal}; }

void NameFileRole(RunProgress& progress, std::string_view path, std::string_view role) {
  progress.roles.push_back({DosPathOf(path), role});
}

void NameRoleIn(const RunProgress& progress, FailureContext& context) {
  if (!context.role.empty() || context.file.dosPath.empty()) return;
  for (const RunProgress::FileRole& named : progress.roles) {
    // The loop runs on after a match, so for a path named twice the later role wins.
    if (named.dosPath == context.file.dosPath) context.role = named.role;
  }
}

FailureContext AboutFile(std::string_view path, std::string words) {
  FailureContext context = InWords(std::move(words));
  context.file = PlaceOfFile(path);
  return context;
}
