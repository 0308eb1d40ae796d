# Makes the manual page and installs it, when the program is installed
# (cmake --install, cpack): its date is the day of SOURCE_DATE_EPOCH where that
# is set then, else the day of installing, so that a package made with one
# SOURCE_DATE_EPOCH is the same whenever it is configured and built.
# Included by the install script with MOCKSEQS_MAN_TEMPLATE (doc/mockseqs.1.in),
# PROJECT_VERSION, MOCKSEQS_MAN_WORK (a directory of the build tree),
# MOCKSEQS_MAN_GZIP (empty without gzip) and MOCKSEQS_MAN_DESTINATION (the
# man1 directory, under the prefix where it is relative). It runs in the
# install script's scope, so that the page is in the install manifest.

string(TIMESTAMP MOCKSEQS_MAN_DATE "%Y-%m-%d" UTC)
set(MOCKSEQS_MAN_PAGE "${MOCKSEQS_MAN_WORK}/mockseqs.1")
configure_file("${MOCKSEQS_MAN_TEMPLATE}" "${MOCKSEQS_MAN_PAGE}" @ONLY)
if(MOCKSEQS_MAN_GZIP)
  execute_process(COMMAND "${MOCKSEQS_MAN_GZIP}" -9nc "${MOCKSEQS_MAN_PAGE}" OUTPUT_FILE "${MOCKSEQS_MAN_PAGE}.gz"
                  COMMAND_ERROR_IS_FATAL ANY)
  set(MOCKSEQS_MAN_PAGE "${MOCKSEQS_MAN_PAGE}.gz")
endif()
if(NOT IS_ABSOLUTE "${MOCKSEQS_MAN_DESTINATION}")
  set(MOCKSEQS_MAN_DESTINATION "${CMAKE_INSTALL_PREFIX}/${MOCKSEQS_MAN_DESTINATION}")
endif()
file(INSTALL DESTINATION "${MOCKSEQS_MAN_DESTINATION}" TYPE FILE FILES "${MOCKSEQS_MAN_PAGE}")
