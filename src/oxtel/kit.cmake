# The extractor's drawing kit: its vector icons, skinned widgets, screen
# chrome, busy overlay and toast, and the language button and popup. Drawn
# through the toolkit port only, so every piece is tested on the recording fake.
quobra_library(quobra_oxtel_kit
  SOURCES icons.cpp busy_progress.cpp widget_metrics.cpp skinned_widgets.cpp file_icon.cpp
          screen_chrome.cpp fading_painter.cpp busy_overlay.cpp language_popup.cpp
  DEPS quobra_oxtel_model quobra_gui_window quobra_gui_services quobra_toolkit_port quobra_skin quobra_sfx quobra_settings quobra_i18n
       quobra_util fmt::fmt)

quobra_test(oxtel_kit_test
  SOURCES icons_test.cpp busy_progress_test.cpp skinned_widgets_test.cpp screen_chrome_test.cpp
          busy_overlay_test.cpp language_popup_test.cpp
  DEPS quobra_oxtel_kit quobra_toolkit_test_fonts)

# oxtel-gallery: every piece of the kit in one window, for looking at, the
# window test's reference pictures and the frame benchmark. Test builds only.
if(QUOBRA_TESTS)
  add_executable(oxtel-gallery gallery/oxtel_gallery_main.cpp gallery/oxtel_gallery_scene.cpp)
  target_compile_options(oxtel-gallery PRIVATE ${QUOBRA_WARNINGS})
  target_link_libraries(oxtel-gallery PRIVATE quobra_oxtel_kit quobra_gui_window quobra_toolkit fmt::fmt)
endif()
if(QUOBRA_TESTS)
  add_test(NAME oxtel_gallery_window_test
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gallery/oxtel_gallery_window_test.sh $<TARGET_FILE:oxtel-gallery>
            ${CMAKE_CURRENT_SOURCE_DIR}/gallery)
  set_tests_properties(oxtel_gallery_window_test PROPERTIES LABELS window TIMEOUT 300)
endif()

quobra_fuzzer(oxtel_kit SOURCES ${CMAKE_SOURCE_DIR}/fuzz/oxtel_kit_fuzz.cpp DEPS quobra_oxtel_kit quobra_toolkit_test_fonts)
if(QUOBRA_TESTS)
  add_test(NAME oxtel_gallery_click_test
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gallery/oxtel_gallery_click_test.sh $<TARGET_FILE:oxtel-gallery>)
  set_tests_properties(oxtel_gallery_click_test PROPERTIES LABELS window TIMEOUT 120)
endif()
