# Sourced by the scripts: Debian package lists, one per purpose, and ensure_packages, which
# installs the missing ones as root or says exactly what to run otherwise.
#   build_packages  what compiling Galaxy needs
#   run_packages    what the program needs at run time: Qt, its SVG plugins (the icon), the
#                   fonts its windows use, libspng (pictures), numpy for the Python module, and
#                   HDF5 (snapshots named .hdf5 or .h5)
#   test_packages   what the tests need besides (test frameworks, a virtual display, a window
#                   manager, tools that read windows back, check desktop files and build packages,
#                   count coverage, check the error bounds of the arithmetic, check the package,
#                   a PNG decoder other than the encoder's, the engines galaxy-sweep drives
#                   (GNU parallel, an sshd, a Slurm cluster and its munge), a screen reader's bus
#                   and client (at-spi2-core, pyatspi, dbus), what runs the Python module's
#                   tests, examples and notebook, its stub (mypy) and its wheel in a virtual
#                   environment, and the readers of HDF5 snapshots the tests check them with,
#                   h5py and yt)
#   cross_packages  the arm64 cross build and its tests under qemu-user (cmake --preset arm64);
#                   NAME:arm64 is the arm64 package, for which dpkg must know the architecture
build_packages=(cmake g++ make pkg-config qt6-base-dev libxcb1-dev libmpfr-dev
                libspng-dev python3-dev pybind11-dev libhdf5-dev)
run_packages=(libqt6widgets6 qt6-qpa-plugins libqt6svg6 fonts-liberation libmpfr6
              libspng0 python3-numpy libhdf5-103-1)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev sollya xvfb xauth xdotool imagemagick strace
               ffmpeg gnuplot-nox openbox wmctrl x11-utils desktop-file-utils appstream man-db
               groff-base dpkg-dev file gcovr qemu-user lintian binutils bsdutils
               libpng-dev parallel openssh-server slurm-wlm munge python3-pytest
               python3-matplotlib jupyter-nbconvert python3-ipykernel mypy python3-venv
               python3-pip at-spi2-core python3-pyatspi dbus python3-h5py python3-yt)
cross_packages=(g++-aarch64-linux-gnu qemu-user libmpfr-dev:arm64 libgtest-dev:arm64 libspng-dev:arm64)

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
  # A package of another architecture (NAME:arm64) needs that architecture known to dpkg first.
  local arch archs=() add=""
  for p in "${missing[@]}"; do
    [[ "$p" == *:* ]] || continue
    arch=${p##*:}
    [ "$arch" = "$(dpkg --print-architecture)" ] && continue
    dpkg --print-foreign-architectures | grep -qx "$arch" && continue
    [[ " ${archs[*]} " == *" $arch "* ]] || archs+=("$arch")
  done
  for arch in "${archs[@]}"; do add+="dpkg --add-architecture $arch && "; done
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]} ..."
    export DEBIAN_FRONTEND=noninteractive
    for arch in "${archs[@]}"; do dpkg --add-architecture "$arch"; done
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "These packages are missing. Install them with:" >&2
    echo "  sudo sh -c '${add}apt-get update && apt-get install -y ${missing[*]}'" >&2
    exit 1
  fi
}

jobs() { nproc 2>/dev/null || echo 2; }
