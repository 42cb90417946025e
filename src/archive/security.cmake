# Tests of the glue between the archive stacks and the crypto and legal
# layers (archive_opening and archive_protection, part of quobra_qob_archive).

quobra_test(archive_security_test
  SOURCES archive_security_test.cpp security_cli_test.cpp security_options_test.cpp
  DEPS quobra_archive_commands quobra_cli quobra_test_support)
if(TARGET archive_security_test)
  add_dependencies(archive_security_test quobra)  # the program tests run it
endif()

quobra_fuzzer(archive_encrypted_open
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/archive_encrypted_open_fuzz.cpp
  DEPS quobra_qob_archive)

# Its own binary: it replaces the global operator new and delete.
quobra_test(secret_wiping_test
  SOURCES secret_wiping_test.cpp
  DEPS quobra_qob_archive quobra_test_support)
