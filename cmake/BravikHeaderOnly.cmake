# bravik_header_only_target(TARGET HEADER ENTRY...): an interface target for a header-only
# Debian package below /usr/include. HEADER (a path below /usr/include) must exist; the ENTRY
# files and folders of /usr/include are reached through links in a folder of the build tree of
# their own, so that adding it to the include path does not put the host's C headers in front of
# a cross compiler's.
function(bravik_header_only_target target header)
  string(MAKE_C_IDENTIFIER ${target} variable)
  string(TOUPPER ${variable} variable)
  find_path(${variable}_HEADERS ${header} REQUIRED PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  set(folder ${CMAKE_BINARY_DIR}/${target}-include)
  file(MAKE_DIRECTORY ${folder})
  foreach(entry ${ARGN})
    if(NOT EXISTS ${folder}/${entry})
      file(CREATE_LINK ${${variable}_HEADERS}/${entry} ${folder}/${entry} SYMBOLIC)
    endif()
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${folder})
endfunction()
