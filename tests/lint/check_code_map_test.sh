#!/usr/bin/env bash
# scripts/check-code-map passes on the tree as it is and fails, naming the
# file, on a source file the map does not list, on a listed file that is gone
# and on a file listed under another room.
set -uo pipefail
. "$(dirname "$0")/lint_test_support.sh"
check="$top/scripts/check-code-map"
expect_clean "$check" "$top"

fresh() {
  rm -rf "$scratch/src" "$scratch/docs"
  cp -r "$top/src" "$scratch/src" && mkdir "$scratch/docs" && cp "$top/docs/CODE-MAP.md" "$scratch/docs/"
}

fresh; touch "$scratch/src/files/unlisted.cpp"
expect_refusal "an unlisted source file" "src/files/unlisted.cpp" "$check" "$scratch"
fresh; rm "$scratch/src/console/glyphs.cpp"
expect_refusal "a listed file that is gone" "src/console/glyphs.cpp" "$check" "$scratch"
fresh; mv "$scratch/src/log/stamp.cpp" "$scratch/src/base/stamp.cpp"
expect_refusal "a file moved to another room" "src/base/stamp.cpp" "$check" "$scratch"
exit "$failed"
