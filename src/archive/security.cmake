# Opening archives with their legal statement and password, and protecting
# new ones: the glue between the reader and writer stacks and the crypto and
# legal layers.
quobra_library(quobra_archive_security
  SOURCES archive_opening.cpp archive_protection.cpp
  DEPS quobra_archive quobra_crypto quobra_legal)

quobra_test(archive_security_test
  SOURCES archive_security_test.cpp security_cli_test.cpp security_options_test.cpp
  DEPS quobra_archive_security quobra_archive_commands quobra_cli quobra_test_support)
if(TARGET archive_security_test)
  add_dependencies(archive_security_test quobra)  # the program tests run it
endif()

quobra_fuzzer(archive_encrypted_open
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/archive_encrypted_open_fuzz.cpp
  DEPS quobra_archive_security)

# Its own binary: it replaces the global operator new and delete.
quobra_test(secret_wiping_test
  SOURCES secret_wiping_test.cpp
  DEPS quobra_archive_security quobra_test_support)
