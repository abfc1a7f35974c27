# Installation: the header, the library, a CMake package (find_package(Bravik) gives Bravik::Bravik
# and Bravik::Module, the module decoder),
# a pkg-config file on Linux, on Windows a module-definition file, an import library for the
# Microsoft linker and a version resource, and the tools when they are part of the build.
#
# Components: Runtime (the shared library), Development (header, import library, .def, CMake and
# pkg-config files), Tools (bravik, bravik-board), Python (the ctypes package), Documentation.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BRAVIK_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})
set(BRAVIK_GENERATED ${PROJECT_BINARY_DIR}/generated)
set(BRAVIK_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Bravik)

# ---------------------------------------------------------------------------------------------
# One version: project(VERSION), from which the top level makes the interface revision. The
# configuration stops when the version of the Python package disagrees.
# ---------------------------------------------------------------------------------------------
set(BRAVIK_PYTHON_VERSION_FILE ${PROJECT_SOURCE_DIR}/bindings/python/src/bravik/_version.py)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BRAVIK_PYTHON_VERSION_FILE})

if(EXISTS ${BRAVIK_PYTHON_VERSION_FILE})
  file(STRINGS ${BRAVIK_PYTHON_VERSION_FILE} BRAVIK_PYTHON_VERSION_LINE REGEX "^__version__")
  if(NOT BRAVIK_PYTHON_VERSION_LINE MATCHES "\"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "The Python package says ${BRAVIK_PYTHON_VERSION_LINE} in "
                        "${BRAVIK_PYTHON_VERSION_FILE}; the project is ${PROJECT_VERSION}")
  endif()
endif()

# ---------------------------------------------------------------------------------------------
# Windows: the version resource of Bravik.dll (its .def and .lib: bravik_add_import_files).
# ---------------------------------------------------------------------------------------------
if(WIN32)
  enable_language(RC)
  configure_file(${PROJECT_SOURCE_DIR}/src/Bravik.rc.in ${BRAVIK_GENERATED}/Bravik.rc @ONLY)
  target_sources(Bravik PRIVATE ${BRAVIK_GENERATED}/Bravik.rc)
endif()

