# A Debian package of the install rules: `cpack -G DEB` in a build folder. Its dependencies are
# found by dpkg-shlibdeps (dpkg-dev) from the libraries the binary links.
set(CPACK_PACKAGE_NAME nerid)
set(CPACK_PACKAGE_VENDOR "The Nerid authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "survey a folder's entries as a scatter plot")
# Lines of at most 80 characters, as Debian's control file wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Nerid shows the entries of one folder as a scatter plot: every file or folder\n"
    "is a dot, across by its creation date, its modification date or its size, and\n"
    "down by its place in name order. Dots near the pointer are pushed apart so\n"
    "that crowded names become readable. Entries can be selected, searched, opened\n"
    "in their default applications and dragged out; from the command line it\n"
    "writes a folder's entries as CSV or its plot as a PNG.")
# A stand-in address until the project has one of its own; set it for a package to publish.
set(NERID_PACKAGE_MAINTAINER "The Nerid authors <nerid@example.org>"
    CACHE STRING "Maintainer of the Debian package: Name <address>")
set(CPACK_PACKAGE_CONTACT "${NERID_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its Wayland platform plugin at run time: no library dependency finds it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
