# Adds each named folder that has a CMakeLists.txt.
function(talverin_add_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(talverin_add_all_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# talverin_add_test(NAME SOURCES ... LIBS ... [ENV VAR=value ...])
# A GoogleTest program whose tests CTest lists one by one, run in a fixed
# locale with the test data of tests/data and the build folder known. The text-mode
# pop-up writes to standard error there: a test never waits for a key.
# Backups of the profiles tests write go to the build folder, never to the
# user's state folder; tests that look at backups set a folder of their own.
# Qt's runtime folder is there too, which Qt would otherwise leave in TMPDIR;
# Qt takes only a folder that exists and that only its owner may enter.
if(TALVERIN_TESTS)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-runtime)
  file(CHMOD ${CMAKE_BINARY_DIR}/test-runtime
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()
function(talverin_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TALVERIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TALVERIN_BINARY_DIR="${CMAKE_BINARY_DIR}"
    TALVERIN_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  # gtest_discover_tests splits a PROPERTIES list into names and values, so
  # an ENVIRONMENT of more than one variable never arrives; the tests run
  # under env(1) instead, which takes every variable.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;LC_ALL=C.UTF-8;QT_QPA_PLATFORM=offscreen;TALVERIN_POPUP_STDERR=1;XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-runtime;${T_ENV}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# talverin_add_fuzzer(NAME SOURCES ... LIBS ... [CORPUS dir])
# A libFuzzer target, also run for a few seconds as a CTest test of the
# fuzzing build.
function(talverin_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(seconds $ENV{TALVERIN_FUZZ_SECONDS})
  if(NOT seconds)
    set(seconds 5)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${work})
  set(args -max_total_time=${seconds} -rss_limit_mb=2048 ${work})
  if(F_CORPUS)
    list(APPEND args ${F_CORPUS})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${args})
  set_tests_properties(${name} PROPERTIES LABELS fuzz ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()

# talverin_add_benchmark(NAME SOURCES ... LIBS ...)
function(talverin_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE TALVERIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TALVERIN_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
endfunction()

# The fuzzing build has no unit tests but runs each fuzzer briefly through
# CTest, which needs testing enabled at the top of the build.
if(TALVERIN_FUZZ)
  enable_testing()
endif()
