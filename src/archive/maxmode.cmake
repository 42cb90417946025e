# The threaded adders: gathering the input, encoding an entry through the
# content filters, spools and part files, the pipelined adder of the store
# and Zstandard engines, and maximum mode's prescan, planner and parallel
# adder.
quobra_library(quobra_adders
  SOURCES input_gathering.cpp wildcard_expand.cpp entry_encoder.cpp content_filters.cpp
          spool.cpp cancel_on_interrupt.cpp pipelined_adder.cpp prescan.cpp group_planner.cpp parallel_adder.cpp
  DEPS quobra_qob_archive quobra_workers quobra_media_encode quobra_recomp_encode)

quobra_test(adders_test
  SOURCES spool_test.cpp group_planner_test.cpp adders_test.cpp batch_workers_test.cpp
  DEPS quobra_archive_commands quobra_adders quobra_test_support)
if(TARGET adders_test)
  add_dependencies(adders_test quobra)
endif()

quobra_fuzzer(prescan
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/prescan_fuzz.cpp
  DEPS quobra_adders)

# The text coder chosen for real prose against both coders' whole-class
# sizes: 4 MB trials, so labelled slow.
quobra_test(group_planner_prose_test
  SOURCES group_planner_prose_test.cpp
  DEPS quobra_adders quobra_test_support PkgConfig::ZLIB
  LABELS slow)
