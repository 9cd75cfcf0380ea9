#!/usr/bin/env bash
# scripts/check-arrows passes on the tree as it is and fails on each planted
# include that points the wrong way, naming the file.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
check="$top/scripts/check-arrows"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! "$check" "$top/src" >/dev/null; then
  echo "FAIL: the tree itself breaks an arrow" >&2
  "$check" "$top/src"
  exit 1
fi

failed=0
# file to plant into | the line planted
while IFS='|' read -r file line; do
  rm -rf "$scratch/src" && cp -r "$top/src" "$scratch/src"
  printf '%s\n' "$line" >>"$scratch/src/$file"
  if out=$("$check" "$scratch/src" 2>&1); then
    echo "FAIL: $file with $line passed" >&2
    failed=1
  elif ! grep -qF "$file" <<<"$out"; then
    echo "FAIL: $file with $line: the report does not name the file: $out" >&2
    failed=1
  fi
done <<'CASES'
files/paths.cpp|#include "console/console.h"
console/model.cpp|#include "files/files.h"
log/write_log.cpp|#include "config/config.h"
datafile/filter.cpp|#include "run/run.h"
config/config_line.cpp|#include "roster/roster.h"
phase/sections.cpp|#include "datafile/datafile.h"
base/bytes.cpp|#include "host/process.h"
roster/scan_user_file.cpp|#include "host/host.h"
run/run.cpp|#include <unistd.h>
host/host.cpp|#include "files/files.h"
CASES
[ "$failed" -eq 0 ] && echo "check-arrows: every planted include was refused"
exit "$failed"
