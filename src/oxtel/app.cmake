# The extractor program: its entry and roads, the file-manager batches, and
# the window's application state on top of the browser model.
quobra_library(quobra_oxtel_app
  SOURCES extractor_entry.cpp extract_batches.cpp extractor_gui.cpp archive_probe.cpp proposed_destination.cpp
          extractor_launch.cpp old_copies_cleanup.cpp recent_archives.cpp window_scale.cpp dialog_card.cpp
  DEPS quobra_oxtel_model quobra_desktop quobra_gui_services quobra_split quobra_i18n quobra_util fmt::fmt)

add_executable(oxtel main.cpp)
target_compile_options(oxtel PRIVATE ${QUOBRA_WARNINGS})
target_link_libraries(oxtel PRIVATE quobra_oxtel_app)

quobra_test(oxtel_entry_test
  SOURCES extractor_entry_test.cpp
  DEPS quobra_oxtel_app quobra_settings)
if(QUOBRA_TESTS)
  add_dependencies(oxtel_entry_test oxtel)
endif()

quobra_test(oxtel_app_state_test
  SOURCES app_state_test.cpp
  DEPS quobra_oxtel_app quobra_settings)
if(QUOBRA_TESTS)
  add_dependencies(oxtel_app_state_test oxtel quobra)
  add_dependencies(oxtel_entry_test quobra)
endif()

quobra_fuzzer(archive_peek
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/archive_peek_fuzz.cpp
  DEPS quobra_oxtel_app)

quobra_test(oxtel_window_geometry_test
  SOURCES window_geometry_test.cpp
  DEPS quobra_oxtel_app)
