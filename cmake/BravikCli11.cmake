# CLI11 (Debian's libcli11-dev, header-only) as the interface target bravik_cli11. The headers are
# reached through a link in the build folder, as Asio's are, so that a cross compiler does not
# see the host's C headers.
find_path(BRAVIK_CLI11_HEADERS CLI/CLI.hpp REQUIRED PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
set(BRAVIK_CLI11_INCLUDE ${CMAKE_BINARY_DIR}/cli11-include)
file(MAKE_DIRECTORY ${BRAVIK_CLI11_INCLUDE})
if(NOT EXISTS ${BRAVIK_CLI11_INCLUDE}/CLI)
  file(CREATE_LINK ${BRAVIK_CLI11_HEADERS}/CLI ${BRAVIK_CLI11_INCLUDE}/CLI SYMBOLIC)
endif()
add_library(bravik_cli11 INTERFACE)
target_include_directories(bravik_cli11 SYSTEM INTERFACE ${BRAVIK_CLI11_INCLUDE})
