# Sourced by the scripts: installs the Debian packages a step needs, only when
# they are missing, through apt-get (as root, or through sudo when it exists).
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "purvek: please install these Debian packages: ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "purvek: installing ${missing[*]}" >&2
  if [ -z "${PURVEK_APT_UPDATED:-}" ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 || true
    export PURVEK_APT_UPDATED=1
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" >&2
}

# The number of parallel build jobs.
build_jobs() { nproc 2>/dev/null || echo 2; }
