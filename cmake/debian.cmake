# What Debian asks of a package beyond the program (lintian reports neither an error nor a
# warning on it): the copyright file, made from LICENSE; a changelog and the man page, compressed;
# the program stripped; and beside them the documentation with its examples.
set(GALAXY_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/galaxy)

# The copyright file in Debian's machine-readable form: LICENSE's holder and year, and its text
# with each line indented and each empty line a lone dot. Debian calls the MIT licence "Expat".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([0-9]+) ([^\n]+)\n\n(Permission is hereby granted[^\n]*\n.*)$")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) YEAR HOLDER\" line before the MIT text")
endif()
set(license_holder "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
set(license_text "${CMAKE_MATCH_3}")
string(REGEX REPLACE "\n+$" "" license_text "${license_text}")
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REGEX REPLACE "\n" "\n " license_text "${license_text}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: galaxy
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${license_holder}
License: Expat
 ${license_text}
")
unset(license)
unset(license_text)

# The changelog's latest entry is this version; dpkg and lintian read it compressed.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/changelog latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^galaxy \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/changelog begins with \"${latest}\", not with an entry for galaxy "
                      "${PROJECT_VERSION}")
endif()
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT changelog.gz
  COMMAND ${GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/data/changelog > changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/data/changelog
  COMMENT "Compressing the changelog")
add_custom_target(galaxy_changelog ALL DEPENDS changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${GALAXY_DOC_DIR})
# The documentation as the source tree lays it out, so that the links between its pages, the
# README's and the man pages' reach their files: docs/ whole (pages, pictures, figures), the
# example snapshots, and the Python examples, runnable by their first line, with the notebook.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${GALAXY_DOC_DIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/disc.txt ${PROJECT_SOURCE_DIR}/examples/collision.txt
              ${PROJECT_SOURCE_DIR}/examples/pair.txt
        DESTINATION ${GALAXY_DOC_DIR}/examples)
file(GLOB python_examples ${PROJECT_SOURCE_DIR}/examples/python/*.py)
install(PROGRAMS ${python_examples} DESTINATION ${GALAXY_DOC_DIR}/examples/python)
install(FILES ${PROJECT_SOURCE_DIR}/examples/python/galaxy.ipynb
        DESTINATION ${GALAXY_DOC_DIR}/examples/python)

set(CPACK_STRIP_FILES ON)
