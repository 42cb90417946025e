# The extractor program: its entry and roads, the file-manager batches, and
# the window's application state on top of the browser model.
quobra_library(quobra_oxtel_app
  SOURCES extractor_entry.cpp extract_batches.cpp archive_probe.cpp
          extractor_launch.cpp old_copies_cleanup.cpp recent_archives.cpp window_scale.cpp dialog_card.cpp dialog_painting.cpp card_ui.cpp
          cover_texture.cpp information_dialogs.cpp statement_box.cpp prompt_dialogs.cpp extract_to_dialog.cpp delete_dialog.cpp
          dialog_frame.cpp file_drops.cpp ui_scale.cpp
          job_registry.cpp extractor_app.cpp extraction_start.cpp sfx_screen.cpp
          package_job.cpp package_panel.cpp package_dialog.cpp
          extractor_icon.cpp extractor_window.cpp start_screen.cpp
  DEPS quobra_oxtel_model quobra_oxtel_viewer quobra_oxtel_browser quobra_oxtel_kit quobra_desktop quobra_gui_services quobra_gui_window quobra_toolkit_port quobra_skin quobra_cover
       quobra_package_files quobra_sfx quobra_split quobra_i18n quobra_util fmt::fmt)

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
  # The libraries whose symbols the program must not hold.
  add_dependencies(oxtel_entry_test quobra quobra_adders quobra_archive_commands quobra_media_encode
                   quobra_recomp_encode quobra_nac_encode tolvane_analyse quobra_cli quobra_gui_archiver)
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
function(oxtel_static_swap lib shared static out)
  set(${out} "$<IF:$<STREQUAL:$<TARGET_PROPERTY:NAME>,oxtel>,${static},${shared}>" PARENT_SCOPE)
endfunction()
function(oxtel_links_static target lib)
  if(NOT TARGET ${target})
    return()
  endif()
  find_library(${lib}_STATIC_ARCHIVE NAMES lib${lib}.a)
  if(NOT ${lib}_STATIC_ARCHIVE)
    return()
  endif()
  get_target_property(libraries ${target} INTERFACE_LINK_LIBRARIES)
  set(swapped)
  foreach(item IN LISTS libraries)
    if(item MATCHES "/lib${lib}\\.so(\\.[0-9.]+)?$")
      oxtel_static_swap(${lib} "${item}" "${${lib}_STATIC_ARCHIVE}" item)
    endif()
    list(APPEND swapped "${item}")
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${swapped}")
endfunction()
oxtel_links_static(PkgConfig::ZSTD zstd)
oxtel_links_static(PkgConfig::LZMA lzma)
oxtel_links_static(PkgConfig::SODIUM sodium)
oxtel_links_static(PkgConfig::UTF8PROC utf8proc)
oxtel_links_static(PkgConfig::JPEG jpeg)
oxtel_links_static(PkgConfig::WEBP webp)
oxtel_links_static(PkgConfig::FRIBIDI fribidi)
oxtel_links_static(PkgConfig::IMGUI stb)

# libargon2.a and libsodium.a both define the reference Argon2 core's inner
# functions (fill_memory_blocks, finalize, …), and libsodium's start-up pulls
# its copy in. The key derivation needs libargon2 (libsodium's Argon2id has one
# lane only), so oxtel takes libargon2 as one object in which everything but
# its entry points is local: each library then keeps its own core.
find_library(ARGON2_STATIC_ARCHIVE NAMES libargon2.a)
if(ARGON2_STATIC_ARCHIVE AND TARGET PkgConfig::ARGON2)
  set(argon2_whole ${CMAKE_CURRENT_BINARY_DIR}/argon2_whole.o)
  set(argon2_private ${CMAKE_CURRENT_BINARY_DIR}/argon2_private.o)
  add_custom_command(OUTPUT ${argon2_private}
    COMMAND ${CMAKE_LINKER} -r --whole-archive ${ARGON2_STATIC_ARCHIVE} -o ${argon2_whole}
    COMMAND ${CMAKE_OBJCOPY} --keep-global-symbol=argon2id_hash_raw --keep-global-symbol=argon2_ctx
            --keep-global-symbol=argon2_error_message
            ${argon2_whole} ${argon2_private}
    DEPENDS ${ARGON2_STATIC_ARCHIVE}
    COMMENT "libargon2 with its inner functions made local")
  add_custom_target(oxtel_argon2_private DEPENDS ${argon2_private})
  add_dependencies(oxtel oxtel_argon2_private)
  get_target_property(libraries PkgConfig::ARGON2 INTERFACE_LINK_LIBRARIES)
  set(swapped)
  foreach(item IN LISTS libraries)
    if(item MATCHES "/libargon2\\.so(\\.[0-9.]+)?$")
      oxtel_static_swap(argon2 "${item}" "${argon2_private}" item)
    endif()
    list(APPEND swapped "${item}")
  endforeach()
  set_target_properties(PkgConfig::ARGON2 PROPERTIES INTERFACE_LINK_LIBRARIES "${swapped}")
endif()
if(NOT QUOBRA_SANITIZE AND NOT QUOBRA_TSAN AND NOT QUOBRA_FUZZ)
  # Every self-extracting file carries a copy of oxtel: its debugging
  # information would add tens of megabytes to each one. Symbols stay, so a
  # panic report still names its functions.
  target_link_options(oxtel PRIVATE -static-libstdc++ -static-libgcc -Wl,--strip-debug)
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
  add_test(NAME oxtel_display_test
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/oxtel_display_test.sh $<TARGET_FILE:oxtel> $<TARGET_FILE:quobra>)
  set_tests_properties(oxtel_display_test PROPERTIES LABELS window TIMEOUT 120)
