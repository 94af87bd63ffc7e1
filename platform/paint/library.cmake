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
