# A platform wheel of the Python package that carries this build's library, stripped:
# wheels/bravik-VERSION-py3-none-PLATFORM.whl in the build folder, made with every build. The
# Windows archive holds it in python/; scripts/package puts both platforms' wheels beside the
# packages.
set(BRAVIK_WHEEL_SCRIPT ${PROJECT_SOURCE_DIR}/bindings/python/make_wheel.py)
if(WIN32)
  set(BRAVIK_WHEEL_PLATFORM win_amd64)
  set(BRAVIK_WHEEL_LIBRARY Bravik.dll)
  set(BRAVIK_WHEEL_MODULE_LIBRARY BravikModule.dll)
else()
  set(BRAVIK_WHEEL_PLATFORM linux_${CMAKE_SYSTEM_PROCESSOR})
  set(BRAVIK_WHEEL_LIBRARY libBravik.so)
  set(BRAVIK_WHEEL_MODULE_LIBRARY libBravikModule.so)
endif()
set(BRAVIK_WHEEL_DIR ${PROJECT_BINARY_DIR}/wheels)
set(BRAVIK_WHEEL ${BRAVIK_WHEEL_DIR}/bravik-${PROJECT_VERSION}-py3-none-${BRAVIK_WHEEL_PLATFORM}.whl)
set(BRAVIK_WHEEL_STAGE ${PROJECT_BINARY_DIR}/wheel-library/${BRAVIK_WHEEL_LIBRARY})
# The module decoder, which Board.module() loads from beside the board library, when built.
set(BRAVIK_WHEEL_MODULE_COMMANDS)
set(BRAVIK_WHEEL_MODULE_ARGUMENTS)
if(TARGET BravikModule)
  set(BRAVIK_WHEEL_MODULE_STAGE ${PROJECT_BINARY_DIR}/wheel-library/${BRAVIK_WHEEL_MODULE_LIBRARY})
  set(BRAVIK_WHEEL_MODULE_COMMANDS
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:BravikModule> ${BRAVIK_WHEEL_MODULE_STAGE}
      COMMAND ${CMAKE_STRIP} ${BRAVIK_WHEEL_MODULE_STAGE})
  set(BRAVIK_WHEEL_MODULE_ARGUMENTS --module-library ${BRAVIK_WHEEL_MODULE_STAGE})
endif()
file(GLOB BRAVIK_WHEEL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bindings/python/src/bravik/*.py)
add_custom_command(OUTPUT ${BRAVIK_WHEEL}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Bravik> ${BRAVIK_WHEEL_STAGE}
  COMMAND ${CMAKE_STRIP} ${BRAVIK_WHEEL_STAGE}
  ${BRAVIK_WHEEL_MODULE_COMMANDS}
  COMMAND ${Python3_EXECUTABLE} ${BRAVIK_WHEEL_SCRIPT} --library ${BRAVIK_WHEEL_STAGE}
          ${BRAVIK_WHEEL_MODULE_ARGUMENTS} --platform ${BRAVIK_WHEEL_PLATFORM} --output ${BRAVIK_WHEEL_DIR}
  DEPENDS Bravik $<TARGET_NAME_IF_EXISTS:BravikModule> ${BRAVIK_WHEEL_SCRIPT} ${BRAVIK_WHEEL_SOURCES}
          ${PROJECT_SOURCE_DIR}/bindings/python/pyproject.toml ${PROJECT_SOURCE_DIR}/bindings/python/README.md
  COMMENT "Python wheel bravik-${PROJECT_VERSION}-py3-none-${BRAVIK_WHEEL_PLATFORM}.whl"
  VERBATIM)
add_custom_target(bravik_wheel ALL DEPENDS ${BRAVIK_WHEEL})
if(WIN32)
  install(FILES ${BRAVIK_WHEEL} DESTINATION python COMPONENT Python)
endif()
