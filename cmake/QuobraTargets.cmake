# Shared compile settings and the three kinds of target every module declares:
# libraries, GoogleTest units and libFuzzer targets.

set(QUOBRA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wunused -Woverloaded-virtual -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports these inside libstdc++'s own string, vector and stream
  # code after inlining, where no overlap or overflow can happen.
  list(APPEND QUOBRA_WARNINGS -Wno-restrict -Wno-stringop-overflow)
endif()

# Every file is compiled with -pthread, as the targets that use threads are:
# a precompiled header serves only files of the same thread setting (GCC
# parses the headers again for the others, clang refuses).
add_compile_options(-pthread)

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
# The sanitizer builds compile at -O1, the level their runtimes are made for:
# a seventh less compile time than -O2 under clang with ASan and UBSan.
if(QUOBRA_SANITIZE OR QUOBRA_TSAN OR QUOBRA_FUZZ)
  add_compile_options(-O1)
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
# Coverage for the fuzzer is compiled into the libraries and the fuzz targets
# only: the tests and programs of the same build have no use for it, and it
# made a test file's compile a fifth slower.
set(QUOBRA_FUZZ_COVERAGE "")
if(QUOBRA_FUZZ)
  set(QUOBRA_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
  add_compile_options(-fsanitize=address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
endif()

# Debugging information: line tables only (-g1) unless asked for in full.
# Stack traces (sanitizers, gdb's bt) still name files and lines, and the
# panic report reads symbols, not DWARF; full information made the programs
# and test programs four times larger (quobra 76 MB against 19 MB) and a
# file's compile a quarter slower.
option(QUOBRA_FULL_DEBUG_INFO "Full debugging information (locals, types) in -g builds" OFF)
if(NOT QUOBRA_FULL_DEBUG_INFO AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
  add_compile_options(-g1)
endif()

# The linker: lld where it is installed (QUOBRA_LINKER= to choose another).
# It links the test programs three times faster than the system's ld.bfd.
# Debian 12's mold links faster still but is not taken: its --strip-debug
# drops the symbol table too, and some programs it links fail to load
# ("cannot apply additional memory protection after relocation").
if(NOT DEFINED QUOBRA_LINKER)
  find_program(QUOBRA_LLD ld.lld)
  set(linker "")
  if(QUOBRA_LLD)
    set(linker lld)
  endif()
  set(QUOBRA_LINKER "${linker}" CACHE STRING "Linker for -fuse-ld= (lld, gold, bfd; empty: the compiler's default)")
endif()
if(QUOBRA_LINKER)
  add_link_options(-fuse-ld=${QUOBRA_LINKER})
endif()

# The tests' own sources are compiled at -Og in optimized builds: they drive
# the libraries and programs, which keep the build type's optimization, and
# their GoogleTest macros took twice as long to compile at -O2 as at -Og.
# The sanitizer builds compile them unoptimized: there most of their time goes
# to running the libraries, and clang with ASan and UBSan compiled a test file
# in a third of the time at -O0 (7 s against 20 s).
set(QUOBRA_TEST_OPTIMIZATION "")
if(QUOBRA_SANITIZE OR QUOBRA_TSAN OR QUOBRA_FUZZ)
  set(QUOBRA_TEST_OPTIMIZATION -O0)
elseif(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  set(QUOBRA_TEST_OPTIMIZATION -Og)
endif()

# Precompiled headers: the standard headers most files include, fmt, and for
# the tests GoogleTest, parsed once per build instead of once per file (a
# quarter of a typical file's compile time). Two shared headers, one with the
# libraries' flags and one with the tests' (their optimization differs, and
# GCC uses a precompiled header only under the flags it was made with; a file
# whose flags differ parses the headers itself, as without it). clang refuses
# a header made under other language options rather than falling back, so a
# target with options of its own opts out (quobra_no_precompiled_headers).
option(QUOBRA_PRECOMPILED_HEADERS "Precompiled standard, fmt and GoogleTest headers" ON)
set(QUOBRA_COMMON_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <expected> <filesystem> <fstream> <functional> <memory> <optional> <span> <string>
  <string_view> <system_error> <thread> <vector> <fmt/format.h>)
function(quobra_precompiled_headers target kind)
  if(NOT QUOBRA_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    return()
  endif()
  set(shared quobra_${kind}_headers)
  if(NOT TARGET ${shared})
    add_library(${shared} OBJECT ${CMAKE_SOURCE_DIR}/cmake/precompiled_headers.cpp)
    target_link_libraries(${shared} PRIVATE fmt::fmt)
    if(kind STREQUAL "test")
      target_compile_options(${shared} PRIVATE ${QUOBRA_WARNINGS} ${QUOBRA_TEST_OPTIMIZATION})
      target_link_libraries(${shared} PRIVATE GTest::gtest)
      target_compile_definitions(${shared} PRIVATE
        QUOBRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUOBRA_BINARY_DIR="${CMAKE_BINARY_DIR}")
      target_precompile_headers(${shared} PRIVATE ${QUOBRA_COMMON_HEADERS} <gtest/gtest.h>)
    else()
      target_compile_options(${shared} PRIVATE ${QUOBRA_WARNINGS} ${QUOBRA_FUZZ_COVERAGE})
      target_precompile_headers(${shared} PRIVATE ${QUOBRA_COMMON_HEADERS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${shared})
endfunction()

# For a target compiled under language options of its own (floating-point
# contraction, for one), which the shared headers were not made with.
function(quobra_no_precompiled_headers target)
  set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
endfunction()

# Unity builds: the files of a target are compiled eight at a time, so the
# headers and templates they share are compiled once per eight files; a
# release build took a third less compile time. The files below keep a
# compile of their own: a file-local helper of theirs has the name of a
# neighbour's.
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
set(QUOBRA_UNITY_SOLO
  src/adders/wildcard_match_test.cpp
  src/archiver/dialogs/create_package_dialog_test.cpp
  src/archiver/dialogs/extract_dialog_test.cpp
  src/archiver/dialogs/legal_dialog_test.cpp
  src/archiver/dialogs/open_package_dialog.cpp
  src/archiver/dialogs/split_dialog.cpp
  src/archiver/extract_job_test.cpp
  src/commands/adders_test.cpp
  src/desktop/shell_batching.cpp
  src/i18n/translation_tables_test.cpp
  src/job/staged_file_test.cpp
  src/oxtel/kit/language_popup_test.cpp
  src/oxtel/screens/delete_dialog.cpp
  src/oxtel/screens/dialog_frame.cpp
  src/oxtel/state/browser_actions.cpp
  src/package/package_open.cpp
  src/skin/skin_file_test.cpp
  src/skin/skin_import_test.cpp
  src/skin_scenes/landscape_test.cpp
  src/skin_scenes/lightning_bolts.cpp
  src/skin_scenes/pattaya_scene.cpp
  src/toolkit/text_edit_secret_test.cpp
  src/window_kit/label_layout.cpp
)
function(quobra_unity_solo_sources)
  foreach(source IN LISTS ARGN)
    get_filename_component(full "${source}" ABSOLUTE)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${full}")
    if(relative IN_LIST QUOBRA_UNITY_SOLO)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# oxtel is also the program part of every self-extracting file, which must
# run where Quobra is not installed, so it links the static archives Debian
# ships of the libraries a standard desktop lacks (src/oxtel/CMakeLists.txt
# swaps them). A test or benchmark of what the extractor's window runs links
# the same way, so that it runs the code the program runs.
#   quobra_link_as_oxtel(target)          the target links as oxtel does
#   quobra_oxtel_swap(shared static out)  out: `static` for those targets,
#                                         `shared` for every other one
function(quobra_link_as_oxtel target)
  set_property(TARGET ${target} PROPERTY QUOBRA_LINKS_AS_OXTEL ON)
  set_property(GLOBAL APPEND PROPERTY QUOBRA_LINKED_AS_OXTEL ${target})
endfunction()
function(quobra_oxtel_swap shared static out)
  set(${out} "$<IF:$<BOOL:$<TARGET_PROPERTY:QUOBRA_LINKS_AS_OXTEL>>,${static},${shared}>" PARENT_SCOPE)
endfunction()

# quobra_library(name SOURCES ... [DEPS ...])
function(quobra_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  quobra_unity_solo_sources(${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUOBRA_WARNINGS} ${QUOBRA_FUZZ_COVERAGE})
  # fmt for every library, as the precompiled header has it (and its
  # definitions): without them a file parses the headers itself.
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} fmt::fmt)
  quobra_precompiled_headers(${name} library)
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
  quobra_unity_solo_sources(${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QUOBRA_WARNINGS} ${QUOBRA_TEST_OPTIMIZATION})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUOBRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUOBRA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  quobra_precompiled_headers(${name} test)
  set(labels unit ${ARG_LABELS})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT "slow" IN_LIST ARG_LABELS AND NOT "window" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY QUOBRA_UNIT_TESTS ${name})
  endif()
  # Slow tests round-trip hundreds of megabytes through the programs: on a
  # two-core machine running other tests beside them they need longer.
  # They also start first: a fresh build has no record of how long each test
  # took, and a slow test begun last would hold the run alone at its end.
  if("slow" IN_LIST ARG_LABELS)
    set(timeout 900)
    set(cost 1000)
  else()
    set(timeout 300)
    set(cost 0)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout} COST ${cost})
endfunction()

# quobra_fuzzer(name SOURCES ... [DEPS ...]): built only with QUOBRA_FUZZ=ON.
function(quobra_fuzzer name)
  if(NOT QUOBRA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_compile_options(fuzz_${name} PRIVATE ${QUOBRA_FUZZ_COVERAGE})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  set_property(GLOBAL APPEND PROPERTY QUOBRA_FUZZERS fuzz_${name})
endfunction()

# Targets that build only what one phase of scripts/test runs, called once at
# the end of the top-level CMakeLists.txt, when every module has declared its own:
#   unit-tests  the units that the sanitizer phase runs (neither "slow" nor
#               "window") and the programs they start;
#   fuzzers     every libFuzzer target.
# The programs the units start are named here because several tests find
# them by path rather than through a target dependency.
set(QUOBRA_PROGRAMS_UNITS_RUN quobra oxtel desktop_probe skin-render scene-render)
function(quobra_phase_targets)
  get_property(units GLOBAL PROPERTY QUOBRA_UNIT_TESTS)
  add_custom_target(unit-tests)
  if(units)
    add_dependencies(unit-tests ${units})
  endif()
  foreach(program IN LISTS QUOBRA_PROGRAMS_UNITS_RUN)
    if(TARGET ${program})
      add_dependencies(unit-tests ${program})
    endif()
  endforeach()
  get_property(fuzzers GLOBAL PROPERTY QUOBRA_FUZZERS)
  add_custom_target(fuzzers)
  if(fuzzers)
    add_dependencies(fuzzers ${fuzzers})
  endif()
endfunction()

# The two programs side by side in build/bin, where each finds the other as it
# does once installed (quobra a -sfx copies oxtel, --install-menu points the
# menus at it), and the install step: the two programs, their debugging
# information left behind (symbols stay, for the panic report), and the
# fonts' licence texts, which src/textshape installs.
function(quobra_programs)
  set_target_properties(quobra oxtel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  # A build of just the programs has what the install step copies.
  if(TARGET quobra_font_licences)
    add_dependencies(quobra quobra_font_licences)
  endif()
  install(TARGETS quobra oxtel RUNTIME DESTINATION bin)
  install(CODE "
    foreach(program quobra oxtel)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-debug
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/\${program}\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"could not strip the debugging information from \${program}\")
      endif()
    endforeach()")
endfunction()
