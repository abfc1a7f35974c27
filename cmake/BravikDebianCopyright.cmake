# Run by cpack before it builds the packages (CPACK_PRE_BUILD_SCRIPTS): gives each Debian package
# its /usr/share/doc/PACKAGE/copyright, as Debian asks of every package. The archives carry
# LICENSE in their documentation folder instead.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB BRAVIK_STAGED_COMPONENTS LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(staged IN LISTS BRAVIK_STAGED_COMPONENTS)
  if(NOT IS_DIRECTORY ${staged})
    continue()
  endif()
  get_filename_component(component ${staged} NAME)
  string(TOUPPER ${component} component)
  set(package ${CPACK_DEBIAN_${component}_PACKAGE_NAME})
  if(package)
    file(COPY ${CPACK_BRAVIK_DEBIAN_COPYRIGHT} DESTINATION ${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
