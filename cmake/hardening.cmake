# What a distribution's own packages are built with, and what the program may load.
#
# Stack canaries, buffer checks and a read-only relocation table touch no floating-point
# operation: the same-bits tests (tests/same_bits) and the determinism tests run on these builds.
add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro,-z,now)
# _FORTIFY_SOURCE needs an optimised build, and the sanitizers' own checks would miss what the
# fortified calls intercept. A compiler or a packager's flags may define it already: ours then
# replaces it without a warning.
if(NOT GALAXY_SANITIZE)
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  add_compile_options($<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>)
  unset(optimised)
endif()

# Every library the program links comes from the system's own folders, so neither the build tree's
# nor the installed program needs a RUNPATH. Qt's project setup asks for $ORIGIN:$ORIGIN/../lib
# on installation, and CMake then pads the build tree's RUNPATH with empty entries to make room for
# it, which the loader reads as the current folder: a library planted wherever the program is
# started would be loaded.
set(CMAKE_INSTALL_RPATH "")
