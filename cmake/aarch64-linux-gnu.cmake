# Cross build for arm64 with Debian's cross compiler (g++-aarch64-linux-gnu) and the arm64
# libraries of a multiarch system (dpkg --add-architecture arm64; libmpfr-dev:arm64,
# libgtest-dev:arm64). Programs built here run on this machine under qemu-user, which CMake puts
# before them in custom commands and tests.
#   cmake --preset arm64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GALAXY_CROSS_TRIPLET aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${GALAXY_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${GALAXY_CROSS_TRIPLET}-g++)

# The arm64 C library and loader live under /usr/aarch64-linux-gnu; the arm64 packages of the
# multiarch system (MPFR, GMP, GoogleTest) under /usr/lib/aarch64-linux-gnu, where the loader
# finds them through the system's cache.
find_program(GALAXY_QEMU qemu-aarch64)
if(GALAXY_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GALAXY_QEMU} -L /usr/${GALAXY_CROSS_TRIPLET})
endif()

# Headers, libraries and CMake packages of the target only; programs (moc, pkg-config, ffmpeg)
# of the build machine. Debian's multiarch folders sit under / itself.
set(CMAKE_FIND_ROOT_PATH /usr/${GALAXY_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the arm64 .pc files, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${GALAXY_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
