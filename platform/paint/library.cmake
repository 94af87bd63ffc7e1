# The X11 live window is built where libX11 is found (CI always has it);
# without it the window reports that it is not available.
find_package(X11 QUIET)
if(X11_FOUND)
  target_link_libraries(vynusb3_objects PUBLIC X11::X11)
  target_compile_definitions(vynusb3_objects PRIVATE VYN_HAVE_X11=1)
endif()
# Xlib's headers define macros such as None and Success that clash with the
# library's own names: its sources never share a unity batch.
file(GLOB x11_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/X11*.cpp)
set_source_files_properties(${x11_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The AVX2 row converters of unscaled painting are built only where the
# compiler targets x86-64 (and not with VYN_PORTABLE_KERNELS_ONLY); they are
# called only on processors that report AVX2. Compiled alone, never in a
# unity batch, so that no code shared with other sources is built for AVX2.
set(vyn_paint_avx2_source ${CMAKE_CURRENT_LIST_DIR}/RowKernelsAvx2.cpp)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT VYN_PORTABLE_KERNELS_ONLY)
  set_source_files_properties(${vyn_paint_avx2_source} PROPERTIES COMPILE_OPTIONS "-mavx2")
else()
  set_source_files_properties(${vyn_paint_avx2_source} PROPERTIES HEADER_FILE_ONLY ON)
endif()
set_source_files_properties(${vyn_paint_avx2_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
