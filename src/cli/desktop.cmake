# Desktop integration of the archiver: the PATH line in the shell start-up
# file, the file-manager menus and MIME files, and the batching of the many
# --add calls a file manager makes for one selection.
quobra_library(quobra_desktop
  SOURCES path_registration.cpp desktop_menus.cpp shell_batching.cpp
  DEPS quobra_archive quobra_gui_services quobra_i18n quobra_settings quobra_util fmt::fmt)

quobra_test(path_registration_test
  SOURCES path_registration_test.cpp
  DEPS quobra_desktop)

quobra_test(desktop_menus_test
  SOURCES desktop_menus_test.cpp
  DEPS quobra_desktop)

quobra_test(shell_batching_test
  SOURCES shell_batching_test.cpp
  DEPS quobra_desktop)

quobra_fuzzer(spool_item
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/spool_item_fuzz.cpp
  DEPS quobra_desktop)

# The start-up and shell entry points with an observable window, for the
# tests that run them as real programs and the benchmark in bench/desktop.
if(QUOBRA_TESTS)
  add_executable(desktop_probe desktop_probe.cpp)
  target_compile_options(desktop_probe PRIVATE ${QUOBRA_WARNINGS})
  target_link_libraries(desktop_probe PRIVATE quobra_desktop)
  add_dependencies(desktop_menus_test desktop_probe)
  add_dependencies(path_registration_test desktop_probe)
  add_dependencies(shell_batching_test desktop_probe)
endif()
