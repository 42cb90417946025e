# The extractor program: its entry and roads, the file-manager batches, and
# the window's application state on top of the browser model.
quobra_library(quobra_oxtel_app
  SOURCES extractor_entry.cpp extract_batches.cpp archive_probe.cpp proposed_destination.cpp
          extractor_launch.cpp old_copies_cleanup.cpp recent_archives.cpp window_scale.cpp dialog_card.cpp
          job_registry.cpp extractor_app.cpp
          extractor_icon.cpp extractor_window.cpp
  DEPS quobra_oxtel_model quobra_oxtel_viewer quobra_oxtel_browser quobra_desktop quobra_gui_services quobra_gui_window quobra_toolkit_port quobra_skin
       quobra_sfx quobra_split quobra_i18n quobra_util fmt::fmt)

# The program: the entry with the real window over SDL and GL.
add_executable(oxtel main.cpp extractor_gui.cpp)
target_compile_options(oxtel PRIVATE ${QUOBRA_WARNINGS})
target_link_libraries(oxtel PRIVATE quobra_oxtel_app quobra_toolkit)

quobra_test(oxtel_entry_test
  SOURCES extractor_entry_test.cpp
  DEPS quobra_oxtel_app quobra_settings)
if(QUOBRA_TESTS)
  add_dependencies(oxtel_entry_test oxtel)
  if(QUOBRA_SANITIZE OR QUOBRA_TSAN OR QUOBRA_FUZZ)
    # The sanitizer builds link their own runtimes; only the release program ships.
    target_compile_definitions(oxtel_entry_test PRIVATE QUOBRA_SANITIZED_BUILD=1)
  endif()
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

# A self-extracting file is a copy of oxtel and must run where Quobra is not
# installed. oxtel therefore takes the static archives Debian ships for the
# libraries a standard desktop lacks; the archiver and the tests keep the
# shared ones. The swap is decided per linking target, so only oxtel sees it.
function(oxtel_links_static target lib)
  if(NOT TARGET ${target})
    return()
  endif()
  find_library(${lib}_STATIC_ARCHIVE NAMES lib${lib}.a)
  if(NOT ${lib}_STATIC_ARCHIVE)
    return()
  endif()
  get_target_property(shared ${target} INTERFACE_LINK_LIBRARIES)
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES
    "$<IF:$<STREQUAL:$<TARGET_PROPERTY:NAME>,oxtel>,${${lib}_STATIC_ARCHIVE},${shared}>")
endfunction()
oxtel_links_static(PkgConfig::ZSTD zstd)
oxtel_links_static(PkgConfig::LZMA lzma)
oxtel_links_static(PkgConfig::SODIUM sodium)
# libargon2.a and libsodium.a both define the reference Argon2 core's
# symbols, so the two cannot be linked statically together; libargon2 stays
# shared until the key derivation comes from one of them only.
oxtel_links_static(PkgConfig::UTF8PROC utf8proc)
oxtel_links_static(PkgConfig::JPEG jpeg)
oxtel_links_static(PkgConfig::WEBP webp)
if(NOT QUOBRA_SANITIZE AND NOT QUOBRA_TSAN AND NOT QUOBRA_FUZZ)
  target_link_options(oxtel PRIVATE -static-libstdc++ -static-libgcc)
endif()
add_library(quobra_fmt_linked_in STATIC fmt_linked_in.cpp)
target_include_directories(quobra_fmt_linked_in PRIVATE $<TARGET_PROPERTY:fmt::fmt,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(oxtel PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,quobra_fmt_linked_in>")
# With the formatting library's definitions inside the program, its shared
# library is no longer needed and is left out.
target_link_options(oxtel PRIVATE -Wl,--as-needed)

quobra_test(oxtel_app_test
  SOURCES extractor_app_test.cpp
  DEPS quobra_oxtel_app quobra_settings)
if(QUOBRA_TESTS)
  add_dependencies(oxtel_app_test quobra)
endif()

quobra_test(oxtel_window_test
  SOURCES extractor_window_test.cpp
  DEPS quobra_oxtel_app quobra_settings)

if(QUOBRA_TESTS)
  add_test(NAME oxtel_display_test COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/oxtel_display_test.sh $<TARGET_FILE:oxtel>)
  set_tests_properties(oxtel_display_test PROPERTIES LABELS window TIMEOUT 120)
endif()
