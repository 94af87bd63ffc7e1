# The host's reference page (every public class and member, under the
# comments of the headers and their operation lists) and the layout of the
# public classes and functions, both generated from the public headers at
# every build:
# build/reference/reference.md, installed as share/doc/vynusb3/reference.md,
# and build/reference/layout.txt, which the layout check compares with the
# record (api/abi/layout.txt, scripts/check-abi-layout.sh).
#
# The generator runs on the build machine. A cross build (CMAKE_CROSSCOMPILING,
# an ARM board's library built on x86, say) cannot run the generator it
# compiles for the target unless CMake is given an emulator for it
# (CMAKE_CROSSCOMPILING_EMULATOR, qemu-user for instance, which the custom
# command below then goes through): without one the page and the layout are
# left out of that build, which changes nothing in the library.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "Cross build without CMAKE_CROSSCOMPILING_EMULATOR: the reference page "
    "and the layout checks are left out (a native build makes them)")
  set(VYN_REFERENCE_PAGE "")
  set(VYN_CLASS_LAYOUT "")
  return()
endif()

file(GLOB vyn_reference_tool_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/reference/*.cpp)
add_executable(vynusb3-reference ${vyn_reference_tool_sources})

file(GLOB_RECURSE vyn_public_header_files CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/api/include/VynUSB3/*.h ${PROJECT_SOURCE_DIR}/api/include/VynUSB3/*.inc)
set(VYN_REFERENCE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/reference)
set(VYN_REFERENCE_PAGE ${VYN_REFERENCE_DIRECTORY}/reference.md)
set(VYN_CLASS_LAYOUT ${VYN_REFERENCE_DIRECTORY}/layout.txt)
# Ninja makes an output's folder itself; Make does not.
add_custom_command(OUTPUT ${VYN_REFERENCE_PAGE} ${VYN_CLASS_LAYOUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VYN_REFERENCE_DIRECTORY}
  COMMAND vynusb3-reference --cxx ${CMAKE_CXX_COMPILER} --include ${PROJECT_SOURCE_DIR}/api/include
          --version ${PROJECT_VERSION} --reference ${VYN_REFERENCE_PAGE} --layout ${VYN_CLASS_LAYOUT}
  DEPENDS vynusb3-reference ${vyn_public_header_files}
  COMMENT "Generating the reference of the public interface"
  VERBATIM)
add_custom_target(vynusb3_reference ALL DEPENDS ${VYN_REFERENCE_PAGE} ${VYN_CLASS_LAYOUT})
# Whatever builds the library has the page to install with it.
add_dependencies(vynusb3 vynusb3_reference)

install(FILES ${VYN_REFERENCE_PAGE} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vynusb3 COMPONENT Development)
