# reef_thread_tests(NAME SOURCES <files...> [DEPS <targets...>])
#
# Tests that exercise threads, in a binary of their own (<NAME>_concurrency_tests)
# whose cases carry the labels <NAME> and concurrency, so CI can run them under
# ThreadSanitizer. The module passes these files to reef_module's EXCLUDE.
function(reef_thread_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT REEF_TESTS)
    return()
  endif()
  reef_test_binary(${name}_concurrency_tests ${name} LABELS "${name};concurrency"
                   SOURCES ${T_SOURCES} DEPS ${T_DEPS})
endfunction()
