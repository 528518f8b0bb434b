# Sourced by the scripts: Debian package lists, one per purpose, and ensure_packages, which
# installs the missing ones as root or says exactly what to run otherwise.
#   build_packages  what compiling Galaxy needs
#   run_packages    what the program needs at run time: Qt, its SVG plugins (the icon) and the
#                   fonts its windows use
#   test_packages   what the tests need besides (test frameworks, a virtual display, a window
#                   manager, tools that read windows back, check desktop files and build packages,
#                   count coverage, check the error bounds of the arithmetic)
build_packages=(cmake g++ make pkg-config qt6-base-dev libcli11-dev libxcb1-dev libmpfr-dev)
run_packages=(libqt6widgets6 qt6-qpa-plugins libqt6svg6 fonts-liberation libmpfr6)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev sollya xvfb xauth xdotool imagemagick strace
               ffmpeg gnuplot-nox openbox wmctrl x11-utils desktop-file-utils appstream man-db
               groff-base dpkg-dev file gcovr qemu-user bsdutils)

# ensure_packages PACKAGE... : every one of them installed, or a clear word on what to do.
ensure_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    # Not Debian: the names would mean nothing to the system's own installer, so only advise.
    echo "Galaxy's scripts install Debian packages; this system has no dpkg. Make sure the" >&2
    echo "equivalents of these are installed: $*" >&2
    return 0
  fi
  local missing=()
  local p
  for p in "$@"; do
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
