# AddressSanitizer + UBSan, switched on for the whole build by STOWPAD_SANITIZE.
add_library(stowpad_sanitizers INTERFACE)
if(STOWPAD_FUZZ)
  # Coverage for libFuzzer in everything of ours; only the fuzz targets link its main.
  target_compile_options(stowpad_sanitizers INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(stowpad_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(STOWPAD_SANITIZE)
  target_compile_options(stowpad_sanitizers INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(stowpad_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

# Everything of ours links this: warnings plus, when asked for, the sanitizers.
add_library(stowpad_options INTERFACE)
target_link_libraries(stowpad_options INTERFACE stowpad_warnings stowpad_sanitizers)
