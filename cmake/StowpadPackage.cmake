# The Debian package: `cpack -G DEB` in a configured build folder makes
# stowpad_VERSION_ARCH.deb from the install rules (scripts/package does it all).
# Runtime dependencies come from dpkg-shlibdeps; the programs are stripped.
set(CPACK_PACKAGE_NAME "stowpad")
set(CPACK_PACKAGE_VENDOR "The Stowpad developers")
set(CPACK_PACKAGE_CONTACT "The Stowpad developers <stowpad@localhost>"
    CACHE STRING "Maintainer named in the package")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "local library of saved materials: command-line tools, MCP server, widget")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own library folder holds the widget plug-in, whose dependencies
# shlibdeps reads too.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The long description; CPack adds the summary as its first line and indents it
# the way a Debian control file wants.
set(CPACK_PACKAGE_DESCRIPTION "Stowpad keeps a local library of materials (screenshots, images, notes, links,
recordings and other files) in one folder: a library.json of records plus the
stored files.

stowpad lists, searches and fetches materials as JSON and is an MCP server
(stowpad mcp) for AI assistants; stowpadctl writes libraries from a shell;
stowpad-widget-host renders the desktop widget plug-in. The package also holds
the core's static libraries and headers with a CMake package and a pkg-config
file, man pages, and bash and zsh completions.

License: MIT.")

include(CPack)
