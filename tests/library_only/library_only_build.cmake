# Configures and builds the board library alone, with every optional part off, Python disabled
# and /usr/include hidden from the find commands (where Asio, CLI11, nlohmann-json, yaml-cpp and
# prometheus-cpp live): the library needs nothing but a compiler and CMake.
#   cmake -DSOURCE=... -DBINARY=... -DCXX=... -DC=... -P library_only_build.cmake
file(REMOVE_RECURSE ${BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G "Unix Makefiles"
          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C}
          -DBRAVIK_BUILD_TESTS=OFF -DBRAVIK_BUILD_TOOLS=OFF -DBRAVIK_BUILD_BENCHMARKS=OFF
          -DBRAVIK_BUILD_MODULE=OFF -DBRAVIK_FUZZ=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
          -DCMAKE_DISABLE_FIND_PACKAGE_prometheus-cpp=ON -DCMAKE_DISABLE_FIND_PACKAGE_yaml-cpp=ON
          -DCMAKE_IGNORE_PATH=/usr/include
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "a library-only configure failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target Bravik RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the library-only build failed")
endif()
