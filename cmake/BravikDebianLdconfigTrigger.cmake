# Run by cpack after it built the packages (CPACK_POST_BUILD_SCRIPTS). CPack writes a postinst and
# a postrm that call ldconfig into every Debian package with a library in /usr/lib, and has no
# switch to leave them out; Debian updates the linker's cache through the ldconfig trigger
# instead. This rebuilds the runtime package with a triggers file in place of the two scripts.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(BRAVIK_DPKG_DEB dpkg-deb REQUIRED)
foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(file_name ${package_file} NAME)
  if(NOT file_name MATCHES "^${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}_.*\\.deb$")
    continue()
  endif()
  set(tree ${package_file}.tree)
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  execute_process(COMMAND ${BRAVIK_DPKG_DEB} --raw-extract ${package_file} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
  file(CHMOD ${tree}/DEBIAN/triggers PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND ${BRAVIK_DPKG_DEB} --root-owner-group --build ${tree} ${package_file}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
