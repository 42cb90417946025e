# The reading commands and delete run as the real program.
quobra_test(listing_cli_test
  SOURCES listing_cli_test.cpp
  DEPS quobra_test_support)
if(TARGET listing_cli_test)
  add_dependencies(listing_cli_test quobra)
endif()

# What the commands show a person, and what they leave on disk, for hostile
# archives, through pipes and a pseudo-terminal.
quobra_test(terminal_text_cli_test
  SOURCES terminal_text_cli_test.cpp
  DEPS quobra_test_support quobra_util)
if(TARGET terminal_text_cli_test)
  add_dependencies(terminal_text_cli_test quobra)
endif()
