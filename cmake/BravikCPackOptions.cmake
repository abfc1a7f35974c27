# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE). The Debian packages take their
# summary from the first line of their component's description: without the project's summary,
# CPack does not put that before each of them.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
