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

# reef_test_binary(TARGET MODULE LABELS <labels> SOURCES <files...> [DEPS <targets...>])
# A GoogleTest binary linked with reef_<MODULE>, its cases discovered by CTest
# and labelled, its own sources with line tables only.
function(reef_test_binary target module)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE reef_${module} ${T_DEPS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    REEF_SOURCE_DIR="${PROJECT_SOURCE_DIR}" REEF_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Line tables are all a failing test's backtrace needs; full debug
  # information made the test sources a third slower to compile.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60)
  reef_label_discovered_tests(${target} "${T_LABELS}")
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
    reef_test_binary(${name}_tests ${name} LABELS "${name};${M_TEST_LABELS}" SOURCES ${test_src}
                     DEPS ${M_TEST_DEPS})
  endif()
  if(REEF_TESTS AND jni_test_src)
    reef_test_binary(${name}_jni_tests ${name} LABELS "${name};jni"
                     SOURCES ${jni_test_src} ${PROJECT_SOURCE_DIR}/android/jni_test_hooks.cpp DEPS ${M_TEST_DEPS})
  endif()
endfunction()
