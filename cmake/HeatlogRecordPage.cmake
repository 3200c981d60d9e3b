# heatlog-record's manual page names the program where the install puts it
# (the drop-in for the metrics and the crontab line give its full path), so
# like the service it is configured for the prefix given when installing,
# not the configured one. The build tree holds a copy for the configured
# prefix, to read in place.

# Configures data/heatlog-record.1.in from `source_dir` into `out_file` for
# the program at `program` (an absolute path) and the release `version`.
function(heatlog_configure_record_page source_dir program version out_file)
  # roff reads a backslash as an escape and wants a minus sign, not a
  # hyphen, in what is typed: /usr/bin/heatlog\-record.
  string(REPLACE "\\" "\\e" roff "${program}")
  string(REPLACE "-" "\\-" roff "${roff}")
  set(HEATLOG_RECORD_PROGRAM_ROFF "${roff}")
  set(PROJECT_VERSION "${version}")
  configure_file("${source_dir}/data/heatlog-record.1.in" "${out_file}" @ONLY)
endfunction()

# Run when installing (install(CODE)): configures the page for the program in
# `bindir` under CMAKE_INSTALL_PREFIX into a directory of `binary_dir` kept
# for this prefix and DESTDIR (installs side by side do not overwrite each
# other's copy) and installs it into `mandir`/man1. Relative directories are
# below the prefix.
function(heatlog_install_record_page source_dir binary_dir version bindir mandir)
  foreach(dir bindir mandir)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()
  cmake_path(SET program NORMALIZE "${bindir}/heatlog-record")
  string(MD5 tag "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
  set(page "${binary_dir}/data/page-${tag}/heatlog-record.1")
  heatlog_configure_record_page("${source_dir}" "${program}" "${version}" "${page}")
  file(INSTALL DESTINATION "${mandir}/man1" TYPE FILE FILES "${page}")
endfunction()
