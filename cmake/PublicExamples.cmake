# VYN_PUBLIC_EXAMPLES: the folders of examples/ listed in
# examples/public-examples.txt, the examples that use only the public
# interface (api/include and the shared library, as target VynUSB3::vynusb3).
# Read by the library's build and by the installed-package consumer alike.
set(vyn_public_examples_list ${CMAKE_CURRENT_LIST_DIR}/../examples/public-examples.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vyn_public_examples_list})
file(STRINGS ${vyn_public_examples_list} vyn_public_example_lines)
set(VYN_PUBLIC_EXAMPLES "")
foreach(line IN LISTS vyn_public_example_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/../examples/${line}/CMakeLists.txt)
    message(FATAL_ERROR "examples/public-examples.txt lists ${line}, which has no CMakeLists.txt")
  endif()
  list(APPEND VYN_PUBLIC_EXAMPLES ${line})
endforeach()
