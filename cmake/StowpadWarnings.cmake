# Warnings every target of ours builds with, under gcc and clang; no warning is tolerated.
add_library(stowpad_warnings INTERFACE)
target_compile_options(stowpad_warnings INTERFACE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
  # Shadowing among locals: gcc and clang spell the same check differently.
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  $<$<CXX_COMPILER_ID:Clang>:-Wshadow-uncaptured-local>)
# g++ 12 reports -Wrestrict inside std::string's own code when optimising string
# concatenations (a known false positive of that release); it says nothing about ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(stowpad_warnings INTERFACE -Wno-restrict)
endif()
