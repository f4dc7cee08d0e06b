# What `cmake --install` puts in place: the programs (from their own folders), the
# core's static libraries and public headers, a CMake package (Stowpad::Core,
# Stowpad::Snapshot, Stowpad::Platform and Stowpad::GeometryValues, which Core
# needs), a pkg-config file, the man pages, the shell completions and the licence.
# Nothing installed names a folder of the source or build tree; the CMake package
# is relocatable, the pkg-config file names the prefix it was installed to.
# Each rule belongs to one component, one Debian package each (StowpadPackage):
# stowpad (the command-line tools), widget (the widget, its host, the box and the
# thumbnailer: everything that links GTK or libvips) and dev (the core to build on).
include(CMakePackageConfigHelpers)

set(STOWPAD_CMAKE_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Stowpad")
set(STOWPAD_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
    CACHE STRING "Where bash completions are installed (below the prefix)")
set(STOWPAD_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/site-functions"
    CACHE STRING "Where zsh completions are installed (below the prefix)")

# --- The core as a library others build against ---
set(_stowpad_exported StowpadPlatform StowpadGeometryValues StowpadSnapshot StowpadCore)
set_target_properties(StowpadPlatform PROPERTIES EXPORT_NAME Platform OUTPUT_NAME stowpad-platform)
set_target_properties(StowpadGeometryValues PROPERTIES EXPORT_NAME GeometryValues OUTPUT_NAME stowpad-geometry)
set_target_properties(StowpadSnapshot PROPERTIES EXPORT_NAME Snapshot OUTPUT_NAME stowpad-snapshot)
set_target_properties(StowpadCore PROPERTIES EXPORT_NAME Core OUTPUT_NAME stowpad-core)
if(STOWPAD_SANITIZE)
  # Sanitized libraries need the sanitizer runtime in whatever links them.
  target_link_options(StowpadPlatform INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
  set(STOWPAD_PC_SANITIZER_LIBS " -fsanitize=address,undefined")
elseif(STOWPAD_SANITIZE_THREAD)
  target_link_options(StowpadPlatform INTERFACE $<INSTALL_INTERFACE:-fsanitize=thread>)
  set(STOWPAD_PC_SANITIZER_LIBS " -fsanitize=thread")
else()
  set(STOWPAD_PC_SANITIZER_LIBS "")
endif()
# With link-time optimisation the exported libraries hold machine code beside GCC's
# bytecode (fat objects): the programs are still optimised across the core at their
# link (built without it, stowpad grew from 342 KB to 755 KB and its resident set by
# 1.7 MB at 10k records), while clang and any other linker take the machine code
# (bytecode alone only links with the same GCC, and lintian finds no code in it).
foreach(_stowpad_library IN LISTS _stowpad_exported)
  get_target_property(_stowpad_ipo ${_stowpad_library} INTERPROCEDURAL_OPTIMIZATION)
  if((_stowpad_ipo OR CMAKE_INTERPROCEDURAL_OPTIMIZATION) AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${_stowpad_library} PRIVATE -ffat-lto-objects)
  endif()
endforeach()

install(TARGETS ${_stowpad_exported} EXPORT StowpadTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The public headers of the installed libraries and the widget plug-in's C
# interface; the agent has no installed library, so its header stays behind.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/stowpad DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
  PATTERN "agent" EXCLUDE)

install(EXPORT StowpadTargets NAMESPACE Stowpad:: DESTINATION ${STOWPAD_CMAKE_PACKAGE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/StowpadConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/StowpadConfig.cmake
  INSTALL_DESTINATION ${STOWPAD_CMAKE_PACKAGE_DIR})
# 0.x releases: only the same minor version is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/StowpadConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/StowpadConfig.cmake ${PROJECT_BINARY_DIR}/package/StowpadConfigVersion.cmake
  DESTINATION ${STOWPAD_CMAKE_PACKAGE_DIR} COMPONENT dev)

# The pkg-config file names the prefix it is installed below, known only when
# installing (cmake --install --prefix): a prefix derived from ${pcfiledir} would
# give compilers "-I.../lib/pkgconfig/../../include".
set(STOWPAD_PC_PREFIX "@STOWPAD_PC_PREFIX@")  # kept for the install-time step
configure_file(${PROJECT_SOURCE_DIR}/cmake/stowpad.pc.in ${PROJECT_BINARY_DIR}/package/stowpad.pc.in @ONLY)
install(CODE "
  set(STOWPAD_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/package/stowpad.pc.in\" \"${PROJECT_BINARY_DIR}/package/stowpad.pc\" @ONLY)
" COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/package/stowpad.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# --- Documentation ---
# Man pages are kept as roff source in man/ and installed compressed.
find_program(STOWPAD_GZIP gzip REQUIRED)
set(_stowpad_man_pages)
foreach(page stowpad.1 stowpadctl.1)
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${STOWPAD_GZIP} -9nc ${PROJECT_SOURCE_DIR}/man/${page} > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}
    VERBATIM)
  list(APPEND _stowpad_man_pages ${compressed})
endforeach()
add_custom_target(stowpad_man_pages ALL DEPENDS ${_stowpad_man_pages})
install(FILES ${_stowpad_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT stowpad)

install(FILES ${PROJECT_SOURCE_DIR}/completions/stowpad.bash DESTINATION ${STOWPAD_BASH_COMPLETION_DIR} RENAME stowpad
  COMPONENT stowpad)
install(FILES ${PROJECT_SOURCE_DIR}/completions/stowpadctl.bash DESTINATION ${STOWPAD_BASH_COMPLETION_DIR}
  RENAME stowpadctl COMPONENT stowpad)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_stowpad ${PROJECT_SOURCE_DIR}/completions/_stowpadctl
  DESTINATION ${STOWPAD_ZSH_COMPLETION_DIR} COMPONENT stowpad)

# The licence, also as a Debian machine-readable copyright file, and the package
# changelog, in each package's documentation folder (as Debian wants them).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE STOWPAD_LICENSE_TEXT)
string(REGEX REPLACE "\n\n" "\n.\n" STOWPAD_LICENSE_PARAGRAPHS "${STOWPAD_LICENSE_TEXT}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" STOWPAD_LICENSE_PARAGRAPHS " ${STOWPAD_LICENSE_PARAGRAPHS}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${PROJECT_BINARY_DIR}/package/copyright @ONLY)
set(STOWPAD_MAINTAINER "The Stowpad developers <maintainers@stowpad.org>"
    CACHE STRING "Maintainer named in the packages and their changelog")
set(STOWPAD_DEBIAN_RELEASE 1 CACHE STRING "The Debian revision of the packages (VERSION-REVISION)")
set(_stowpad_changelog ${PROJECT_BINARY_DIR}/package/changelog.Debian.gz)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.Debian.in ${PROJECT_BINARY_DIR}/package/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${_stowpad_changelog}
  COMMAND ${STOWPAD_GZIP} -9nc ${PROJECT_BINARY_DIR}/package/changelog.Debian > ${_stowpad_changelog}
  DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.Debian
  VERBATIM)
add_custom_target(stowpad_changelog ALL DEPENDS ${_stowpad_changelog})
foreach(_stowpad_component_package stowpad:stowpad widget:stowpad-widget dev:libstowpad-dev)
  string(REPLACE ":" ";" _stowpad_pair "${_stowpad_component_package}")
  list(GET _stowpad_pair 0 _stowpad_component)
  list(GET _stowpad_pair 1 _stowpad_package)
  install(FILES ${PROJECT_BINARY_DIR}/package/copyright ${_stowpad_changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_stowpad_package} COMPONENT ${_stowpad_component})
  # What lintian would warn of and the package does on purpose, each with its reason.
  install(FILES ${PROJECT_SOURCE_DIR}/data/lintian/${_stowpad_package}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${_stowpad_component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/stowpad COMPONENT stowpad)
# The documents the README links to, beside it (the pictures stay in the repository).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/stowpad/docs
  COMPONENT stowpad FILES_MATCHING PATTERN "*.md")
# A configuration an MCP client can take as it is, once the library's folder is set.
install(FILES ${PROJECT_SOURCE_DIR}/data/examples/mcp.json
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/stowpad/examples COMPONENT stowpad)