endif()

quobra_test(oxtel_dialog_test
  SOURCES dialog_frame_test.cpp extract_delete_dialogs_test.cpp
  DEPS quobra_oxtel_app quobra_settings quobra_toolkit_test_fonts)

quobra_test(oxtel_package_test
  SOURCES statement_box_test.cpp package_dialog_test.cpp
  DEPS quobra_oxtel_app quobra_settings quobra_toolkit_test_fonts)

quobra_fuzzer(oxtel_package_form
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/oxtel_package_form_fuzz.cpp
  DEPS quobra_oxtel_app quobra_toolkit_test_fonts)

# The package window test: oxtel unpacks a package made at test time by
# quobra-test-package through its dialog, clicked and typed as a user would.
if(QUOBRA_TESTS)
  add_test(NAME oxtel_package_window_test
           COMMAND dbus-run-session -- ${CMAKE_CURRENT_SOURCE_DIR}/package_window_test.sh $<TARGET_FILE:oxtel>
                   $<TARGET_FILE:quobra-test-package> ${CMAKE_CURRENT_SOURCE_DIR}/package_dialog_reference.png)
  set_tests_properties(oxtel_package_window_test PROPERTIES LABELS window TIMEOUT 120)
endif()

quobra_test(oxtel_prompt_dialogs_test
  SOURCES prompt_dialogs_test.cpp
  DEPS quobra_oxtel_app quobra_settings quobra_toolkit_test_fonts)
quobra_test(oxtel_password_core_dump_test
  SOURCES password_core_dump_test.cpp
  DEPS quobra_oxtel_app quobra_settings quobra_toolkit_test_fonts quobra_test_support)
if(QUOBRA_TESTS)
  add_dependencies(oxtel_password_core_dump_test quobra)
  add_dependencies(oxtel_prompt_dialogs_test quobra)
  add_test(NAME oxtel_prompts_window_test
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/prompts_window_test.sh $<TARGET_FILE:oxtel> $<TARGET_FILE:quobra>
                   ${CMAKE_CURRENT_SOURCE_DIR}/prompt_references)
  set_tests_properties(oxtel_prompts_window_test PROPERTIES LABELS window TIMEOUT 120)
endif()

quobra_fuzzer(oxtel_prompts
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/oxtel_prompts_fuzz.cpp
  DEPS quobra_oxtel_app quobra_toolkit_test_fonts)

# Benchmark of the cover cache with two callers (bench/oxtel_app/run).
add_executable(cover_cache_bench ${CMAKE_SOURCE_DIR}/bench/oxtel_app/cover_cache_bench.cpp)
target_compile_options(cover_cache_bench PRIVATE ${QUOBRA_WARNINGS})
target_link_libraries(cover_cache_bench PRIVATE quobra_oxtel_app)
set_target_properties(cover_cache_bench PROPERTIES EXCLUDE_FROM_ALL ON)

quobra_test(oxtel_start_screen_test
  SOURCES start_screen_test.cpp
  DEPS quobra_oxtel_app quobra_settings quobra_toolkit_test_fonts)

if(QUOBRA_TESTS)
  add_test(NAME oxtel_start_screen_window_test
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/start_screen_window_test.sh $<TARGET_FILE:oxtel> $<TARGET_FILE:quobra>
            $<TARGET_FILE:xdnd-send> ${CMAKE_CURRENT_SOURCE_DIR}/start_screen_reference)
  set_tests_properties(oxtel_start_screen_window_test PROPERTIES LABELS window TIMEOUT 120)
endif()

quobra_fuzzer(start_screen_text
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/start_screen_text_fuzz.cpp
  DEPS quobra_oxtel_app)

quobra_fuzzer(sfx_screen_texts
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/sfx_screen_texts_fuzz.cpp
  DEPS quobra_oxtel_app)

quobra_test(oxtel_sfx_screen_test
  SOURCES sfx_screen_test.cpp
  DEPS quobra_oxtel_app quobra_settings quobra_toolkit_test_fonts)
if(QUOBRA_TESTS)
  add_dependencies(oxtel_sfx_screen_test oxtel quobra)
endif()
if(QUOBRA_TESTS)
  add_test(NAME oxtel_sfx_window_test
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sfx_window_test.sh $<TARGET_FILE:quobra> $<TARGET_FILE:oxtel>
                   ${CMAKE_CURRENT_SOURCE_DIR}/sfx_reference)
  set_tests_properties(oxtel_sfx_window_test PROPERTIES LABELS window TIMEOUT 120)
endif()

# Benchmark of the self-extractor's job beside quobra x (bench/oxtel_sfx/run).
add_executable(sfx_job_bench ${CMAKE_SOURCE_DIR}/bench/oxtel_sfx/sfx_job_bench.cpp)
target_compile_options(sfx_job_bench PRIVATE ${QUOBRA_WARNINGS})
target_link_libraries(sfx_job_bench PRIVATE quobra_oxtel_app)
set_target_properties(sfx_job_bench PROPERTIES EXCLUDE_FROM_ALL ON)

quobra_test(oxtel_extraction_start_test
  SOURCES extraction_start_test.cpp
  DEPS quobra_oxtel_app quobra_settings)
if(QUOBRA_TESTS)
  add_dependencies(oxtel_extraction_start_test quobra)
endif()

if(QUOBRA_TESTS)
  add_test(NAME oxtel_extract_delete_window_test
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/extract_delete_window_test.sh $<TARGET_FILE:oxtel> $<TARGET_FILE:quobra>)
  set_tests_properties(oxtel_extract_delete_window_test PROPERTIES LABELS window TIMEOUT 120)
endif()
