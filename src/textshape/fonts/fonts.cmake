# Subsets of the Debian font packages, made with hb-subset into the build
# folder (rebuilt only when the source font or the catalogue changes) and
# assembled into quobra_embedded_fonts with .incbin. No font file is kept in
# the repository.

find_program(HB_SUBSET hb-subset REQUIRED)

set(font_out ${CMAKE_CURRENT_BINARY_DIR}/fonts)
file(MAKE_DIRECTORY ${font_out})

set(inter /usr/share/fonts/opentype/inter)
set(noto /usr/share/fonts/truetype/noto)
set(latin_blocks "0-7F,A0-24F,300-36F,370-3FF,400-52F,1E00-1EFF,1F00-1FFF,2000-206F,2190-21FF,25A0-25FF,2713")
set(devanagari_blocks "20-7E,A0,D7,900-97F,A8E0-A8FF,1CD0-1CFF,200B-200D,2010-2014,2018-201D,2026,25CC")
set(bengali_blocks "20-7E,A0,D7,964-965,980-9FF,200B-200D,2010-2014,2018-201D,2026,25CC")
set(arabic_blocks "20-7E,A0,D7,600-6FF,750-77F,8A0-8FF,FB50-FDFF,FE70-FEFF,200B-200F,2010-2014,2018-201D,2026,25CC")
# The replacement character, which the programs set in for bytes that are not
# UTF-8 and which none of the faces above holds.
set(replacement_blocks "FFFD")

# name | source file | unicodes
set(quobra_font_table
  "inter-light|${inter}/Inter-Light.otf|${latin_blocks}"
  "inter-medium|${inter}/Inter-Medium.otf|${latin_blocks}"
  "inter-display-extralight|${inter}/InterDisplay-ExtraLight.otf|${latin_blocks}"
  "inter-display-medium|${inter}/InterDisplay-Medium.otf|${latin_blocks}"
  "noto-sans-devanagari-regular|${noto}/NotoSansDevanagari-Regular.ttf|${devanagari_blocks}"
  "noto-sans-devanagari-medium|${noto}/NotoSansDevanagari-Medium.ttf|${devanagari_blocks}"
  "noto-sans-bengali-regular|${noto}/NotoSansBengali-Regular.ttf|${bengali_blocks}"
  "noto-sans-bengali-medium|${noto}/NotoSansBengali-Medium.ttf|${bengali_blocks}"
  "noto-sans-arabic-regular|${noto}/NotoSansArabic-Regular.ttf|${arabic_blocks}"
  "noto-sans-arabic-medium|${noto}/NotoSansArabic-Medium.ttf|${arabic_blocks}"
  "noto-sans-light|${noto}/NotoSans-Light.ttf|${replacement_blocks}"
  "noto-sans-medium|${noto}/NotoSans-Medium.ttf|${replacement_blocks}"
  "jetbrains-mono-regular|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf|${latin_blocks}")

set(font_files "")
foreach(row IN LISTS quobra_font_table)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 source)
  list(GET fields 2 unicodes)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "Font ${source} is missing: scripts/deps installs the font packages")
  endif()
  add_custom_command(OUTPUT ${font_out}/${name}.font
    COMMAND ${HB_SUBSET} --font-file=${source} --unicodes=${unicodes} --layout-features=* --no-hinting
            --output-file=${font_out}/${name}.font
    DEPENDS ${source}
    COMMENT "Subsetting ${name}" VERBATIM)
  list(APPEND font_files ${font_out}/${name}.font)
endforeach()

