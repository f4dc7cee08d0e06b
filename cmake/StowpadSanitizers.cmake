# AddressSanitizer + UBSan, switched on for the whole build by STOWPAD_SANITIZE, or
# ThreadSanitizer by STOWPAD_SANITIZE_THREAD (the two runtimes exclude each other).
add_library(stowpad_sanitizers INTERFACE)
if(STOWPAD_FUZZ)
  # Coverage for libFuzzer in everything of ours; only the fuzz targets link its main.
  target_compile_options(stowpad_sanitizers INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(stowpad_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(STOWPAD_SANITIZE)
  target_compile_options(stowpad_sanitizers INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(stowpad_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(STOWPAD_SANITIZE_THREAD)
  target_compile_options(stowpad_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(stowpad_sanitizers INTERFACE -fsanitize=thread)
endif()

# Everything of ours links this: warnings plus, when asked for, the sanitizers.
add_library(stowpad_options INTERFACE)
target_link_libraries(stowpad_options INTERFACE stowpad_warnings stowpad_sanitizers)
