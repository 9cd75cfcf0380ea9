#!/usr/bin/env bash
# scripts/check-code-map passes on the tree as it is and fails, naming the
# file, on a source file the map does not list, on a listed file that is gone
# and on a file listed under another room.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
check="$top/scripts/check-code-map"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! "$check" "$top" >/dev/null; then
  echo "FAIL: the code map does not match the tree itself" >&2
  "$check" "$top"
  exit 1
fi

failed=0
fresh() {
  rm -rf "$scratch/src" "$scratch/docs"
  cp -r "$top/src" "$scratch/src" && mkdir "$scratch/docs" && cp "$top/docs/CODE-MAP.md" "$scratch/docs/"
}
expect_failure() {  # what was done | the name the report must hold
  if out=$("$check" "$scratch" 2>&1); then
    echo "FAIL: $1 passed" >&2
    failed=1
  elif ! grep -qF "$2" <<<"$out"; then
    echo "FAIL: $1: the report does not name $2: $out" >&2
    failed=1
  fi
}

fresh; touch "$scratch/src/files/unlisted.cpp"
expect_failure "an unlisted source file" "src/files/unlisted.cpp"
fresh; rm "$scratch/src/console/glyphs.cpp"
expect_failure "a listed file that is gone" "src/console/glyphs.cpp"
fresh; mv "$scratch/src/log/stamp.cpp" "$scratch/src/base/stamp.cpp"
expect_failure "a file moved to another room" "src/base/stamp.cpp"
exit "$failed"
