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
  set(target ${name}_concurrency_tests)
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE reef_${name} ${T_DEPS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    REEF_SOURCE_DIR="${PROJECT_SOURCE_DIR}" REEF_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60)
  reef_label_discovered_tests(${target} "${name};concurrency")
endfunction()
