# Run by the install: the board-event script (quorvex_script) made into
# quorvex_output with the folder the programs go in, quorvex_bindir under
# the prefix of this install (DESTDIR, where set, is no part of it: the
# programs run from the prefix).
cmake_path(ABSOLUTE_PATH quorvex_bindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE QUORVEX_PROGRAMS)
string(REGEX REPLACE "(.)/+$" "\\1" QUORVEX_PROGRAMS "${QUORVEX_PROGRAMS}")
# The script holds the folder between single quotes.
if(QUORVEX_PROGRAMS MATCHES "'")
  message(FATAL_ERROR "The programs' folder ${QUORVEX_PROGRAMS} holds a single quote, which the board-event script cannot hold")
endif()
configure_file("${quorvex_script}" "${quorvex_output}" @ONLY)
