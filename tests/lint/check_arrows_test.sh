#!/usr/bin/env bash
# scripts/check-arrows passes on the tree as it is and fails on each planted
# include that points the wrong way, naming the file.
set -uo pipefail
. "$(dirname "$0")/lint_test_support.sh"
check="$top/scripts/check-arrows"
expect_clean "$check" "$top/src"

# file to plant into | the line planted
while IFS='|' read -r file line; do
  rm -rf "$scratch/src" && cp -r "$top/src" "$scratch/src"
  printf '%s\n' "$line" >>"$scratch/src/$file"
  expect_refusal "$file with $line" "$file" "$check" "$scratch/src"
done <<'CASES'
dosnames/paths.cpp|#include "console/console.h"
dosnames/names.cpp|#include "files/files.h"
console/model.cpp|#include "dosnames/dosnames.h"
files/open_file.cpp|#include "console/console.h"
console/model.cpp|#include "files/files.h"
log/write_log.cpp|#include "config/config.h"
datafile/filter.cpp|#include "run/run.h"
config/config_line.cpp|#include "roster/roster.h"
phase/progress.cpp|#include "datafile/datafile.h"
phase/progress.cpp|#include "ends/ends.h"
ends/trap.cpp|#include "config/config.h"
ends/trap.cpp|#include "run/run.h"
base/bytes.cpp|#include "host/process.h"
roster/scan_user_file.cpp|#include "host/host.h"
run/run.cpp|#include <unistd.h>
host/host.cpp|#include "files/files.h"
files/open_file.cpp|#include "replacement/replacement.h"
log/write_log.cpp|#include "replacement/replacement.h"
replacement/run_lock.cpp|#include "log/log.h"
replacement/names.cpp|#include "phase/phase.h"
files/open_file.cpp|#include <sys/stat.h>
replacement/traits.cpp|#include <fcntl.h>
dosnames/names.cpp|#include <unistd.h>
files/open_file.cpp|bool Planted(const struct stat& info);
replacement/second_look.cpp|const int planted = F_RDLCK;
dosnames/paths.cpp|int planted(int flags) { return flags | O_NOFOLLOW; }
console/frames.cpp|#include <unistd.h>
console/screen_dump.cpp|const int planted = O_TRUNC;
CASES
[ "$failed" -eq 0 ] && echo "check-arrows: every planted include was refused"
exit "$failed"
