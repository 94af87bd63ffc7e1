# The vector kernel sets (SSE2 and AVX2) are built only where the compiler
# targets x86-64; the portable set is built everywhere. The dispatcher calls
# the AVX2 set only on processors that report AVX2.
option(VYN_PORTABLE_KERNELS_ONLY "Build the portable pixel-conversion kernels alone, without the vector sets" OFF)
set(vyn_x86_kernel_sources
  ${CMAKE_CURRENT_LIST_DIR}/convert/KernelsBaseline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/convert/KernelsAvx2.cpp)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT VYN_PORTABLE_KERNELS_ONLY)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/convert/KernelsAvx2.cpp
    PROPERTIES COMPILE_OPTIONS "-mavx2")
else()
  set_source_files_properties(${vyn_x86_kernel_sources} PROPERTIES HEADER_FILE_ONLY ON)
endif()
if(VYN_PORTABLE_KERNELS_ONLY)
  target_compile_definitions(vynusb3_objects PRIVATE VYN_PORTABLE_KERNELS_ONLY=1)
endif()
# Each kernel set defines the namespace it builds into: keep them out of
# unity builds, one translation unit each.
set_source_files_properties(${vyn_x86_kernel_sources} ${CMAKE_CURRENT_LIST_DIR}/convert/KernelsPortable.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
