# Whole trees and damaged archives through the quobra program itself.

quobra_test(round_trip_cli_test
  SOURCES round_trip_cli_test.cpp damaged_archive_cli_test.cpp program_sandbox_for_tests.cpp
          tree_round_trip_for_tests.cpp
  DEPS quobra_engine quobra_util quobra_test_support)
if(TARGET round_trip_cli_test)
  add_dependencies(round_trip_cli_test quobra)
endif()

# The same round trips with an incompressible 50 MiB file and a repetitive
# 200 MiB file beside the tree.
quobra_test(big_files_cli_test
  SOURCES big_files_cli_test.cpp program_sandbox_for_tests.cpp tree_round_trip_for_tests.cpp
  DEPS quobra_util quobra_test_support
  LABELS slow)
if(TARGET big_files_cli_test)
  add_dependencies(big_files_cli_test quobra)
endif()

# Ctrl-C inside one large entry during x, t and a at several settings.
quobra_test(cancel_cli_test
  SOURCES cancel_cli_test.cpp program_sandbox_for_tests.cpp
  DEPS quobra_util quobra_test_support
  LABELS slow)
if(TARGET cancel_cli_test)
  add_dependencies(cancel_cli_test quobra)
endif()
