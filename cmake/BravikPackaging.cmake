# CPack: a zip for Windows; a tarball and Debian packages for Linux. `cpack` in a build folder (or
# scripts/package for both presets) writes them. The archives hold every component in one tree;
# the Debian packages split them as Debian does: libbravik1, libbravik-dev, bravik-tools,
# python3-bravik.
set(CPACK_PACKAGE_NAME Bravik)
set(CPACK_PACKAGE_VENDOR "The Bravik developers")
set(CPACK_PACKAGE_CONTACT "The Bravik developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)  # the packages carry no debugging information
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_THREADS 0)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
# Bravik-1.0.0-win64.zip unpacks into Bravik-1.0.0-win64/.
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# Debian packages, installed below /usr.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Bravik developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools link libBravik.so.1 of the Runtime package: dpkg-shlibdeps finds it in the build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

set(BRAVIK_SONAME_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libbravik${BRAVIK_SONAME_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libbravik-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME bravik-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-bravik)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS python3)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_NAME bravik-doc)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOCUMENTATION_PACKAGE_ARCHITECTURE all)

# Every Debian package gets a copyright file, machine-readable, with the licence of LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE BRAVIK_LICENSE_TEXT)
string(REGEX REPLACE "\n$" "" BRAVIK_LICENSE_TEXT "${BRAVIK_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" BRAVIK_LICENSE_TEXT "${BRAVIK_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " BRAVIK_LICENSE_TEXT " ${BRAVIK_LICENSE_TEXT}")
set(CPACK_BRAVIK_DEBIAN_COPYRIGHT ${PROJECT_BINARY_DIR}/generated/copyright)
file(WRITE ${CPACK_BRAVIK_DEBIAN_COPYRIGHT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Bravik\n"
  "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n\n"
  "Files: *\n"
  "Copyright: The Bravik developers\n"
  "License: MIT\n"
  "${BRAVIK_LICENSE_TEXT}\n")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/BravikDebianCopyright.cmake)
# bravik-tools: the exporter's config in /etc/bravik, a conffile that an upgrade leaves as the lab
# edited it.
if(TARGET bravik_exporter)
  list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/BravikDebianConffiles.cmake)
  set(BRAVIK_TOOLS_CONFFILES ${PROJECT_BINARY_DIR}/generated/tools-control/conffiles)
  file(WRITE ${BRAVIK_TOOLS_CONFFILES} "/etc/bravik/exporter.yml\n")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${BRAVIK_TOOLS_CONFFILES})
endif()

include(CPack)

cpack_add_component(Runtime DISPLAY_NAME "Bravik library"
  DESCRIPTION "The shared library for programs that use the test board")
if(WIN32)
  set(BRAVIK_DEVELOPMENT_FILES "Header, import libraries (Microsoft and MinGW), module-definition file and CMake package")
else()
  set(BRAVIK_DEVELOPMENT_FILES "Header, CMake package and pkg-config file")
endif()
cpack_add_component(Development DISPLAY_NAME "Development files" DEPENDS Runtime
  DESCRIPTION "${BRAVIK_DEVELOPMENT_FILES}")
cpack_add_component(Tools DISPLAY_NAME "Tools" DEPENDS Runtime
  DESCRIPTION "bravik, the command-line tool, and bravik-board, the simulated board")
cpack_add_component(Python DISPLAY_NAME "Python package" DEPENDS Runtime
  DESCRIPTION "The Python package bravik, on ctypes")
cpack_add_component(Documentation DISPLAY_NAME "Documentation"
  DESCRIPTION "README, licence, guides for C#, LabVIEW and Wireshark, the Wireshark dissector, example programs")
