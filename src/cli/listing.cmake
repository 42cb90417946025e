# The reading commands and delete run as the real program.
quobra_test(listing_cli_test
  SOURCES listing_cli_test.cpp
  DEPS quobra_test_support)
if(TARGET listing_cli_test)
  add_dependencies(listing_cli_test quobra)
endif()
