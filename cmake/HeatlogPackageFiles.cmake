# Run by cpack on the staged tree, before the package is made from it: what a
# Debian package has and an install does not. The stripped programs lose the
# compiler's notes (.comment, .note) too, as Debian's own packages do; the
# manual pages and the changelog are compressed with `gzip -9n` (the best
# compression, no name or time stamp, so the same source gives the same
# bytes); the copyright file and the changelog go to /usr/share/doc/heatlog.
set(usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${usr}/bin")
  message(FATAL_ERROR "heatlog: no staged programs in ${usr}/bin")
endif()

# Runs the command after `what`; a failure stops the package.
function(heatlog_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "heatlog: ${what} failed: ${failed}")
  endif()
endfunction()

file(GLOB programs "${usr}/bin/*")
foreach(program IN LISTS programs)
  heatlog_run("stripping ${program}"
              "${CPACK_HEATLOG_STRIP}" --remove-section=.comment --remove-section=.note "${program}")
endforeach()

file(GLOB pages "${usr}/share/man/man1/*.1")
if(NOT pages)
  message(FATAL_ERROR "heatlog: no staged manual pages in ${usr}/share/man/man1")
endif()
foreach(page IN LISTS pages)
  heatlog_run("compressing ${page}" gzip -9nf "${page}")
endforeach()

set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
file(COPY "${CPACK_HEATLOG_COPYRIGHT}" "${CPACK_HEATLOG_CHANGELOG}" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)
heatlog_run("compressing the changelog" gzip -9nf "${doc}/changelog")
