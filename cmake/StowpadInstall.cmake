# What `cmake --install` puts in place: the programs (from their own folders), the
# core's static libraries and public headers, a CMake package (Stowpad::Core,
# Stowpad::Snapshot, Stowpad::Platform and Stowpad::GeometryValues, which Core
# needs), a pkg-config file, the man pages, the shell completions and the licence.
# Everything installed is relocatable: it names no folder of the source or build tree.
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

install(TARGETS ${_stowpad_exported} EXPORT StowpadTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The public headers of the installed libraries and the widget plug-in's C
# interface; the agent has no installed library, so its header stays behind.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/stowpad DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  PATTERN "agent" EXCLUDE)

install(EXPORT StowpadTargets NAMESPACE Stowpad:: DESTINATION ${STOWPAD_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/StowpadConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/StowpadConfig.cmake
  INSTALL_DESTINATION ${STOWPAD_CMAKE_PACKAGE_DIR})
# 0.x releases: only the same minor version is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/StowpadConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/StowpadConfig.cmake ${PROJECT_BINARY_DIR}/package/StowpadConfigVersion.cmake
  DESTINATION ${STOWPAD_CMAKE_PACKAGE_DIR})

# pkg-config finds the prefix from the file's own place, so an installed tree can move.
file(RELATIVE_PATH STOWPAD_PC_PREFIX_FROM_PCFILEDIR "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" STOWPAD_PC_PREFIX_FROM_PCFILEDIR "${STOWPAD_PC_PREFIX_FROM_PCFILEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/stowpad.pc.in ${PROJECT_BINARY_DIR}/package/stowpad.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/stowpad.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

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
install(FILES ${_stowpad_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/completions/stowpad.bash DESTINATION ${STOWPAD_BASH_COMPLETION_DIR} RENAME stowpad)
install(FILES ${PROJECT_SOURCE_DIR}/completions/stowpadctl.bash DESTINATION ${STOWPAD_BASH_COMPLETION_DIR}
  RENAME stowpadctl)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_stowpad ${PROJECT_SOURCE_DIR}/completions/_stowpadctl
  DESTINATION ${STOWPAD_ZSH_COMPLETION_DIR})

# The licence, also as a Debian machine-readable copyright file.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE STOWPAD_LICENSE_TEXT)
string(REGEX REPLACE "\n\n" "\n.\n" STOWPAD_LICENSE_PARAGRAPHS "${STOWPAD_LICENSE_TEXT}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" STOWPAD_LICENSE_PARAGRAPHS " ${STOWPAD_LICENSE_PARAGRAPHS}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${PROJECT_BINARY_DIR}/package/copyright @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/package/copyright
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/stowpad)