# The Chinese face is built in whole: every character Noto Sans SC Thin
# holds (the Han extensions beyond the Basic Multilingual Plane, bopomofo,
# kana, Hangul and the enclosed forms as well as the common blocks), so a
# name in any of them is drawn on a machine without a CJK system font. It
# is far larger than the others: it is cut without layout tables (Han needs
# no shaping, and the Japanese, Korean and Traditional forms they reach
# would double it) and without vertical metrics, its outlines are freed of
# subroutines (larger, but they compress better and draw without calls), and
# it is stored compressed with zstd, which both programs already link. It is
# unpacked once at run time (embedded_fonts.h).
find_program(QUOBRA_ZSTD zstd REQUIRED)
set(han_font /usr/share/fonts/opentype/noto/NotoSansCJK-Thin.ttc)
add_custom_command(OUTPUT ${font_out}/noto-sans-sc-thin.font
  COMMAND ${HB_SUBSET} --font-file=${han_font} --face-index=2 --unicodes=* --layout-features= --no-hinting
          --desubroutinize --drop-tables+=GSUB,GPOS,GDEF,BASE,vhea,vmtx,VORG
          --output-file=${font_out}/noto-sans-sc-thin.otf
  COMMAND ${QUOBRA_ZSTD} -19 -q -f --no-progress ${font_out}/noto-sans-sc-thin.otf -o ${font_out}/noto-sans-sc-thin.font
  DEPENDS ${han_font}
  COMMENT "Subsetting and compressing noto-sans-sc-thin" VERBATIM)

# In EmbeddedFont order.
set(embed_order inter-light inter-medium inter-display-extralight inter-display-medium
    noto-sans-devanagari-regular noto-sans-devanagari-medium noto-sans-bengali-regular
    noto-sans-bengali-medium noto-sans-arabic-regular noto-sans-arabic-medium
    noto-sans-sc-thin noto-sans-light noto-sans-medium jetbrains-mono-regular)
set(enum_names InterLight InterMedium InterDisplayExtraLight InterDisplayMedium
    NotoSansDevanagariRegular NotoSansDevanagariMedium NotoSansBengaliRegular NotoSansBengaliMedium
    NotoSansArabicRegular NotoSansArabicMedium NotoSansScThin NotoSansLight NotoSansMedium JetBrainsMonoRegular)
set(QUOBRA_EMBED_LINES "")
set(QUOBRA_EMBED_CASES "")
set(all_fonts "")
foreach(name enum IN ZIP_LISTS embed_order enum_names)
  string(REPLACE "-" "_" symbol "quobra_font_${name}")
  string(APPEND QUOBRA_EMBED_LINES "QUOBRA_EMBED(${symbol}, \"${font_out}/${name}.font\")\n")
  string(APPEND QUOBRA_EMBED_CASES "    case EmbeddedFont::${enum}:\n      return between(${symbol}, ${symbol}_end);\n")
  list(APPEND all_fonts ${font_out}/${name}.font)
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/fonts/stored_fonts.cpp.in ${font_out}/stored_fonts.cpp @ONLY)
add_custom_target(quobra_font_subsets DEPENDS ${all_fonts})
# Compiled on its own: a unity batch would not carry the font files it
# includes as dependencies, and a changed subset would not reach the programs.
set_source_files_properties(${font_out}/stored_fonts.cpp PROPERTIES OBJECT_DEPENDS "${all_fonts}"
                            SKIP_UNITY_BUILD_INCLUSION ON)

quobra_library(quobra_embedded_fonts SOURCES ${font_out}/stored_fonts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/embedded_fonts.cpp DEPS PkgConfig::ZSTD Threads::Threads)
add_dependencies(quobra_embedded_fonts quobra_font_subsets)

# The licences of the embedded faces, as the Debian packages hold them: copied
# beside the programs in the build and installed with them.
set(licence_out ${CMAKE_BINARY_DIR}/font-licences)
set(licence_files "")
foreach(package fonts-inter fonts-noto-core fonts-noto-extra fonts-noto-cjk-extra fonts-jetbrains-mono)
  add_custom_command(OUTPUT ${licence_out}/${package}.txt
    COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/${package}/copyright ${licence_out}/${package}.txt
    DEPENDS /usr/share/doc/${package}/copyright VERBATIM)
  list(APPEND licence_files ${licence_out}/${package}.txt)
endforeach()
# JetBrains Mono's copyright file points to Debian's copy of its licence.
add_custom_command(OUTPUT ${licence_out}/Apache-2.0.txt
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/common-licenses/Apache-2.0 ${licence_out}/Apache-2.0.txt
  DEPENDS /usr/share/common-licenses/Apache-2.0 VERBATIM)
list(APPEND licence_files ${licence_out}/Apache-2.0.txt)
add_custom_target(quobra_font_licences ALL DEPENDS ${licence_files})
install(FILES ${licence_files} DESTINATION share/doc/quobra/font-licences)
