# bravik_export_only(TARGET LIST_FILE): on Linux, only the functions named in LIST_FILE (one a
# line, '#' lines are comments) leave the shared library TARGET, through a linker version script;
# inline objects of the C++ standard library (and of header-only libraries) would otherwise be
# exported as unique symbols. Records the names as TARGET's property BRAVIK_EXPORT_NAMES.
function(bravik_export_only target list_file)
  file(STRINGS ${list_file} names REGEX "^[A-Za-z_]")
  set_target_properties(${target} PROPERTIES BRAVIK_EXPORT_NAMES "${names}")
  if(WIN32)
    return()
  endif()
  list(JOIN names ";\n    " script_names)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n    ${script_names};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# bravik_add_import_files(TARGET DEF_TEMPLATE): on Windows, what a user of the DLL TARGET links
# with besides the TARGET.dll.a that MinGW's linker writes: the module-definition file
# generated/TARGET.def, DEF_TEMPLATE with @BRAVIK_DEF_EXPORTS@ the names given to
# bravik_export_only, for making an import library with another toolchain (lib.exe /def:); and
# TARGET.lib for the Microsoft linker (and lld-link), made from it by llvm-dlltool in the format
# that lib /def: writes. Building TARGET makes both; its properties BRAVIK_DEF_FILE and
# BRAVIK_MSVC_IMPORT_LIBRARY name them.
function(bravik_add_import_files target def_template)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(names ${target} BRAVIK_EXPORT_NAMES)
  list(JOIN names "\n    " BRAVIK_DEF_EXPORTS)
  set(def_file ${PROJECT_BINARY_DIR}/generated/${target}.def)
  configure_file(${def_template} ${def_file} @ONLY)
  find_program(BRAVIK_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  set(import_library ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${target}.lib)
  add_custom_command(OUTPUT ${import_library}
    COMMAND ${BRAVIK_LLVM_DLLTOOL} -m i386:x86-64 -d ${def_file} -l ${import_library}
    DEPENDS ${def_file} VERBATIM)
  add_custom_target(${target}_msvc_import_library DEPENDS ${import_library})
  add_dependencies(${target} ${target}_msvc_import_library)
  set_target_properties(${target} PROPERTIES BRAVIK_DEF_FILE ${def_file} BRAVIK_MSVC_IMPORT_LIBRARY ${import_library})
endfunction()
