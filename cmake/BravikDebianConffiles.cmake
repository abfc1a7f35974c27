# Run by cpack before it builds the packages (CPACK_PRE_BUILD_SCRIPTS): the Debian packages are
# installed below /usr, but their configuration belongs in /etc, where the package's conffiles
# list names it. Moves PREFIX/etc of each staged Debian package to /etc.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB BRAVIK_STAGED_COMPONENTS LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(staged IN LISTS BRAVIK_STAGED_COMPONENTS)
  if(IS_DIRECTORY ${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/etc)
    file(RENAME ${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/etc ${staged}/etc)
  endif()
endforeach()
