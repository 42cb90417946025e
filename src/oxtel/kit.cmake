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