# ---------------------------------------------------------------------------------------------
# The library and its header.
# ---------------------------------------------------------------------------------------------
install(TARGETS Bravik EXPORT BravikTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/Bravik.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
if(WIN32)
  install(FILES $<TARGET_PROPERTY:Bravik,BRAVIK_DEF_FILE> $<TARGET_PROPERTY:Bravik,BRAVIK_MSVC_IMPORT_LIBRARY>
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
endif()

# ---------------------------------------------------------------------------------------------
# The module decoder and its header, in the same components and the same package
# (Bravik::Module), with its own module-definition file and import library on Windows.
# ---------------------------------------------------------------------------------------------
if(TARGET BravikModule)
  set_target_properties(BravikModule PROPERTIES EXPORT_NAME Module)
  # It reads through the board library: it finds libBravik.so.1 beside it in any prefix, also for a
  # program that links the decoder alone.
  if(NOT WIN32)
    set_target_properties(BravikModule PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  install(TARGETS BravikModule EXPORT BravikTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/module/include/BravikModule.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
  if(WIN32)
    install(FILES $<TARGET_PROPERTY:BravikModule,BRAVIK_DEF_FILE>
                  $<TARGET_PROPERTY:BravikModule,BRAVIK_MSVC_IMPORT_LIBRARY>
            DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  endif()
endif()

# ---------------------------------------------------------------------------------------------
# The CMake package, relocatable: find_package(Bravik 1.0) gives Bravik::Bravik (and
# Bravik::Module, the module decoder, when the build has it).
# ---------------------------------------------------------------------------------------------
install(EXPORT BravikTargets NAMESPACE Bravik:: DESTINATION ${BRAVIK_CMAKE_PACKAGE_DIR}
        COMPONENT Development)
configure_package_config_file(${BRAVIK_TEMPLATES}/BravikConfig.cmake.in
  ${BRAVIK_GENERATED}/BravikConfig.cmake
  INSTALL_DESTINATION ${BRAVIK_CMAKE_PACKAGE_DIR})
# Within a major version the functions and their behaviour stay: 1.x satisfies a request for 1.0.
write_basic_package_version_file(${BRAVIK_GENERATED}/BravikConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${BRAVIK_GENERATED}/BravikConfig.cmake ${BRAVIK_GENERATED}/BravikConfigVersion.cmake
        DESTINATION ${BRAVIK_CMAKE_PACKAGE_DIR} COMPONENT Development)

# ---------------------------------------------------------------------------------------------
# pkg-config on Linux, relocatable through ${pcfiledir}: bravik, and bravik-module for the decoder.
# ---------------------------------------------------------------------------------------------
if(NOT WIN32)
  set(BRAVIK_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH BRAVIK_PKGCONFIG_TO_PREFIX /prefix/${BRAVIK_PKGCONFIG_DIR} /prefix)
  string(REGEX REPLACE "/$" "" BRAVIK_PKGCONFIG_TO_PREFIX "${BRAVIK_PKGCONFIG_TO_PREFIX}")
  configure_file(${BRAVIK_TEMPLATES}/bravik.pc.in ${BRAVIK_GENERATED}/bravik.pc @ONLY)
  install(FILES ${BRAVIK_GENERATED}/bravik.pc DESTINATION ${BRAVIK_PKGCONFIG_DIR} COMPONENT Development)
  # The module library, which reads the module through the board library and decodes it:
  # pkg-config bravik-module, which requires bravik.
  if(TARGET BravikModule)
    configure_file(${BRAVIK_TEMPLATES}/bravik-module.pc.in ${BRAVIK_GENERATED}/bravik-module.pc @ONLY)
    install(FILES ${BRAVIK_GENERATED}/bravik-module.pc DESTINATION ${BRAVIK_PKGCONFIG_DIR} COMPONENT Development)
  endif()
endif()

# ---------------------------------------------------------------------------------------------
# The tools, when their targets are part of the build. On Linux they find libBravik.so in the
# library folder of the same installation.
# ---------------------------------------------------------------------------------------------
file(RELATIVE_PATH BRAVIK_BIN_TO_LIB /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
foreach(tool bravik bravik-board)
  if(TARGET ${tool})
    if(NOT WIN32)
      set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${BRAVIK_BIN_TO_LIB}")
    endif()
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
  endif()
endforeach()

# ---------------------------------------------------------------------------------------------
# The Python package. On Linux in the folder that Debian's python3 searches below /usr; in the
# Windows archive as a folder python/bravik with a copy of Bravik.dll, which it loads from there.
# ---------------------------------------------------------------------------------------------
set(BRAVIK_PYTHON_SOURCE ${PROJECT_SOURCE_DIR}/bindings/python/src/bravik)
if(EXISTS ${BRAVIK_PYTHON_SOURCE})
  if(WIN32)
    set(BRAVIK_PYTHON_DESTINATION python/bravik)
    # A second rule for the DLL, so that it is stripped like the first; the import library
    # goes where the first rule puts it.
    install(TARGETS Bravik
      RUNTIME DESTINATION ${BRAVIK_PYTHON_DESTINATION} COMPONENT Python
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
    # The module decoder beside it, which Board.module() loads from there.
    if(TARGET BravikModule)
      install(TARGETS BravikModule
        RUNTIME DESTINATION ${BRAVIK_PYTHON_DESTINATION} COMPONENT Python
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
    endif()
  else()
    set(BRAVIK_PYTHON_DESTINATION ${CMAKE_INSTALL_LIBDIR}/python3/dist-packages/bravik)
  endif()
  install(DIRECTORY ${BRAVIK_PYTHON_SOURCE}/ DESTINATION ${BRAVIK_PYTHON_DESTINATION} COMPONENT Python
          FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
  # The wheel needs Python, which a build of the library alone does without.
  if(NOT Python3_Interpreter_FOUND)
    find_package(Python3 3.11 QUIET COMPONENTS Interpreter)
  endif()
  if(Python3_Interpreter_FOUND)
    include(BravikWheel)
  endif()
endif()

# ---------------------------------------------------------------------------------------------
# The C# binding: one source file, in csharp/ of the Windows archive, with the documentation on
# Linux.
# ---------------------------------------------------------------------------------------------
set(BRAVIK_CSHARP_SOURCE ${PROJECT_SOURCE_DIR}/bindings/csharp/Bravik.cs)
if(EXISTS ${BRAVIK_CSHARP_SOURCE})
  if(WIN32)
    install(FILES ${BRAVIK_CSHARP_SOURCE} DESTINATION csharp COMPONENT Development)
  else()
    install(FILES ${BRAVIK_CSHARP_SOURCE} DESTINATION ${CMAKE_INSTALL_DOCDIR}/csharp COMPONENT Documentation)
  endif()
endif()

# ---------------------------------------------------------------------------------------------
# Documentation: the README, the licence, the guides, the Wireshark dissector and the example
# sources.
# ---------------------------------------------------------------------------------------------
if(WIN32)
  set(BRAVIK_TOP_DOC_DIR .)
  set(BRAVIK_DOC_DIR doc)
else()
  set(BRAVIK_TOP_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
  set(BRAVIK_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()
# The README of a package names what the package holds: one for each system.
if(WIN32)
  set(BRAVIK_PACKAGE_README ${PROJECT_SOURCE_DIR}/docs/package/README-windows.md)
else()
  set(BRAVIK_PACKAGE_README ${PROJECT_SOURCE_DIR}/docs/package/README-linux.md)
endif()
install(FILES ${BRAVIK_PACKAGE_README} DESTINATION ${BRAVIK_TOP_DOC_DIR} RENAME README.md COMPONENT Documentation)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${BRAVIK_TOP_DOC_DIR} COMPONENT Documentation)
# The tools' manuals.
install(FILES ${PROJECT_SOURCE_DIR}/tools/cli/README.md DESTINATION ${BRAVIK_DOC_DIR} RENAME bravik.md
        COMPONENT Documentation)
install(FILES ${PROJECT_SOURCE_DIR}/tools/board/README.md DESTINATION ${BRAVIK_DOC_DIR} RENAME bravik-board.md
        COMPONENT Documentation)
foreach(guide csharp.md labview.md modules.md monitoring.md sweep.md sweep-results.schema.json wireshark.md)
  if(EXISTS ${PROJECT_SOURCE_DIR}/docs/${guide})
    install(FILES ${PROJECT_SOURCE_DIR}/docs/${guide} DESTINATION ${BRAVIK_DOC_DIR} COMPONENT Documentation)
  endif()
endforeach()
# The Wireshark dissector, beside the guide that tells where to put it.
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/wireshark/bravik.lua)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/wireshark/bravik.lua DESTINATION ${BRAVIK_DOC_DIR}/wireshark
          COMPONENT Documentation)
endif()
# The examples with a CMake project and a README of their own, which build them against the
# installed library.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${BRAVIK_DOC_DIR}/examples
        COMPONENT Documentation
        FILES_MATCHING PATTERN "status.*" PATTERN "poll_boards.*" PATTERN "module.c" PATTERN "sweep.py"
        PATTERN "installed" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/examples/installed/CMakeLists.txt ${PROJECT_SOURCE_DIR}/examples/installed/README.md
        DESTINATION ${BRAVIK_DOC_DIR}/examples COMPONENT Documentation)
