# Reading with several threads against reading with one, through the quobra
# program; also run under ThreadSanitizer.
quobra_test(parallel_read_test
  SOURCES parallel_read_test.cpp ${CMAKE_SOURCE_DIR}/src/cli/program_sandbox_for_tests.cpp
  DEPS quobra_qob_archive quobra_recomp_encode quobra_test_support PkgConfig::ZLIB)
if(TARGET parallel_read_test)
  add_dependencies(parallel_read_test quobra)
  # About a hundred runs of the program, which the ThreadSanitizer build
  # makes several times slower.
  set_tests_properties(parallel_read_test PROPERTIES TIMEOUT 1800)
  if(QUOBRA_TSAN)
    # The whole comparison runs the program some hundred times, which takes
    # the ThreadSanitizer build most of an hour on two cores; one extraction
    # with eight threads drives the read-ahead and the rebuild workers alike.
    add_custom_target(parallel_read_tsan_test DEPENDS parallel_read_test)
    add_test(NAME parallel_read_tsan_test
             COMMAND parallel_read_test --gtest_filter=ParallelReading.IntactFilesComeBackWhole)
    set_tests_properties(parallel_read_tsan_test PROPERTIES LABELS unit TIMEOUT 900)
  endif()
endif()

quobra_test(block_read_ahead_test
  SOURCES block_read_ahead_test.cpp
  DEPS quobra_parallel_read quobra_test_support)

# The read-ahead against the sequential block reader on arbitrary bytes.
quobra_fuzzer(block_read_ahead
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/block_read_ahead_fuzz.cpp
  DEPS quobra_parallel_read)
