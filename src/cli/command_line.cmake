# The quiet panic report installed first by both programs' entry points.
quobra_library(quobra_panic_report
  SOURCES panic_report.cpp
  DEPS quobra_util)
target_link_libraries(quobra_cli PUBLIC quobra_panic_report)

# Tests that run the quobra program itself, and the list-file fuzzer.

quobra_test(cli_program_test
  SOURCES cli_program_test.cpp panic_report_test.cpp
  DEPS quobra_cli quobra_util quobra_test_support)
if(TARGET cli_program_test)
  add_dependencies(cli_program_test quobra)
endif()

quobra_fuzzer(cli_list_file
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/cli_list_file_fuzz.cpp
  DEPS quobra_cli)
