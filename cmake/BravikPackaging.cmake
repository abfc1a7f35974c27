# CPack: a zip for Windows; a tarball and Debian packages for Linux. `cpack` in a build folder (or
# scripts/package for both presets) writes them. The archives hold every component in one tree;
# the Debian packages split them as Debian does: libbravik1, libbravik-dev, bravik-tools,
# python3-bravik, bravik-doc.

# Who answers for the packages: the Maintainer of the Debian packages, the Upstream-Contact of
# their copyright files and the signature of their changelogs. The default is the project's
# placeholder in the reserved domain .invalid, which reaches nobody by mistake; a release sets
# its list's address with -DBRAVIK_PACKAGE_CONTACT="NAME <ADDRESS>".
set(BRAVIK_PACKAGE_CONTACT "The Bravik developers <developers@bravik.invalid>"
    CACHE STRING "Name and e-mail address of the packages' maintainer")
# The years of the copyright notice.
set(BRAVIK_COPYRIGHT_YEARS 2026)

set(CPACK_PACKAGE_NAME Bravik)
set(CPACK_PACKAGE_VENDOR "The Bravik developers")
set(CPACK_PACKAGE_CONTACT "${BRAVIK_PACKAGE_CONTACT}")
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BRAVIK_PACKAGE_CONTACT}")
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
  "Copyright: ${BRAVIK_COPYRIGHT_YEARS} The Bravik developers\n"
  "License: MIT\n"
  "${BRAVIK_LICENSE_TEXT}\n")
# The date of the packages' changelog entries (RFC 5322); SOURCE_DATE_EPOCH fixes it.
string(TIMESTAMP CPACK_BRAVIK_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/BravikDebianDocFiles.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/BravikDebianLdconfigTrigger.cmake)
# The Debian packages take their whole description from their component (below): its first line
# is the package's summary. CPack would put the project's summary before it in every package.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/BravikCPackOptions.cmake)
# bravik-tools: the exporter's config in /etc/bravik, a conffile that an upgrade leaves as the lab
# edited it.
if(TARGET bravik_exporter)
  list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/BravikDebianConffiles.cmake)
  set(BRAVIK_TOOLS_CONFFILES ${PROJECT_BINARY_DIR}/generated/tools-control/conffiles)
  file(WRITE ${BRAVIK_TOOLS_CONFFILES} "/etc/bravik/exporter.yml\n")
  # With the maintainer scripts of its systemd unit: restarted on upgrade, stopped on removal.
  set(BRAVIK_EXPORTER_SCRIPTS ${PROJECT_SOURCE_DIR}/tools/exporter/packaging/debian)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${BRAVIK_TOOLS_CONFFILES} ${BRAVIK_EXPORTER_SCRIPTS}/postinst
      ${BRAVIK_EXPORTER_SCRIPTS}/prerm ${BRAVIK_EXPORTER_SCRIPTS}/postrm)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)

# Each description: a summary line, then what the package holds, in lines of at most 80 characters.
cpack_add_component(Runtime DISPLAY_NAME "Bravik library"
  DESCRIPTION "client library for the Ethernet-attached Bravik test board
libBravik.so.1, the shared library through which programs talk to the test
board over TCP: 29 plain C functions for register reads and writes, supply
and measurement readings, settings, EEPROM bytes, I2C transfers and the
board's own IPv4 settings; and libBravikModule.so.1, which decodes a
pluggable module's memory (SFF-8472, SFF-8636, CMIS) into JSON.")
if(WIN32)
  set(BRAVIK_DEVELOPMENT_FILES "the headers Bravik.h and BravikModule.h, the import libraries
Bravik.lib and BravikModule.lib (Microsoft) and Bravik.dll.a and
BravikModule.dll.a (MinGW), the module-definition files Bravik.def and
BravikModule.def, and the CMake package.")
else()
  set(BRAVIK_DEVELOPMENT_FILES "the headers Bravik.h and BravikModule.h, the links libBravik.so and
libBravikModule.so, the CMake package (find_package(Bravik) gives
Bravik::Bravik and Bravik::Module, the module decoder) and the pkg-config
files bravik.pc and bravik-module.pc.")
endif()
cpack_add_component(Development DISPLAY_NAME "Development files" DEPENDS Runtime
  DESCRIPTION "development files of the Bravik test board's client library
For building C and C++ programs against the Bravik library:
${BRAVIK_DEVELOPMENT_FILES}")
cpack_add_component(Tools DISPLAY_NAME "Tools" DEPENDS Runtime
  DESCRIPTION "command-line tool, simulated board and exporter for the Bravik test board
bravik reads and sets a board by hand: readings, registers, EEPROM, I2C,
network settings, the module in the board, and a monitor that logs CSV.
bravik-board simulates a board and its module over TCP, with fault options,
for tests and demonstrations without hardware. bravik_exporter serves a rack
of boards to Prometheus (a systemd unit and /etc/bravik/exporter.yml).
All with their manual pages.")
cpack_add_component(Python DISPLAY_NAME "Python package" DEPENDS Runtime
  DESCRIPTION "Python 3 binding of the Bravik test board's client library
The package bravik: a Board class over the library through ctypes, with
readings as floats, I2C data as bytes, network settings as text and failures
as exceptions, and python3 -m bravik plot, which charts a monitor's CSV log.")
cpack_add_component(Documentation DISPLAY_NAME "Documentation"
  DESCRIPTION "documentation and examples of the Bravik test board's client library
The README, changelog and licence, the manuals of bravik and bravik-board, the
guides for C#, LabVIEW, the module decoder, monitoring and Wireshark, the
Wireshark dissector, the C# binding, and example programs in C, C++ and Python
(one reading the module) with a CMake project that builds them against the
installed library.")
