# Standalone Asio (Debian's libasio-dev) as the interface target bravik_asio. The headers are
# reached through links in the build folder: adding all of /usr/include would put the host's C
# headers in front of a cross compiler's.
find_path(BRAVIK_ASIO_HEADERS asio.hpp REQUIRED PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
set(BRAVIK_ASIO_INCLUDE ${CMAKE_BINARY_DIR}/asio-include)
file(MAKE_DIRECTORY ${BRAVIK_ASIO_INCLUDE})
foreach(entry asio asio.hpp)
  if(NOT EXISTS ${BRAVIK_ASIO_INCLUDE}/${entry})
    file(CREATE_LINK ${BRAVIK_ASIO_HEADERS}/${entry} ${BRAVIK_ASIO_INCLUDE}/${entry} SYMBOLIC)
  endif()
endforeach()
add_library(bravik_asio INTERFACE)
target_include_directories(bravik_asio SYSTEM INTERFACE ${BRAVIK_ASIO_INCLUDE})
target_compile_definitions(bravik_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(bravik_asio INTERFACE Threads::Threads)
if(WIN32)
  target_link_libraries(bravik_asio INTERFACE ws2_32 mswsock)
endif()
