# Entry selection: our own wildcard matcher and its expansion over the file
# system, used by the safe-path services and the gathering of added files.
target_sources(quobra_archive PRIVATE wildcard_match.cpp wildcard_expand.cpp)

quobra_test(selection_test
  SOURCES wildcard_match_test.cpp extract_command_test.cpp
  DEPS quobra_archive_commands quobra_test_support)

quobra_fuzzer(entry_selection
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/entry_selection_fuzz.cpp
  DEPS quobra_archive)
