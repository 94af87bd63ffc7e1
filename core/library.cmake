# The library must be unloadable (a host may load and unload it more than once,
# and its set-ups must be undone then): GNU unique symbols would pin it in memory.
# Only g++ makes them; clang has no such symbols and no such flag.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(vynusb3_objects PRIVATE -fno-gnu-unique)
endif()
