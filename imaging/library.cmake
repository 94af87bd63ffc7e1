# The AVX2 kernel set is compiled with AVX2 enabled; the dispatcher calls it
# only on processors that report AVX2.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/convert/KernelsAvx2.cpp
  PROPERTIES COMPILE_OPTIONS "-mavx2")
