# Helpers shared by every folder: one static library per layer folder, tests, fuzz targets.
include_guard(GLOBAL)

find_package(Threads REQUIRED)

set(ORVA_WARNINGS -Wall -Wextra)

# A fuzz build instruments every library (coverage feedback and sanitizer checks reach the code a
# harness calls, not only the harness); only the fuzz targets link the libFuzzer driver.
if(ORVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVA_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # clang 14 cannot emit the function-type check beside coverage counters ("cannot represent a
  # difference across sections"); that check guards C-style casts of function pointers we never do.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVA_SANITIZE)
  add_compile_options(-fsanitize=${ORVA_SANITIZE} -fno-omit-frame-pointer)
  if(ORVA_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  add_link_options(-fsanitize=${ORVA_SANITIZE})
endif()

# orva_library(NAME SOURCES a.cpp ... DEPS lib ...)
# Include paths are rooted at the repository, so headers read "engine/core/World.h".
function(orva_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORVA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
endfunction()

# orva_test(NAME SOURCES a.cpp ... DEPS lib ... [LABELS l ...] [SUITES s ...])
# One GoogleTest binary per test folder; each case is registered with CTest, or with SUITES each suite.
function(orva_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS;SUITES" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORVA_WARNINGS})
  # Programs that load content register every type at start-up, as the real programs do.
  if(A_DEPS MATCHES "orva_game|orva_front")
    set(test_main orva_test_main_game)
  elseif(A_DEPS MATCHES "orva_engine|orva_net_client_world|orva_test_support")
    set(test_main orva_test_main_engine)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock ${test_main})
  target_compile_definitions(${name} PRIVATE
    ORVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  set(props ENVIRONMENT "ORVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(A_LABELS)
    list(APPEND props LABELS "${A_LABELS}")
  endif()
  if(A_SUITES)
    # One CTest entry per suite: its checks share what the suite set up once (a whole scripted match),
    # which a process per check would redo for each.
    foreach(suite ${A_SUITES})
      add_test(NAME ${suite} COMMAND ${name} --gtest_filter=${suite}.*)
      set_tests_properties(${suite} PROPERTIES ${props})
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
endfunction()

# orva_fuzz(NAME SOURCES a.cpp ... DEPS lib ...): a libFuzzer target, only in a fuzz build. Its seed
# corpus is tests/fuzz/corpus/NAME/ and its dictionary tests/fuzz/NAME.dict (see tests/fuzz/README.md).
function(orva_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ORVA_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORVA_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(NOT TARGET fuzz_all)
    add_custom_target(fuzz_all)
  endif()
  add_dependencies(fuzz_all ${name})
  set_property(GLOBAL APPEND PROPERTY ORVA_FUZZ_TARGETS ${name})
endfunction()
