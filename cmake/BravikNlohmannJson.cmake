# nlohmann-json (Debian's nlohmann-json3-dev, header-only) as the interface target
# bravik_nlohmann_json. The headers are reached through a link in the build folder, as Asio's
# are, so that a cross compiler sees this one folder and not the host's C headers beside it.
find_path(BRAVIK_NLOHMANN_JSON_HEADERS nlohmann/json.hpp REQUIRED PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH)
set(BRAVIK_NLOHMANN_JSON_INCLUDE ${CMAKE_BINARY_DIR}/nlohmann-json-include)
file(MAKE_DIRECTORY ${BRAVIK_NLOHMANN_JSON_INCLUDE})
if(NOT EXISTS ${BRAVIK_NLOHMANN_JSON_INCLUDE}/nlohmann)
  file(CREATE_LINK ${BRAVIK_NLOHMANN_JSON_HEADERS}/nlohmann ${BRAVIK_NLOHMANN_JSON_INCLUDE}/nlohmann SYMBOLIC)
endif()
add_library(bravik_nlohmann_json INTERFACE)
target_include_directories(bravik_nlohmann_json SYSTEM INTERFACE ${BRAVIK_NLOHMANN_JSON_INCLUDE})
