# Sourced by run.sh and test.sh: installs the Debian packages the build needs when they are
# missing (as root), or says exactly what to run (otherwise).
galaxy_packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
                 libmpfr-dev sollya
                 qt6-base-dev fonts-liberation xvfb xauth xdotool imagemagick)

ensure_packages() {
  local missing=()
  local p
  for p in "${galaxy_packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]} ..."
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "These packages are missing. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

jobs() { nproc 2>/dev/null || echo 2; }
