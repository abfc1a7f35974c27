# A Windows program in the Microsoft format, made with LLVM's tools: C compiled by clang for the
# MSVC target (the Microsoft ABI and object format) and linked by lld-link, which takes the
# Microsoft linker's options and libraries, against MSVC import libraries. No Microsoft C runtime
# is at hand here, so the program uses none: it has an entry point of its own (`start`) and calls
# KERNEL32 through an import library made, as Bravik.lib is, from a module-definition file.
#
#   bravik_add_msvc_program(NAME SOURCE file.c INCLUDE_DIRECTORY dir SYSTEM_DEF kernel32.def
#                           IMPORT_LIBRARIES lib... [DEPENDS target...])
#
# builds ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/NAME.exe through the target NAME and sets NAME_PROGRAM
# to its path. IMPORT_LIBRARIES may hold generator expressions.
find_program(BRAVIK_CLANG NAMES clang clang-14 REQUIRED)
find_program(BRAVIK_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(BRAVIK_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

function(bravik_add_msvc_program name)
  cmake_parse_arguments(ARG "" "SOURCE;INCLUDE_DIRECTORY;SYSTEM_DEF" "IMPORT_LIBRARIES;DEPENDS" ${ARGN})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.msvc)
  set(object ${work}/${name}.obj)
  set(system_library ${work}/kernel32.lib)
  set(program ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.exe)
  set(warnings -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
  if(BRAVIK_WARNINGS_AS_ERRORS)
    list(APPEND warnings -Werror)
  endif()
  file(MAKE_DIRECTORY ${work})

  add_custom_command(OUTPUT ${system_library}
    COMMAND ${BRAVIK_LLVM_DLLTOOL} -m i386:x86-64 -d ${ARG_SYSTEM_DEF} -l ${system_library}
    DEPENDS ${ARG_SYSTEM_DEF} VERBATIM)
  add_custom_command(OUTPUT ${object}
    COMMAND ${BRAVIK_CLANG} --target=x86_64-pc-windows-msvc -ffreestanding -std=c11 ${warnings}
            -I${ARG_INCLUDE_DIRECTORY} -c ${ARG_SOURCE} -o ${object}
    DEPENDS ${ARG_SOURCE} ${ARG_INCLUDE_DIRECTORY}/Bravik.h VERBATIM)
  add_custom_command(OUTPUT ${program}
    COMMAND ${BRAVIK_LLD_LINK} /nologo /subsystem:console /entry:start /nodefaultlib
            /out:${program} ${object} ${ARG_IMPORT_LIBRARIES} ${system_library}
    DEPENDS ${object} ${system_library} ${ARG_IMPORT_LIBRARIES} VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${program})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set(${name}_PROGRAM ${program} PARENT_SCOPE)
endfunction()
