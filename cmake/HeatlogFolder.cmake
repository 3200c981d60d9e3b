# Each source folder gives two static libraries:
#
#   heatlog_<folder>_core  the pure logic: parsing, formatting, layout maths,
#                          rasterising, PNG bytes. It links no X library and is
#                          compiled with every X11 header replaced by one that
#                          stops the build, so an X include that creeps into it
#                          fails at once instead of quietly growing a dependency.
#   heatlog_<folder>       the files that talk to the X server (listed with
#                          X11_SOURCES), on top of the core and libX11.
#
# DEPENDS names the lower folders; their libraries of the same kind are linked.
# heatlog_pure_target() then gives one target that builds every core alone.

# The poisoned copies of the X11 headers, made once per build tree: one file per
# real header, same relative name, holding only an #error.
function(heatlog_make_x11_poison out_var)
  set(poison_root ${PROJECT_BINARY_DIR}/no_x11)
  if(NOT EXISTS ${poison_root}/.done)
    file(GLOB_RECURSE x11_headers RELATIVE ${X11_INCLUDE_DIR} ${X11_INCLUDE_DIR}/X11/*.h)
    foreach(header ${x11_headers})
      file(WRITE ${poison_root}/${header}
           "#error \"X11 header <${header}> included in code that must not know X\"\n")
    endforeach()
    file(WRITE ${poison_root}/.done "")
  endif()
  set(${out_var} ${poison_root} PARENT_SCOPE)
endfunction()

# Marks a target as X-free: its X11 includes resolve to the poisoned headers.
function(heatlog_forbid_x11 target)
  heatlog_make_x11_poison(poison)
  target_include_directories(${target} BEFORE PRIVATE ${poison})
endfunction()

function(heatlog_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;X11_SOURCES" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(x11_sources "")
  foreach(source ${ARG_X11_SOURCES})
    list(APPEND x11_sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  set(core_sources ${all_sources})
  if(x11_sources)
    list(REMOVE_ITEM core_sources ${x11_sources})
  endif()
  list(FILTER core_sources EXCLUDE REGEX ".*_main\\.cpp$|.*/main\\.cpp$")

  set(core_deps Threads::Threads)
  set(x11_deps X11::X11 Threads::Threads)
  foreach(dep ${ARG_DEPENDS})
    list(APPEND core_deps heatlog_${dep}_core)
    list(APPEND x11_deps heatlog_${dep})
  endforeach()

  set(core heatlog_${folder}_core)
  set_property(GLOBAL APPEND PROPERTY HEATLOG_CORE_LIBRARIES ${core})
  if(core_sources)
    add_library(${core} STATIC ${core_sources})
    target_include_directories(${core} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${core} PUBLIC ${core_deps})
    heatlog_forbid_x11(${core})
  else()
    add_library(${core} INTERFACE)
    target_include_directories(${core} INTERFACE ${PROJECT_SOURCE_DIR}
                                                 ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${core} INTERFACE ${core_deps})
  endif()

  set(x11 heatlog_${folder})
  if(x11_sources)
    add_library(${x11} STATIC ${x11_sources})
    target_link_libraries(${x11} PUBLIC ${core} ${x11_deps})
  else()
    add_library(${x11} INTERFACE)
    target_link_libraries(${x11} INTERFACE ${core} ${x11_deps})
  endif()
endfunction()

# A target that builds the X-free core of every folder and nothing else: the
# pure logic compiles with every X11 header poisoned and links no X library.
function(heatlog_pure_target name)
  get_property(cores GLOBAL PROPERTY HEATLOG_CORE_LIBRARIES)
  add_custom_target(${name})
  foreach(core ${cores})
    get_target_property(type ${core} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      add_dependencies(${name} ${core})
    endif()
  endforeach()
endfunction()
