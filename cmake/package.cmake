# The Debian package (CPack): `cmake --build BUILD --target package` in a Release tree
# configured with CMAKE_INSTALL_PREFIX=/usr, or scripts/package.sh, which does that and
# checks the result. Everything `cmake --install` puts in place goes in; the
# dependencies are found from the shared libraries the programs link.

# The version is the program's own, the one its version box and --version show.
file(STRINGS ${PROJECT_SOURCE_DIR}/${OPTIGRAD_VERSION_HEADER} version_line
     REGEX "ProgramVersion = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+" OPTIGRAD_PROGRAM_VERSION "${version_line}")
if(NOT OPTIGRAD_PROGRAM_VERSION)
  message(FATAL_ERROR "no ProgramVersion in ${OPTIGRAD_VERSION_HEADER}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME optigrad)
set(CPACK_PACKAGE_VERSION ${OPTIGRAD_PROGRAM_VERSION})
# The maintainer's name and address come from the Debian builder's own variables
# (DEBFULLNAME, DEBEMAIL) or OPTIGRAD_PACKAGE_MAINTAINER; without them the package
# names no one's real address (.invalid is a reserved top-level domain).
set(default_maintainer "optigrad developers <optigrad@optigrad.invalid>")
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(default_maintainer "$ENV{DEBEMAIL}")
  endif()
endif()
set(OPTIGRAD_PACKAGE_MAINTAINER "${default_maintainer}" CACHE STRING "The package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${OPTIGRAD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gradient search for the optimum of a quadratic function")
set(CPACK_PACKAGE_DESCRIPTION
"optigrad finds the maximum or minimum of a quadratic function of two or four
variables by the fixed-step gradient method and shows every pass of the
search as a table, on a 16-colour screen of its own with windows, menus,
a text viewer, a file selector and help, all in Russian.

The package also holds gradtable, which runs one search from the command
line and prints the table (as text, CSV or JSON) or draws the search as a
PNG picture, and optigrad-send, which sends a message to another user's
running program.")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Directories of the package are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The Debian documentation files: the licence and a changelog (named as a native
# package's, since the program and its package are made in one place), compressed as Debian
# wants them (no time stamp, so the package is reproducible).
set(debian_doc ${PROJECT_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${debian_doc})
string(TIMESTAMP build_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${debian_doc}/changelog
"optigrad (${OPTIGRAD_PROGRAM_VERSION}) unstable; urgency=medium

  * Package of optigrad ${OPTIGRAD_PROGRAM_VERSION}, made by CPack.

 -- ${CPACK_PACKAGE_CONTACT}  ${build_date}
")
add_custom_command(OUTPUT ${debian_doc}/changelog.gz
  COMMAND gzip -9nf -k ${debian_doc}/changelog
  DEPENDS ${debian_doc}/changelog VERBATIM)
add_custom_target(debian_doc ALL DEPENDS ${debian_doc}/changelog.gz)
install(FILES ${debian_doc}/changelog.gz ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
  DESTINATION share/doc/optigrad)

include(CPack)
