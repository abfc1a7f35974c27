# Run by cpack before it builds the packages (CPACK_PRE_BUILD_SCRIPTS): gives each Debian package
# the two files Debian asks of every package in /usr/share/doc/PACKAGE: copyright, and
# changelog.Debian.gz for this package's version. The archives carry LICENSE and CHANGELOG.md in
# their documentation folder instead.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(BRAVIK_GZIP gzip REQUIRED)
file(GLOB BRAVIK_STAGED_COMPONENTS LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(staged IN LISTS BRAVIK_STAGED_COMPONENTS)
  if(NOT IS_DIRECTORY ${staged})
    continue()
  endif()
  get_filename_component(component ${staged} NAME)
  string(TOUPPER ${component} component)
  set(package ${CPACK_DEBIAN_${component}_PACKAGE_NAME})
  if(NOT package)
    continue()
  endif()
  set(doc_dir ${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package})
  file(COPY ${CPACK_BRAVIK_DEBIAN_COPYRIGHT} DESTINATION ${doc_dir}
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # One entry: this version, pointing at the project's own changelog.
  set(version ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  set(changelog ${doc_dir}/changelog.Debian)
  file(WRITE ${changelog}
    "${package} (${version}) unstable; urgency=medium\n\n"
    "  * Release ${CPACK_PACKAGE_VERSION}: see CHANGELOG.md in /usr/share/doc/bravik-doc/.\n\n"
    " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${CPACK_BRAVIK_PACKAGE_DATE}\n")
  file(CHMOD ${changelog} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  # Replaced by changelog.Debian.gz; -n: no name or time stamp in the gzip header, so that the
  # same input gives the same file.
  execute_process(COMMAND ${BRAVIK_GZIP} -9 -n -f ${changelog} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
