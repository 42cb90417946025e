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
