# Sourced by the tests of the lint's checks: the repository's top, a scratch
# directory removed at exit, and the two verdicts on a check.
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# The check passes on the repository as it is.
expect_clean() {  # check, its argument
  if ! "$1" "$2" >/dev/null 2>&1; then
    echo "FAIL: $1 refuses the repository itself:" >&2
    "$1" "$2"
    exit 1
  fi
}

# The check fails on the planted fault and names the planted file.
expect_refusal() {  # what was planted, the name the report must hold, check, its argument
  local out
  if out=$("$3" "$4" 2>&1); then
    echo "FAIL: $1 passed" >&2
    failed=1
  elif ! grep -qF "$2" <<<"$out"; then
    echo "FAIL: $1: the report does not name $2: $out" >&2
    failed=1
  fi
}
