# Warnings every target of ours builds with; no warning is tolerated.
add_library(stowpad_warnings INTERFACE)
target_compile_options(stowpad_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
