# Warnings every target of ours builds with; no warning is tolerated.
add_library(stowpad_warnings INTERFACE)
target_compile_options(stowpad_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
# g++ 12 reports -Wrestrict inside std::string's own code when optimising string
# concatenations (a known false positive of that release); it says nothing about ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(stowpad_warnings INTERFACE -Wno-restrict)
endif()
