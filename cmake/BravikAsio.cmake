# Standalone Asio (Debian's libasio-dev) as the interface target bravik_asio.
include(BravikHeaderOnly)
bravik_header_only_target(bravik_asio asio.hpp asio asio.hpp)
target_compile_definitions(bravik_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(bravik_asio INTERFACE Threads::Threads)
if(WIN32)
  target_link_libraries(bravik_asio INTERFACE ws2_32 mswsock)
endif()
