# The Debian packages: `cpack -G DEB` in a configured build folder makes one
# package per install component (scripts/package does it all):
#   stowpad         stowpad, stowpadctl, their man pages and completions (no GTK, no libvips)
#   stowpad-widget  the widget plug-in and its host, the box, the thumbnailer, desktop entries
#   libstowpad-dev  the core's headers and static libraries, its CMake package and .pc file
# Runtime dependencies come from dpkg-shlibdeps; the programs are stripped.
set(CPACK_PACKAGE_NAME "stowpad")
set(CPACK_PACKAGE_VENDOR "The Stowpad developers")
set(CPACK_PACKAGE_CONTACT "${STOWPAD_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "local library of saved materials: command-line tools, MCP server, widget")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL stowpad widget dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${STOWPAD_DEBIAN_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STOWPAD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own library folder holds the plug-ins, whose dependencies
# shlibdeps reads too; they are no shared libraries for others.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(_stowpad_same_version "${PROJECT_VERSION}-${STOWPAD_DEBIAN_RELEASE}")

# Each package's long description; CPack indents it the way a control file wants.
set(_stowpad_about "Stowpad keeps a local library of materials (screenshots, images, notes, links,
recordings and other files) in one folder: a library.json of records plus the
stored files.")

set(CPACK_DEBIAN_STOWPAD_PACKAGE_NAME "stowpad")
set(CPACK_DEBIAN_STOWPAD_PACKAGE_SECTION "utils")
# stowpadctl loads libcrypto when it first hashes (backups), so the shared-library
# scan does not see it; it is named here, and the scan adds the rest.
set(CPACK_DEBIAN_STOWPAD_PACKAGE_DEPENDS "libssl3")
set(CPACK_DEBIAN_STOWPAD_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_STOWPAD_PACKAGE_SUGGESTS "stowpad-widget")
set(CPACK_DEBIAN_STOWPAD_DESCRIPTION "local library of saved materials: command-line tools and MCP server
${_stowpad_about}
.
stowpad lists, searches and fetches materials as JSON and is an MCP server
(stowpad mcp) for AI assistants; stowpadctl writes libraries from a shell.
This package holds both, their man pages and bash and zsh completions.
.
License: MIT.")

set(CPACK_DEBIAN_WIDGET_PACKAGE_NAME "stowpad-widget")
set(CPACK_DEBIAN_WIDGET_PACKAGE_SECTION "x11")
set(CPACK_DEBIAN_WIDGET_PACKAGE_DEPENDS "stowpad (= ${_stowpad_same_version})")
set(CPACK_DEBIAN_WIDGET_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_WIDGET_DESCRIPTION "local library of saved materials: desktop widget and box
${_stowpad_about}
.
This package puts the library on the desktop: the widget plug-in and its host
(stowpad-widget-host), which shows the box that stowpadctl publishes, the box
application (stowpad-box), the picture thumbnailer of stowpadctl snapshot, and
their menu entries.
.
License: MIT.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME "libstowpad-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel")
# The static libraries need the headers and libraries of the core's dependencies.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libicu-dev, libssl-dev, libfmt-dev, liburiparser-dev, libhowardhinnant-date-dev, pkg-config | pkgconf")
set(CPACK_DEBIAN_DEV_DESCRIPTION "local library of saved materials: core library for developers
${_stowpad_about}
.
This package holds the core (capture model, library store, widget snapshot
model, motion and geometry models) as C++20 static libraries with their
headers, a CMake package (find_package(Stowpad)) and a pkg-config file.
.
License: MIT.")

include(CPack)
