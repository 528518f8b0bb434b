# Writes the man page from its template with the program's own `--help` in it, so that the page
# lists the options the program has.
#   cmake -DGALAXY=program [-DEMULATOR=qemu,-L,root] -DIN=galaxy.1.in -DOUT=galaxy.1 -DVERSION=x.y.z
#         -P man_page.cmake
# EMULATOR, its words separated by commas, runs a program built for another machine.
string(REPLACE "," ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${GALAXY}" --help OUTPUT_VARIABLE usage RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GALAXY} --help failed: ${status}")
endif()
# In troff a backslash starts an escape, a plain hyphen may print as a dash that cannot be typed
# back, and a line that starts with a dot or an apostrophe is a request.
string(REPLACE "\\" "\\e" usage "${usage}")
string(REPLACE "-" "\\-" usage "${usage}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" usage "${usage}")
string(REGEX REPLACE "\n+$" "" usage "${usage}")
set(GALAXY_USAGE "${usage}")
set(PROJECT_VERSION "${VERSION}")
configure_file("${IN}" "${OUT}" @ONLY)
