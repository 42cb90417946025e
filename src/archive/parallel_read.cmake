# Reading with several threads against reading with one, through the quobra
# program; also run under ThreadSanitizer.
quobra_test(parallel_read_test
  SOURCES parallel_read_test.cpp ${CMAKE_SOURCE_DIR}/src/cli/program_sandbox_for_tests.cpp
  DEPS quobra_archive quobra_recomp_encode quobra_test_support PkgConfig::ZLIB)
if(TARGET parallel_read_test)
  add_dependencies(parallel_read_test quobra)
  # About a hundred runs of the program, four thread counts each.
  set_tests_properties(parallel_read_test PROPERTIES TIMEOUT 900)
endif()

quobra_test(block_read_ahead_test
  SOURCES block_read_ahead_test.cpp
  DEPS quobra_parallel_read quobra_test_support)

# The read-ahead against the sequential block reader on arbitrary bytes.
quobra_fuzzer(block_read_ahead
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/block_read_ahead_fuzz.cpp
  DEPS quobra_parallel_read)
