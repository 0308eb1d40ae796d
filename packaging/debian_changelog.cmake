# Turns NEWS.md into a Debian changelog, compressed as Debian wants it
# (gzip -9n, so that the package is reproducible).
# usage: cmake -DNEWS=NEWS.md -DOUTPUT=changelog.gz -DPACKAGE=name -DMAINTAINER="Name <address>" -P debian_changelog.cmake
#
# NEWS.md has a section "## VERSION (YYYY-MM-DD HH:MM UTC)" per version,
# newest first, each a list of items that begin "- " and go on in lines
# indented by two.

file(STRINGS "${NEWS}" lines)
set(text "")
set(trailer "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([0-9-]+ [0-9:]+) UTC\\)$")
    string(APPEND text "${trailer}")
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} UTC"
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND text "${PACKAGE} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
  elseif(trailer AND line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(trailer AND line MATCHES "^  (.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(APPEND text "${trailer}")
string(REGEX REPLACE "\n\n$" "\n" text "${text}")
get_filename_component(plain "${OUTPUT}" NAME_WLE)
get_filename_component(directory "${OUTPUT}" DIRECTORY)
file(WRITE "${directory}/${plain}" "${text}")
execute_process(COMMAND gzip -9nf "${directory}/${plain}" COMMAND_ERROR_IS_FATAL ANY)
