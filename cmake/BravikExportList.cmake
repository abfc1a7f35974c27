# bravik_export_only(TARGET LIST_FILE): on Linux, only the functions named in LIST_FILE (one a
# line, '#' lines are comments) leave the shared library TARGET, through a linker version script;
# inline objects of the C++ standard library (and of header-only libraries) would otherwise be
# exported as unique symbols. Sets BRAVIK_EXPORT_NAMES in the caller to the names.
function(bravik_export_only target list_file)
  file(STRINGS ${list_file} names REGEX "^[A-Za-z_]")
  set(BRAVIK_EXPORT_NAMES ${names} PARENT_SCOPE)
  if(WIN32)
    return()
  endif()
  list(JOIN names ";\n    " script_names)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n    ${script_names};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
