# Helpers that give every module the same shape: a static library, its unit tests, its fuzz targets.

set(ZYV_WARNINGS -Wall -Wextra -Wconversion -Wsign-conversion -Wold-style-cast -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ZYV_WARNINGS -Wshadow=local)
  if(ZYV_SANITIZE)
    # GCC 12 at -O1 with the sanitizers reports std::string and std::optional members as maybe
    # uninitialized where they are not; the normal build keeps the warning.
    list(APPEND ZYV_WARNINGS -Wno-maybe-uninitialized)
  endif()
else()
  list(APPEND ZYV_WARNINGS -Wshadow-uncaptured-local)
endif()
if(ZYV_WERROR)
  list(APPEND ZYV_WARNINGS -Werror)
endif()

# zyv_library(NAME SOURCES ... [DEPS ...]) -- a static library; include paths are rooted at the repo.
function(zyv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A module whose first sources have not landed yet still links.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZYV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# zyv_executable(NAME SOURCES ... [DEPS ...])
function(zyv_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZYV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# A GoogleTest binary registered under `label`. Test-data locations come from zyv_testsupport, the
# one place that compiles them in, so every other test file compiles the same in any clone.
function(_zyv_gtest_binary name label)
  cmake_parse_arguments(ARG "" "SHARDS;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZYV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zyv_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  set(environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1")
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES LABELS ${label} ENVIRONMENT "${environment}")
    if(ARG_TIMEOUT)
      set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
    return()
  endif()
  # GoogleTest's sharding: test NAME_k runs the k-th of SHARDS slices of the binary's cases.
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    math(EXPR number "${shard} + 1")
    add_test(NAME ${name}_${number} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name}_${number} PROPERTIES LABELS ${label}
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    if(ARG_TIMEOUT)
      set_tests_properties(${name}_${number} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
  endforeach()
endfunction()

# zyv_unit_tests(NAME SOURCES ... [DEPS ...]) -- a GoogleTest binary labelled "unit"; the sanitizer
# build compiles and runs only these. Fuzz builds skip them.
function(zyv_unit_tests name)
  if(ZYV_FUZZ)
    return()
  endif()
  _zyv_gtest_binary(${name} unit ${ARGN})
  add_dependencies(unit-tests ${name})
endfunction()

# Every end-to-end ctest test ends after this many seconds, so one hang cannot eat a run's budget
# (the programs a test starts get less: tests/support/run_program.h).
set(ZYV_E2E_TIMEOUT 110)

# zyv_e2e_test(NAME [SANITIZE] [SHARDS n] SOURCES ... [DEPS ...]) -- end-to-end GoogleTest binary
# (label "e2e"). It may start the built programs. The normal build runs every one; the sanitizer
# build only those marked SANITIZE (cases of a few seconds each), with the programs they start built
# under the sanitizers too. SHARDS splits a long binary into n ctest tests (NAME_1 ... NAME_n, by
# GoogleTest's sharding), each under the end-to-end time-out.
function(zyv_e2e_test name)
  cmake_parse_arguments(ARG "SANITIZE" "SHARDS" "" ${ARGN})
  if(ZYV_FUZZ OR (ZYV_SANITIZE AND NOT ARG_SANITIZE))
    return()
  endif()
  set(shards 1)
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  _zyv_gtest_binary(${name} e2e ${ARG_UNPARSED_ARGUMENTS} SHARDS ${shards} TIMEOUT ${ZYV_E2E_TIMEOUT})
  if(ZYV_SANITIZE)
    add_dependencies(unit-tests ${name})
  endif()
endfunction()

# zyv_module(LIBRARY name [TESTS name] [DEPS ...] [TEST_DEPS ...]) -- the usual module folder: every
# *.cpp beside this file is the library, every tests/*.cpp one unit-test binary, and a fuzz/ folder
# with its own CMakeLists.txt is added.
function(zyv_module)
  cmake_parse_arguments(ARG "" "LIBRARY;TESTS" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  zyv_library(${ARG_LIBRARY} SOURCES ${sources} DEPS ${ARG_DEPS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(ARG_TESTS AND tests)
    zyv_unit_tests(${ARG_TESTS} SOURCES ${tests} DEPS ${ARG_LIBRARY} ${ARG_TEST_DEPS})
  endif()
  zyv_add_module_dirs(${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
endfunction()

# zyv_fuzzer(NAME SOURCES ... [DEPS ...] CORPUS dir [MAX_LEN bytes]) -- with ZYV_FUZZ a libFuzzer
# binary (MAX_LEN: the longest input it generates, for seeds longer than libFuzzer's default);
# otherwise a replay runner that feeds every corpus file once, registered as a unit test.
function(zyv_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;MAX_LEN" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(ZYV_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name})
    set_property(GLOBAL APPEND PROPERTY ZYV_FUZZERS "${name}|${ARG_CORPUS}|${ARG_MAX_LEN}")
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/fuzz_replay_main.cpp)
    add_test(NAME ${name}_replay COMMAND ${name} ${ARG_CORPUS})
    set_tests_properties(${name}_replay PROPERTIES LABELS unit
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
    add_dependencies(unit-tests ${name})
  endif()
endfunction()

# zyv_qpdf_sources(file ...) -- source files of the current folder that include qpdf's headers and
# keep to C++17. The fuzz build compiles them as C++17: there clang-14 over libstdc++ 12 refuses
# qpdf 11's headers in C++20 (it instantiates the constexpr destructor of a vector of qpdf's JSON
# class while that class is still incomplete). A later -std wins, and source options come last.
function(zyv_qpdf_sources)
  if(ZYV_FUZZ)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -std=c++17)
  endif()
endfunction()

# zyv_add_module_dirs(dir ...) -- adds each folder that has a CMakeLists.txt, except those named
# (relative to the source root) in ZYV_EXCLUDE_MODULES, a developer's switch for building around a
# module that is mid-change.
set(ZYV_EXCLUDE_MODULES "" CACHE STRING "Module folders (relative paths) to leave out of the build")
function(zyv_add_module_dirs)
  foreach(dir IN LISTS ARGN)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    if(EXISTS ${dir}/CMakeLists.txt AND NOT rel IN_LIST ZYV_EXCLUDE_MODULES)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
