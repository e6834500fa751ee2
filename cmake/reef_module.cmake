# reef_module(NAME DEPS <targets...> [EXCLUDE <files...>] [TEST_DEPS <targets...>])
#
# One folder is one module: every .cpp in it except *_test.cpp, *_bench.cpp and
# *_fuzz.cpp goes into the static library reef_<NAME>; every *_test.cpp goes into
# the test binary <NAME>_tests, whose cases CTest discovers. New files need no
# edit here, so parallel work on one folder does not fight over this list.
# Tests that run a Java VM (*_jni_test.cpp) get a binary of their own,
# <NAME>_jni_tests, labelled "jni", with leak checking off (the VM's memory
# lives until exit; android/jni_test_hooks.cpp says why). They run under
# AddressSanitizer; they stay out of "concurrency", as ThreadSanitizer does not
# see the VM's own synchronisation.
# Labels for every test that gtest_discover_tests finds in `target`. Passed
# through its PROPERTIES, a list of labels is flattened on the way and only
# the first survives, so a small CTest script labels the discovered list.
function(reef_label_discovered_tests target labels)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${file}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  # The ThreadSanitizer pass builds only these (target concurrency_tests).
  if("concurrency" IN_LIST labels)
    set_property(GLOBAL APPEND PROPERTY REEF_CONCURRENCY_TARGETS ${target})
  endif()
endfunction()

function(reef_module name)
  cmake_parse_arguments(M "" "" "DEPS;EXCLUDE;TEST_DEPS;TEST_LABELS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_src)
  set(test_src)
  set(jni_test_src)
  foreach(f ${all})
    get_filename_component(base ${f} NAME)
    list(FIND M_EXCLUDE ${base} excluded)
    if(NOT excluded EQUAL -1)
      continue()
    endif()
    if(base MATCHES "_jni_test\\.cpp$")
      list(APPEND jni_test_src ${f})
    elseif(base MATCHES "_test\\.cpp$")
      list(APPEND test_src ${f})
    elseif(base MATCHES "_(bench|fuzz)\\.cpp$")
      # built by bench/ and fuzz/
    else()
      list(APPEND lib_src ${f})
    endif()
  endforeach()
  if(lib_src)
    add_library(reef_${name} STATIC ${lib_src})
  else()
    add_library(reef_${name} INTERFACE)
  endif()
  if(lib_src)
    target_include_directories(reef_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(reef_${name} PUBLIC ${M_DEPS})
  else()
    target_include_directories(reef_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(reef_${name} INTERFACE ${M_DEPS})
  endif()
  if(REEF_TESTS AND test_src)
    add_executable(${name}_tests ${test_src})
    target_link_libraries(${name}_tests PRIVATE reef_${name} ${M_TEST_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      REEF_SOURCE_DIR="${PROJECT_SOURCE_DIR}" REEF_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}_tests
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60)
    reef_label_discovered_tests(${name}_tests "${name};${M_TEST_LABELS}")
  endif()
  if(REEF_TESTS AND jni_test_src)
    add_executable(${name}_jni_tests ${jni_test_src} ${PROJECT_SOURCE_DIR}/android/jni_test_hooks.cpp)
    target_link_libraries(${name}_jni_tests PRIVATE reef_${name} ${M_TEST_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_jni_tests PRIVATE
      REEF_SOURCE_DIR="${PROJECT_SOURCE_DIR}" REEF_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${name}_jni_tests
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60)
    reef_label_discovered_tests(${name}_jni_tests "${name};jni")
  endif()
endfunction()
