# Tests that run the quobra program itself, and the list-file fuzzer.

quobra_test(cli_program_test
  SOURCES cli_program_test.cpp
  DEPS quobra_cli quobra_util quobra_test_support)
if(TARGET cli_program_test)
  add_dependencies(cli_program_test quobra)
endif()

quobra_fuzzer(cli_list_file
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/cli_list_file_fuzz.cpp
  DEPS quobra_cli)

# One real text file at the default level against 7zz's PPMd (4 MB through
# both programs).
quobra_test(text_coder_cli_test
  SOURCES text_coder_cli_test.cpp program_sandbox_for_tests.cpp
  DEPS quobra_util quobra_test_support
  LABELS slow)
if(TARGET text_coder_cli_test)
  add_dependencies(text_coder_cli_test quobra)
endif()
