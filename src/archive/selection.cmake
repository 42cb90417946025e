# Entry selection: our own wildcard matcher, used by the safe-path services;
# its expansion over the file system belongs to the adders.
target_sources(quobra_job PRIVATE wildcard_match.cpp)

quobra_test(selection_test
  SOURCES wildcard_match_test.cpp extract_command_test.cpp
  DEPS quobra_archive_commands quobra_test_support)

quobra_fuzzer(entry_selection
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/entry_selection_fuzz.cpp
  DEPS quobra_qob_archive)
