# Shared compile settings and the three kinds of target every module declares:
# libraries, GoogleTest units and libFuzzer targets.

set(QUOBRA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wunused -Woverloaded-virtual -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports these inside libstdc++'s own string, vector and stream
  # code after inlining, where no overlap or overflow can happen.
  list(APPEND QUOBRA_WARNINGS -Wno-restrict -Wno-stringop-overflow)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++ 12 guards <expected> behind the C++20 concepts level, which clang
  # supports but does not advertise yet.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>)
endif()

# -DQUOBRA_SANITIZE=thread is the ThreadSanitizer build (as -DQUOBRA_TSAN=ON).
if(QUOBRA_SANITIZE STREQUAL "thread")
  set(QUOBRA_SANITIZE OFF)
  set(QUOBRA_TSAN ON)
endif()
if(QUOBRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUOBRA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(QUOBRA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()

# quobra_library(name SOURCES ... [DEPS ...])
function(quobra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUOBRA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# quobra_test(name SOURCES ... [DEPS ...] [LABELS ...])
# Units carry the label "unit" so the sanitizer build can run just them.
# The fuzzing build (clang, sanitizers) builds them too, so one sanitized
# build serves both the unit tests and the fuzz targets.
function(quobra_test name)
  if(NOT QUOBRA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QUOBRA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUOBRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUOBRA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(labels unit ${ARG_LABELS})
  add_test(NAME ${name} COMMAND ${name})
  # Slow tests round-trip hundreds of megabytes through the programs: on a
  # two-core machine running other tests beside them they need longer.
  if("slow" IN_LIST ARG_LABELS)
    set(timeout 900)
  else()
    set(timeout 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
endfunction()

# quobra_fuzzer(name SOURCES ... [DEPS ...]): built only with QUOBRA_FUZZ=ON.
function(quobra_fuzzer name)
  if(NOT QUOBRA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
endfunction()
