# The Debian package, made by `cpack` in a build tree (the `package` preset:
# `cmake --workflow --preset package`). It holds what `cmake --install` puts
# under /usr, with the manual pages compressed and the copyright file and the
# changelog added (cmake/HeatlogPackageFiles.cmake, run by cpack on the staged
# tree); dpkg-shlibdeps, from dpkg-dev, works out the dependencies from the
# programs themselves.

# Debian wants a contact address in every package; an official build names
# its own with -DHEATLOG_PACKAGE_MAINTAINER.
set(HEATLOG_PACKAGE_MAINTAINER "heatlog maintainers <heatlog@example.org>" CACHE STRING
    "The Maintainer of the Debian package, as \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_VERBATIM_VARIABLES ON)  # the description has quotes
set(CPACK_PACKAGE_NAME heatlog)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "log the machine temperature and show its history")
# CPack indents every line and turns an empty one into Debian's " ."; lines
# stay under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[heatlog keeps a history of how hot this machine runs. Its recorder,
heatlog-record, takes one reading from the kernel's thermal sensors (the
hottest thermal zone or hardware-monitor input) and appends it to a
plain-text log in your home directory. The systemd user timer that comes
with it runs the recorder once a minute, once you turn it on with
"systemctl --user enable --now heatlog-record.timer".

heatlog shows such a log in a small X11 window: a line graph of the last
120 readings that zooms and pans, a table of the same readings, and buttons
to take a reading, show example data and run a self-test. It also prints
the log on the terminal as a bar graph, and comes with twelve colour
themes.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HEATLOG_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${PROJECT_BINARY_DIR}/data/changelog @ONLY)
set(CPACK_HEATLOG_STRIP "${CMAKE_STRIP}")
set(CPACK_HEATLOG_COPYRIGHT ${PROJECT_SOURCE_DIR}/data/copyright)
set(CPACK_HEATLOG_CHANGELOG ${PROJECT_BINARY_DIR}/data/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/HeatlogPackageFiles.cmake)

include(CPack)
