# Where the systemd user units go, decided when installing: the prefix given
# to `cmake --install --prefix` is the one that counts, not the configured one.
#
# A user's service manager reads units only from a fixed list of directories
# (`systemd-analyze --user unit-paths` prints it). Of those, a prefix has one:
#
#   /usr, /usr/local            <prefix>/lib/systemd/user
#   ~/.local (the data home)    <prefix>/share/systemd/user, that is
#                               $XDG_DATA_HOME/systemd/user, by default
#                               ~/.local/share/systemd/user
#
# Any other prefix has none; the units then go to <prefix>/lib/systemd/user
# and the install says how to make them known. `override` (the
# HEATLOG_USER_UNIT_DIR cache variable) wins over all of this: an absolute
# directory as it is, a relative one below the prefix.
#
# Sets `out_var` to the directory and `on_path_var` to TRUE when the user
# unit path is known to hold it.
function(heatlog_user_unit_dir prefix override out_var on_path_var)
  cmake_path(SET prefix NORMALIZE "${prefix}")
  string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")

  if(NOT override STREQUAL "")
    if(IS_ABSOLUTE "${override}")
      set(dir "${override}")
    else()
      set(dir "${prefix}/${override}")
    endif()
    cmake_path(SET dir NORMALIZE "${dir}")
    set(${out_var} "${dir}" PARENT_SCOPE)
    set(${on_path_var} TRUE PARENT_SCOPE)  # the installer's own choice
    return()
  endif()

  if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
    set(${out_var} "${prefix}/lib/systemd/user" PARENT_SCOPE)
    set(${on_path_var} TRUE PARENT_SCOPE)
    return()
  endif()

  # The user's data home: systemd reads $XDG_DATA_HOME/systemd/user, and
  # ~/.local/share/systemd/user when XDG_DATA_HOME is unset, as it is for most
  # user managers whatever the shell says; either counts.
  set(data_homes "")
  if(IS_ABSOLUTE "$ENV{XDG_DATA_HOME}")
    list(APPEND data_homes "$ENV{XDG_DATA_HOME}")
  endif()
  if(IS_ABSOLUTE "$ENV{HOME}")
    list(APPEND data_homes "$ENV{HOME}/.local/share")
  endif()
  foreach(data_home IN LISTS data_homes)
    cmake_path(SET data_home NORMALIZE "${data_home}")
    string(REGEX REPLACE "(.)/$" "\\1" data_home "${data_home}")
    if("${prefix}/share" STREQUAL data_home)
      set(${out_var} "${prefix}/share/systemd/user" PARENT_SCOPE)
      set(${on_path_var} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()

  set(${out_var} "${prefix}/lib/systemd/user" PARENT_SCOPE)
  set(${on_path_var} FALSE PARENT_SCOPE)
endfunction()
