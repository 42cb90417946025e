# Cover pictures: decoders of the offered picture formats, the Lanczos3
# window resampler and the baseline JPEG encoder.
quobra_library(quobra_cover
  SOURCES cover_import.cpp picture_decoders.cpp bmp_reader.cpp png_decoder.cpp jpeg_codec.cpp webp_decoder.cpp
          gif_decoder.cpp lanczos_resampler.cpp
  DEPS quobra_util fmt::fmt PkgConfig::PNG PkgConfig::JPEG PkgConfig::WEBP ${GIF_LIBRARY})

quobra_test(cover_import_test
  SOURCES cover_import_test.cpp
  DEPS quobra_cover quobra_test_support)

quobra_fuzzer(cover_import SOURCES ${CMAKE_SOURCE_DIR}/fuzz/cover_import_fuzz.cpp DEPS quobra_cover)

# The import benchmark (bench/cover/run); not part of the tests.
add_executable(cover_bench ${CMAKE_SOURCE_DIR}/bench/cover/cover_bench.cpp)
target_link_libraries(cover_bench PRIVATE quobra_cover)
set_target_properties(cover_bench PROPERTIES EXCLUDE_FROM_ALL ON)
