# What `cmake --install` puts in the prefix: the shared library (named with
# its version, with the SONAME link), the public headers, the udev rules, a
# CMake package (find_package(VynUSB3) -> VynUSB3::vynusb3) and vynusb3.pc;
# cmake/Reference.cmake adds the reference page.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# udev reads rules from <prefix>/lib/udev/rules.d (/usr/lib/udev/rules.d for
# a /usr install), whatever the architecture's library folder is.
set(VYN_INSTALL_UDEVRULESDIR "lib/udev/rules.d" CACHE STRING
  "Where the udev rules are installed (relative to the prefix, or absolute)")
set(VYN_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/VynUSB3")

target_include_directories(vynusb3 INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
# The public headers are C++20: a host that sets no standard of its own gets it.
target_compile_features(vynusb3 INTERFACE cxx_std_20)
install(TARGETS vynusb3 EXPORT VynUSB3Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
# The operation lists' README.md goes with them: the headers refer to it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/api/include/VynUSB3
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development
  FILES_MATCHING PATTERN "*.h" PATTERN "*.inc" PATTERN "README.md")
install(FILES ${PROJECT_SOURCE_DIR}/platform/usb/udev/70-vynusb3.rules
  DESTINATION ${VYN_INSTALL_UDEVRULESDIR})

install(EXPORT VynUSB3Targets NAMESPACE VynUSB3:: DESTINATION ${VYN_INSTALL_CMAKEDIR}
  COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VynUSB3Config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VynUSB3Config.cmake INSTALL_DESTINATION ${VYN_INSTALL_CMAKEDIR})
# The SONAME changes with the major version only, and so does compatibility.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VynUSB3ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VynUSB3Config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VynUSB3ConfigVersion.cmake
  DESTINATION ${VYN_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config: only the shared library is installed, and it carries its own
# dependencies, so a host needs no other module; the flags name the
# language level the headers need.
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VYN_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VYN_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# The prefix is known only at install time (cmake --install --prefix): the
# file is completed then, and installed right after.
set(VYN_PC_PREFIX "@VYN_PC_PREFIX@")
set(vyn_pc_template ${CMAKE_CURRENT_BINARY_DIR}/vynusb3.pc.template)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vynusb3.pc.in ${vyn_pc_template} @ONLY)
install(CODE "
  file(READ \"${vyn_pc_template}\" pc)
  string(REPLACE \"@VYN_PC_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
  file(WRITE \"${CMAKE_CURRENT_BINARY_DIR}/vynusb3.pc\" \"\${pc}\")
" COMPONENT Development)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vynusb3.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
