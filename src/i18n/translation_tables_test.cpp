// Checks of the translation catalogue as data: the keys the windows use, byte
// for byte, in every table; placeholders and line breaks kept; fixed rows
// unchanged; and no literal key in the window sources that the catalogue
// lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "i18n/translation_tables.h"
#include "util/utf8_check.h"

namespace quobra {
namespace {

using testing_support::LanguageGuard;

// Every key in storage order, exactly as the windows write it. Holding the
// list here, rather than reading it back from the tables, is what catches a
// key retyped with three full stops for "…" or straight quotes for “ ”.
constexpr std::string_view kCatalogueKeys[] = {
    "UPDATE",
    "Quobra {} is available",
    "You have {}. The download page has the new version.",
    "Download",
    "ABOUT",
    "Version {}",
    "Close",
    "About Quobra",
    "ANALYSING",
    "FINISHING",
    "COMPRESSING",
    "Cancel",
    "DONE",
    "DONE · SOME FILES SKIPPED",
    "Show in folder",
    "Compress more",
    "Release to compress",
    "Drop a file or a folder to compress it",
    "or",
    "choose files",
    "choose a folder",
    "Choose files",
    "Choose a folder",
    "Running as administrator: Windows blocks drag and drop from Explorer.",
    "Use the links above, or start quobra normally (not as administrator).",
    "SAVE TO",
    "Destination folder",
    "Browse",
    "Where should the .qob archives be saved?",
    "Choose the files to compress",
    "Choose the folder to compress",
    "Choose a destination folder first.",
    "Cannot use the destination folder: {}",
    "{} items",
    "Cancelled. Nothing was written.",
    "Internal error while compressing.",
    "Fast",
    "Medium",
    "Best",
    "Ratio",
    "Time",
    "Size",
    "{} of {}",
    "Distributed by Felmora",
    "LANGUAGE",
    "1 file",
    "1 folder",
    "1 item",
    "1 item deleted from the archive.",
    "ARCHIVE SIZE",
    "ATTRIBUTES",
    "About Oxtel",
    "Back (Alt+Left)",
    "CONTAINS",
    "Cancelled.",
    "Cannot open the archive",
    "Cannot read this file",
    "Choose a .qob archive",
    "Close the archive",
    "Copy all the text",
    "Copy the path",
    "DELETE",
    "DELETING",
    "DETAILS",
    "Delete",
    "Delete from the archive (Del)",
    "Delete {} items?",
    "Delete “{}”?",
    "Double-click to open · Right-click for more · Del deletes",
    "Drop a .qob, ZIP, TAR or GZ archive",
    "ENCRYPTED ARCHIVE",
    "ENCRYPTION",
    "EXTRACT",
    "EXTRACT TO",
    "EXTRACTING",
    "Enter the password",
    "Every file was decompressed and its checksum verified.",
    "Extract",
    "Extract all",
    "Extract everything (Ctrl+E with nothing selected)",
    "Extract the selection (Ctrl+E)",
    "Extract the whole archive",
    "Extract {}",
    "Extract {} items",
    "Extract “{}”",
    "Extracted, with warnings",
    "Extraction failed",
    "Extract…",
    "FILE NAME",
    "FILES",
    "FOLDER",
    "FOLDERS",
    "File",
    "Find (Ctrl+F)",
    "Folder",
    "Forward (Alt+Right)",
    "IF A FILE ALREADY EXISTS",
    "Internal error.",
    "Keep both",
    "Keep the folders",
    "METHOD",
    "MODIFIED",
    "Next to the archive, without a new folder",
    "Quobra archive",
    "None",
    "Normal",
    "Nothing matches “{}”.",
    "Nothing was deleted",
    "OPENING",
    "Open",
    "Open another archive",
    "Open folder",
    "Open in Notepad",
    "Open the whole file in Notepad",
    "Open with its program",
    "Password",
    "READING",
    "RECENT ARCHIVES",
    "Read-only",
    "Release to open",
    "Replace it",
    "SIZE",
    "SPACE SAVED",
    "STORED WITH",
    "Search in the whole archive (Ctrl+F)",
    "Search: “{}”",
    "Show",
    "Show or hide the details",
    "Show the files when done",
    "Skip it",
    "Stored (no compression)",
    "TESTING",
    "TYPE",
    "Test",
    "Test the whole archive",
    "Text or hexadecimal view",
    "The archive is damaged",
    "The archive is intact",
    "The free browser for .qob archives",
    "This file is empty.",
    "This folder is empty.",
    "This is not an archive Oxtel can open",
    "Up one folder (Backspace)",
    "View",
    "View the file (F3)",
    "Where should the files be extracted?",
    "Wrap long lines",
    "Wrong password.",
    "binary file",
    "choose an archive",
    "not found",
    "showing the first {}",
    "top level",
    "Oxtel opens .qob, ZIP, TAR, TAR.GZ and GZIP archives. To create a .qob, drop your files on Quobra.",
    "{} ({}) will be removed from the archive. The archive is written again without them: this cannot be undone.",
    "{} extracted to {}",
    "{} file",
    "{} files",
    "{} folders",
    "{} items deleted from the archive.",
    "{} items selected",
    "{} selected",
    "Cannot find {} next to this program.",
    "Cannot start Quobra",
    "Cannot start {}: {}",
    "Go to the website",
    "Open in Oxtel",
    "Switch to Quobra (create archives)",
    "Switch to Oxtel (browse and extract archives)",
    "Open the destination folder",
    "Open the destination folder (last extraction, or the archive's folder)",
    "Sounds: on (click to switch them off)",
    "Sounds: off (click to switch them on)",
    "Add to archive…",
    "Add to archive here",
    "Open with Oxtel",
    "Extract files…",
    "Extract here",
    "Extract to its own folder",
    "Save the archive as",
    "Skins: the colours of the window",
    "Bright colours",
    "Dark colours",
    "SKINS",
    "Remove this skin",
    "Import a skin…",
    "Skin files",
    "Could not import the skin: {}",
    "{} skins",
    "Apply Skin",
    "Legal",
    "LEGAL STATEMENT",
    "Terms for your archives",
    "Whoever opens an archive made with these terms must read them and click I approve before anything is listed or extracted.",
    "Attach to new archives",
    "Save",
    "Read and accept the terms",
    "This archive comes with a legal statement. Read it, then approve it to open the archive.",
    "I approve",
    "Write the terms first.",
    "Cover",
    "COVER",
    "A picture for your archives",
    "Any picture is cropped square and saved at 1024 × 1024. Click the frame to choose one, or drop it on the window.",
    "Click to choose a picture",
    "Choose a cover picture",
    "Pictures",
    "Remove",
    "Choose a picture first.",
    "Package",
    "CREATE PACKAGE",
    "Package files to share or sell",
    "PACKAGE NAME",
    "AUTHOR",
    "Your name, or your studio's",
    "Package name",
    "DESCRIPTION",
    "What is in this package, who it is for…",
    "PASSWORD",
    "CONFIRM PASSWORD",
    "Password again",
    "Attach a EULA (the buyer must approve it to open the package)",
    "Terms of use: licence, what the buyer may and may not do…",
    "DESTINATION FOLDER",
    "Where the package is saved",
    "No files yet — drop some here, or choose them.",
    "Create Package",
    "Internal error while packaging.",
    "Choose files to package",
    "Choose a folder to package",
    "Where should the package be saved?",
    "OPEN PACKAGE",
    "by {}",
    "EULA",
    "This package comes with a EULA. Read it, then click I approve to extract it.",
    "✓ Approved",
    "Where the files are extracted",
    "Internal error while extracting.",
    "{} file extracted to {}",
    "{} left",
    "{} files extracted to {}",
    "Cannot open the package",
    "Split",
    "SPLIT AND EXE",
    "Split into volumes",
    "A volume is a part of the archive. To unpack, extract the first one: the others are read by themselves.",
    "Off",
    "SIZE OF EACH VOLUME",
    "Size of each volume",
    "Create a self-extracting .exe",
    "The .exe carries Oxtel inside it: whoever runs it can unpack the files without installing Quobra.",
    "Enter the size of a volume, or click Off.",
    "Oxtel must be next to quobra to make a .exe archive.",
    "SELF-EXTRACTING ARCHIVE",
    "volumes",
    "TERMS",
    "This archive is encrypted: type its password.",
    "OK",
    "Cannot start the compression: {}",
    "Every archive name from \"{}{}\" to \"{} ({}){}\" is taken in '{}'; nothing was written.",
    "1 patch",
    "{} patches",
    "No cover",
    "Settings cannot be saved: changes last until the window closes.",
    "Settings cannot be saved",
    "No file chooser could ask where to save {}.",
    "save it beside the files",
    "in the destination folder",
    "No file chooser: {}",
    "Cannot add “{}”: it is no longer there.",
    "Cannot add “{}”: access denied.",
    "Cannot add “{}”: it is a link; add the file itself.",
    "Cannot add “{}”: its name is not UTF-8; rename it.",
    "Cannot add “{}”: a pipe or device, not a file.",
    "No files to add: nothing matched the given names.",
};

// A key with its nine expected translations. English has no column, so the text for a language is
// at index language - 1: Arabic (4) is at 3. A list that is too short still compiles and leaves
// empty views at its end.
struct FixedRow {
  std::string_view english;
  std::array<std::string_view, 9> translated;  // zh hi es ar fr bn pt ru id
};

// Rows whose translations are settled: the ones every language is measured
// by, and the file-manager menu labels already written into installed menus.
const FixedRow kFixedRows[] = {
    {"Cancel",
     {"取消", "रद्द करें", "Cancelar", "إلغاء", "Annuler", "বাতিল", "Cancelar", "Отмена", "Batal"}},
    {"{} of {}",
     {"{} / {}", "{} / {}", "{} de {}", "{} / {}", "{} sur {}", "{} / {}", "{} de {}", "{} из {}", "{} dari {}"}},
    {"{} files extracted to {}",
     {"{} 个文件已解压到 {}", "{} फ़ाइलें {} में निकाली गईं", "{} archivos extraídos a {}", "{} ملفات تم استخراجها إلى {}", "{} fichiers extraits vers {}", "{} টি ফাইল {} এ এক্সট্র্যাক্ট হয়েছে", "{} arquivos extraídos para {}", "{} файлов извлечено в {}", "{} berkas diekstrak ke {}"}},
    {"Add to archive…",
     {"添加到压缩文件…", "संग्रह में जोड़ें…", "Añadir al archivo…", "إضافة إلى أرشيف…", "Ajouter à une archive…",
      "আর্কাইভে যোগ করুন…", "Adicionar ao arquivo…", "Добавить в архив…", "Tambahkan ke arsip…"}},
    {"Add to archive here",
     {"在此处添加到压缩文件", "यहीं संग्रह में जोड़ें", "Añadir al archivo aquí", "إضافة إلى أرشيف هنا",
      "Ajouter à une archive ici", "এখানে আর্কাইভে যোগ করুন", "Adicionar ao arquivo aqui", "Добавить в архив здесь",
      "Tambahkan ke arsip di sini"}},
    {"Extract files…",
     {"解压文件…", "फ़ाइलें निकालें…", "Extraer archivos…", "استخراج الملفات…", "Extraire les fichiers…",
      "ফাইল এক্সট্র্যাক্ট করুন…", "Extrair arquivos…", "Извлечь файлы…", "Ekstrak berkas…"}},
    {"Extract here",
     {"解压到此处", "यहाँ निकालें", "Extraer aquí", "استخراج هنا", "Extraire ici", "এখানে এক্সট্র্যাক্ট করুন",
      "Extrair aqui", "Извлечь сюда", "Ekstrak di sini"}},
    {"Extract to its own folder",
     {"解压到单独的文件夹", "अलग फ़ोल्डर में निकालें", "Extraer en su propia carpeta", "استخراج إلى مجلد خاص به",
      "Extraire dans son propre dossier", "নিজস্ব ফোল্ডারে এক্সট্র্যাক্ট করুন", "Extrair para uma pasta própria",
      "Извлечь в отдельную папку", "Ekstrak ke foldernya sendiri"}},
    {"1 patch",
     {"1 个音色", "1 पैच", "1 sonido", "رقعة واحدة", "1 son", "১টি প্যাচ", "1 timbre", "1 патч", "1 suara"}},
    {"{} patches",
     {"{} 个音色", "{} पैच", "{} sonidos", "عدد الرقع: {}", "{} sons", "{}টি প্যাচ", "{} timbres", "Патчей: {}", "{} suara"}},
    {"Save the archive as",
     {"将压缩文件另存为", "संग्रह को इस नाम से सहेजें", "Guardar el archivo como", "حفظ الأرشيف باسم",
      "Enregistrer l’archive sous", "আর্কাইভটি এই নামে সংরক্ষণ করুন", "Salvar o arquivo como", "Сохранить архив как",
      "Simpan arsip sebagai"}},
};

// Counts occurrences that do not overlap, since the search resumes after the whole match: "{}{}"
// holds two "{}", and four full stops hold one "...". The part must not be empty, or the search
// would find the same place for ever.
std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Decodes well-formed UTF-8 (checked before use).
std::vector<char32_t> code_points(std::string_view text) {
  // Walks from lead byte to lead byte and reads the continuation bytes without looking for the end
  // of the text, so a sequence cut short must not be passed in.
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
    // otherwise four.
    std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte; each continuation byte then adds six more. For "…"
    // (E2 80 A6) the value goes from 0x2 to 0x80 to 0x2026.
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

// Letters of the Latin and Cyrillic alphabets the tables use.
bool is_lower(char32_t c) {
  // The middle range is Latin-1 from ß to ÿ without the division sign (0xF7); the last is
  // Cyrillic, from а to џ. Digits, punctuation and scripts without case are neither lower nor
  // upper.
  return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x430 && c <= 0x45F);
}
bool is_upper(char32_t c) {
  // The Latin-1 range leaves out the multiplication sign (0xD7), which sits among the capitals, so
  // the "×" in a size such as "1024 × 1024" is not counted as a letter.
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x400 && c <= 0x42F);
}

// A heading such as "EXTRACT TO": only capitals, and more than an
// abbreviation ("OK" may well become "Aceptar").
bool is_heading(std::string_view key) {
  // "SAVE TO" has six capitals and is a heading; "OK" has two and is not; "Version {}" is ruled
  // out at its "e". Spaces, signs and placeholders neither help nor hinder.
  std::size_t capitals = 0;
  for (char32_t c : code_points(key)) {
    // A single small letter settles the answer, however many capitals came before it.
    if (is_lower(c)) return false;
    capitals += is_upper(c);
  }
  return capitals >= 3;
}

// Compares the tables with the list above row by row, so a key that is missing, added, moved or
// retyped in one language shows up with its row number.
TEST(Catalogue, EveryTableHoldsEveryKeyOnceInOrder) {
  // The set drops repeats, so a smaller size than the list's betrays a duplicate. A second row
  // with the same key could never be reached, because lookup_translation stops at the first match.
  std::set<std::string_view> distinct(std::begin(kCatalogueKeys), std::end(kCatalogueKeys));
  ASSERT_EQ(distinct.size(), std::size(kCatalogueKeys)) << "a key is listed twice";
  EXPECT_TRUE(translation_table(0).empty());
  for (LanguageIndex language = 1; language < 10; ++language) {
    auto table = translation_table(language);
    // This has to stop the test rather than just report: the loop below runs to the table's size
    // and indexes kCatalogueKeys with it, so a longer table would read past the list.
    ASSERT_EQ(table.size(), std::size(kCatalogueKeys)) << language_code(language);
    for (std::size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i].english, kCatalogueKeys[i]) << language_code(language) << " row " << i;
    }
  }
}

// Checks the form of each translation against its key, not its meaning. The failures carry the
// language code and the English key, which is enough to find the row.
TEST(Catalogue, TranslationsKeepPlaceholdersLinesAndCase) {
  // The languages whose script has capitals. Chinese, Hindi, Arabic and Bengali have no letter
  // case, so the heading rule does not apply to them.
  const std::set<LanguageIndex> cased{3, 5, 7, 8, 9};  // es fr pt ru id
  for (LanguageIndex language = 1; language < 10; ++language) {
    for (const TranslationRow& row : translation_table(language)) {
      // Both parts are turned into std::string first because string views cannot be joined with +.
      const std::string where = std::string(language_code(language)) + ": " + std::string(row.english);
      std::string_view t = row.translated;
      // Ends the test on malformed text, since code_points below relies on complete sequences.
      ASSERT_TRUE(is_valid_utf8(t)) << where;
      EXPECT_FALSE(t.empty()) << where;
      // fill_placeholders matches values to placeholders by position: one too few would drop a
      // value, one too many would show as "{}" on the screen. The counts are compared here, not
      // which value lands where.
      EXPECT_EQ(count_of(t, "{}"), count_of(row.english, "{}")) << where;
      // Any other brace would be shown as it stands, since only "{}" is filled.
      EXPECT_EQ(count_of(t, "{") + count_of(t, "}"), 2 * count_of(t, "{}")) << where;
      // Lines are compared by number of breaks, so a translation may break at other words than its
      // key but must have as many lines.
      EXPECT_EQ(count_of(t, "\n"), count_of(row.english, "\n")) << where;
      EXPECT_EQ(count_of(t, "\r"), 0u) << where;
      EXPECT_EQ(count_of(t, "..."), 0u) << where << " (three full stops for …)";
      auto points = code_points(t);
      // Looks at the plain space alone, at both ends. Such a space is hard to see in the table and
      // would shift the text where it is shown or joined to another.
      EXPECT_FALSE(points.front() == ' ' || points.back() == ' ') << where;
      // Works in one direction: a key in capitals needs a translation without small letters, while
      // a translation in capitals for an ordinary key is not reported. "SIZE" is tested this way;
      // "Size" is not.
      if (cased.count(language) && is_heading(row.english)) {
        EXPECT_TRUE(std::none_of(points.begin(), points.end(), is_lower)) << where << " is a heading";
      }
    }
  }
}

// Goes through lookup_translation and tr rather than reading the tables, so it also covers the
// choice of table by CURRENT_LANGUAGE and the filling of values. The guard restores the language
// even when a check fails.
TEST(Catalogue, SettledRowsAreExact) {
  LanguageGuard guard;
  for (const FixedRow& row : kFixedRows) {
    for (LanguageIndex language = 1; language < 10; ++language) {
      CURRENT_LANGUAGE = language;
      // The shift by one skips English: language 1 (Chinese) reads column 0 and language 9
      // (Indonesian) column 8.
      EXPECT_EQ(lookup_translation(row.english), row.translated[language - 1])
          << language_code(language) << ": " << row.english;
    }
  }
  CURRENT_LANGUAGE = 4;
  // The values are isolated from the right-to-left sentence around them.
  EXPECT_EQ(tr("{} files extracted to {}", 12, "/tmp/out"),
            "\u206812\u2069 ملفات تم استخراجها إلى \u2068/tmp/out\u2069");
  // The same kind of call in a left-to-right language: neither the Russian template nor the
  // numbers hold a right-to-left letter, so the values go in without isolate marks.
  CURRENT_LANGUAGE = 8;
  EXPECT_EQ(tr("{} of {}", 3, 7), "3 из 7");
}

// A count in a sentence: the extractor sets "1 file" or "{} files" into its
// toast and its delete question, and sets bare numbers into the rest. The
// rows this catalogue words itself must read right for one and for many,
// which takes a wording without agreement where a language inflects for the
// number (Russian's three forms, Arabic's counted nouns, Romance participles).
std::string file_count(std::uint64_t n) { return n == 1 ? tr("1 file") : tr("{} files", n); }

// Builds whole sentences with one and with several files and compares them to the exact text. The
// arguments are themselves translated, so a sentence is right only when the inner count and the
// outer template fit together.
TEST(Catalogue, CountsReadRightForOneAndForMany) {
  LanguageGuard guard;
  // The key must stay identical to the catalogue's, character for character; with any difference
  // tr would fall back to this English sentence.
  const std::string removed =
      "{} ({}) will be removed from the archive. The archive is written again without them: this cannot be undone.";
  // Both texts are finished strings, made while the case's language was current. The number is
  // kept for the failure message.
  struct Case {
    LanguageIndex language;
    std::string shown, expected;
  };
  // Two lookups are nested here: file_count gives "1 file" or "{} files" in the current language,
  // and that text becomes the first value of the outer sentence.
  auto toast = [](std::uint64_t n) { return tr("{} extracted to {}", file_count(n), "/home/ada"); };
  auto deleting = [&](std::uint64_t n, std::string_view size) { return tr(removed, file_count(n), size); };
  auto cases = [&](LanguageIndex language) -> std::vector<Case> {
    // Must come before the lists below: tr reads CURRENT_LANGUAGE at the moment of the call, so
    // the strings take the language set here.
    CURRENT_LANGUAGE = language;
    switch (language) {
      case 7:
        // The Portuguese sentence names the finished extraction first and puts the count after a
        // colon, so "concluída" agrees with "Extração" and not with the files: the same words
        // serve 1 and 2.
        return {{7, toast(1), "Extração concluída: 1 arquivo em /home/ada"},
                {7, toast(2), "Extração concluída: 2 arquivos em /home/ada"},
                {7, deleting(1, "21 B"), "O seguinte será removido do arquivo compactado: 1 arquivo (21 B). O arquivo é "
                                         "gravado novamente sem esse conteúdo: isso não pode ser desfeito."},
                {7, tr("{} selected", 1), "Seleção: 1"}};
      case 3:
        // Spanish follows the same pattern. In the last case the value is a duration, "1 s", and
        // the label "tiempo restante:" reads well with any amount.
        return {{3, toast(1), "Extracción terminada: 1 archivo en /home/ada"},
                {3, toast(2), "Extracción terminada: 2 archivos en /home/ada"},
                {3, deleting(1, "21 B"), "Lo siguiente se quitará del archivo comprimido: 1 archivo (21 B). El archivo "
                                         "se vuelve a escribir sin ello: no se puede deshacer."},
                {3, tr("{} selected", 1), "Selección: 1"},
                {3, tr("{} left", "1 s"), "tiempo restante: 1 s"}};
      case 5:
        // The participle "retiré" agrees with "Ceci", which stays singular whatever the number of
        // files that follows.
        return {{5, toast(1), "Extraction terminée : 1 fichier dans /home/ada"},
                {5, toast(2), "Extraction terminée : 2 fichiers dans /home/ada"},
                {5, deleting(1, "21 B"), "Ceci sera retiré de l’archive : 1 fichier (21 B). L’archive est réécrite sans "
                                         "ce contenu : cette opération est irréversible."},
                {5, tr("{} selected", 1), "Sélection : 1"}};
      case 8:
        // Russian would inflect the noun differently after 1, 5 and 22. "файлов: 5" and "файлов:
        // 22" avoid this by placing the number after a fixed form, and one file has its own row.
        // The template "{}, {}" in the last case is no catalogue key, so it comes back unchanged
        // and just joins the two translated counts.
        return {{8, toast(1), "Извлечено (1 файл) в /home/ada"},
                {8, toast(5), "Извлечено (файлов: 5) в /home/ada"},
                {8, toast(22), "Извлечено (файлов: 22) в /home/ada"},
                {8, deleting(1, "21 B"), "Из архива будет удалено выбранное (1 файл, 21 B). Архив будет записан заново "
                                         "без него: это действие нельзя отменить."},
                {8, tr("{}, {}", file_count(3), tr("{} folders", 2)), "файлов: 3, папок: 2"}};
      case 2:
        // In Hindi the count follows a colon as well, so the verb before it does not change
        // between 1 and 5 files.
        return {{2, toast(1), "निकालना पूरा हुआ: 1 फ़ाइल, /home/ada में"},
                {2, toast(5), "निकालना पूरा हुआ: 5 फ़ाइलें, /home/ada में"},
                {2, deleting(1, "21 B"), "संग्रह से हटाया जाएगा: 1 फ़ाइल (21 B)। संग्रह इस सामग्री के बिना फिर से लिखा "
                                         "जाता है: इसे पूर्ववत नहीं किया जा सकता।"},
                {2, tr("{} selected", 1), "चयनित: 1"}};
      case 4: {
        // Values in a right-to-left sentence stand in isolates.
        auto iso = [](std::string_view v) { return "\u2068" + std::string(v) + "\u2069"; };
        // Isolates nest in the first case: file_count already isolates the 12, and the outer
        // sentence then isolates the whole count phrase as one value. Both pairs of marks belong
        // in the expected text.
        return {{4, toast(12), "تم الاستخراج (" + iso("عدد الملفات: " + iso("12")) + ") إلى " + iso("/home/ada")},
                {4, tr("{} items", 12), "عدد العناصر: " + iso("12")},
                {4, tr("{} items selected", 2), "عدد العناصر المحددة: " + iso("2")},
                {4, tr("{} skins", 89), "عدد المظاهر: " + iso("89")}};
      }
      // Gives no cases for a language without a list above; adding one to the loop below needs a
      // branch here too, or it would pass without testing anything.
      default:
        return {};
    }
  };
  // The order is free, because each call sets its own language before it builds its strings.
  for (LanguageIndex language : {7, 3, 5, 8, 2, 4})
    for (const Case& c : cases(language)) EXPECT_EQ(c.shown, c.expected) << language_code(c.language);

  // "{} file" names a kind ("PDF file"), not a count: no counter word, and
  // the kind where the language puts it.
  const std::pair<LanguageIndex, std::string_view> kinds[] = {
      {1, "PDF 文件"}, {3, "Archivo PDF"}, {5, "Fichier PDF"}, {6, "PDF ফাইল"}, {9, "Berkas PDF"}};
  // The language is set again for each pair, since the loop above leaves Arabic current. Spanish,
  // French and Indonesian put "PDF" after the noun, Chinese and Bengali before it.
  for (const auto& [language, expected] : kinds) {
    CURRENT_LANGUAGE = language;
    EXPECT_EQ(tr("{} file", "PDF"), expected) << language_code(language);
  }
}

// A row that reads like its key is left untranslated unless the language
// writes that word the same way (a loan word, a name, an abbreviation).
TEST(Catalogue, OnlyWordsALanguageSharesStayAsTheirKey) {
  // Accepted as an unchanged row in any language; the lists below are for single languages.
  const std::set<std::string_view> everywhere{"EULA"};
  // Indexed by language - 1, in the order of the FixedRow columns. Empty lists keep their place,
  // since leaving one out would move the later ones to the wrong language.
  const std::set<std::string_view> shared[9] = {
      {},                                                       // zh
      {},                                                       // hi
      {"Normal"},                                               // es
      {},                                                       // ar
      {"Version {}", "Normal", "TYPE", "DESCRIPTION", "volumes", "OK"},  // fr
      {},                                                       // bn
      {"1 item", "Normal", "volumes", "OK"},                    // pt
      {},                                                       // ru
      {"1 folder", "1 item", "FOLDER", "Folder", "Normal", "Legal", "OK"},  // id
  };
  for (LanguageIndex language = 1; language < 10; ++language) {
    for (const TranslationRow& row : translation_table(language)) {
      // Passes over rows that differ from their key. A word in the lists that is translated after
      // all is therefore no failure: the lists permit sameness and do not demand it.
      if (row.translated != row.english || everywhere.count(row.english)) continue;
      EXPECT_TRUE(shared[language - 1].count(row.english))
          << language_code(language) << ": \"" << row.english << "\" is not translated";
    }
  }
}

// Keys are matched byte for byte, without trimming, case folding or replacing of punctuation. Each
// text differs from a real key by a space, a capital, a quote, a dash, a dot or an ellipsis, and
// must come back as it went in.
TEST(Catalogue, NearMissesOfAKeyStayEnglish) {
  LanguageGuard guard;
  CURRENT_LANGUAGE = 5;
  for (std::string_view text : {"Cancel ", "cancel", "Extract...", "Delete \"{}\"?", "Search: \"{}\"",
                                "No files yet - drop some here, or choose them.", "DONE . SOME FILES SKIPPED"}) {
    EXPECT_EQ(lookup_translation(text), text);
  }
  // The counterpart: the properly typed keys are translated in the same language. Without this,
  // the loop above would also pass with an empty table.
  for (std::string_view key : {"Extract…", "Delete “{}”?", "DONE · SOME FILES SKIPPED"}) {
    EXPECT_NE(lookup_translation(key), key);
  }
}

// The string literals a source passes as the first argument of tr(),
// lookup_translation() or lookup_translation_owned(), with
// their lines. A small lexer, not a compiler: it skips comments, character
// literals and other strings, joins adjacent literals and decodes escapes; a
// key passed through a variable or built at run time is not seen.
struct FoundKey {
  // Counted from 1, and taken where the literal begins, which may be below the line of the call's
  // name.
  std::size_t line;
  // The decoded text, joined from adjacent literals. It is a copy, so it outlives the scanner and
  // the source text.
  std::string key;
};

// One cursor, at_, moves forward through the text, and the helpers advance it past what they read.
// A scanner is good for a single pass: after keys_passed_to_tr it stands at the end, and a second
// call finds nothing. The text is only viewed and must outlive the scan.
class SourceScanner {
 public:
  explicit SourceScanner(std::string_view text) : text_(text) {}

  // The order of the tests matters. Comments come first, so a quote inside one opens no string;
  // literals come before words, so the R of a raw string is not taken for a name.
  std::vector<FoundKey> keys_passed_to_tr() {
    std::vector<FoundKey> found;
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (starts("//")) {
        skip_to("\n");
      } else if (starts("/*")) {
        at_ += 2;
        skip_to("*/");
        at_ += 2;
      } else if (at_literal()) {
        // A literal met here is no lookup argument. Reading and dropping it keeps a "tr(" written
        // inside a string from counting as a call.
        read_literal();
      } else if (c == '\'') {
        // A digit separator (1'000) is no character literal.
        if (at_ == 0 || !std::isalnum(static_cast<unsigned char>(text_[at_ - 1]))) skip_quoted('\'');
        else ++at_;
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        // Takes the whole name, so "str" and "attr" are not mistaken for "tr" because of their
        // endings. In a qualified name the part after "::" is read as a word of its own.
        std::string_view word = read_word();
        static const std::set<std::string_view> kLookups{"tr", "lookup_translation", "lookup_translation_owned"};
        if (kLookups.count(word) == 0) continue;
        skip_space();
        // Without a parenthesis the name is a mention or a declaration of something else, and the
        // scan goes on from here.
        if (at_ >= text_.size() || text_[at_] != '(') continue;
        ++at_;
        skip_space();
        // An argument such as a variable is left to the main loop, which continues inside the
        // parentheses and so still finds a lookup nested in them.
        if (!at_literal()) continue;
        // The line has to be taken now, because read_literal moves the cursor and the literals may
        // span several lines.
        FoundKey key{line(), {}};
        // Neighbouring literals form one string in C++, so "Extract " followed by "here", even on
        // the next line, gives the key "Extract here".
        while (at_literal()) {
          key.key += read_literal();
          skip_space();
        }
        found.push_back(std::move(key));
      } else {
        ++at_;
      }
    }
    return found;
  }

 private:
  // Near the end substr returns a shorter piece, which then compares unequal. The cursor may equal
  // the text's size but must not be beyond it, or substr throws.
  bool starts(std::string_view s) const { return text_.substr(at_, s.size()) == s; }
  // Stops on the mark itself, not after it. When there is none, find gives npos, the largest
  // value, and min turns it into the end of the text.
  void skip_to(std::string_view end) { at_ = std::min(text_.find(end, at_), text_.size()); }
  void skip_space() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // Counts the line breaks from the start of the text each time, which is acceptable because it is
  // called once per key found and not per character.
  std::size_t line() const { return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + at_, '\n')); }
  bool at_literal() const { return starts("\"") || starts("R\""); }
  std::string_view read_word() {
    std::size_t start = at_;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
    return text_.substr(start, at_ - start);
  }
  // Starts on the opening quote and ends after the closing one. A backslash also skips the
  // character behind it, so the middle quote of '\'' does not end the literal.
  void skip_quoted(char quote) {
    for (++at_; at_ < text_.size() && text_[at_] != quote; ++at_) {
      if (text_[at_] == '\\') ++at_;
    }
    ++at_;
  }
  // Expects the cursor on a literal, returns its contents as the program would hold them and
  // leaves the cursor after the closing quote.
  std::string read_literal() {
    if (starts("R\"")) {
      std::size_t open = text_.find('(', at_);
      // An R and a quote with no parenthesis after them are no complete raw string: the comma
      // expression moves the cursor to the end, which finishes the scan, and returns an empty
      // text.
      if (open == std::string_view::npos) return at_ = text_.size(), std::string();
      // The delimiter stands between the quote and the parenthesis. For R"x(...)x" it is "x", so
      // the closing mark is )x" and quotes inside the body do not end it.
      std::string close = ")" + std::string(text_.substr(at_ + 2, open - at_ - 2)) + "\"";
      // When the closing mark is not found the body runs to the end of the text, and the min below
      // keeps the cursor from going past it.
      std::size_t end = std::min(text_.find(close, open), text_.size());
      std::string body(text_.substr(open + 1, end - open - 1));
      at_ = std::min(end + close.size(), text_.size());
      return body;
    }
    std::string out;
    for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
      // Ordinary bytes are copied one at a time. This keeps UTF-8 intact, since no byte of a
      // longer sequence equals a quote or a backslash.
      if (text_[at_] != '\\') {
        out += text_[at_];
        continue;
      }
      ++at_;
      char e = at_ < text_.size() ? text_[at_] : '\\';
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        // Adds a single raw byte, so a character written as several \x escapes is put together
        // byte by byte.
        case 'x': out += static_cast<char>(read_number(16, 2)); break;
        case 'u': append_utf8(out, read_number(16, 4)); break;
        case 'U': append_utf8(out, read_number(16, 8)); break;
        default:
          if (e >= '0' && e <= '7') {
            // The first octal digit is the current character, while read_number starts at the next
            // one, hence the step back. For \041 it then reads 0, 4 and 1, which is 33, an
            // exclamation mark.
            --at_;
            out += static_cast<char>(read_number(8, 3));
          } else {
            out += e;  // \" \\ \' \?
          }
      }
    }
    ++at_;
    return out;
  }
  // Reads up to `digits` digits after the current character; leaves at_ on
  // the last one read.
  char32_t read_number(int base, int digits) {
    // Stays 0 when no digit follows. With base 16, "21" gives 2 * 16 + 1 = 33.
    char32_t value = 0;
    for (int n = 0; n < digits && at_ + 1 < text_.size(); ++n) {
      char d = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[at_ + 1])));
      // Anything that is not a digit is mapped to the base itself, so one comparison ends the
      // number both there and at a digit too large for the base, such as 9 in octal.
      int v = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : base;
      if (v >= base) break;
      value = value * static_cast<char32_t>(base) + static_cast<char32_t>(v);
      // Moves only after a digit is accepted; the loop in read_literal then makes the step to the
      // next character itself.
      ++at_;
    }
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Runs the scanner over a small source that holds both the calls it must find and look-alikes it
// must pass over.
TEST(SourceScanner, FindsLiteralFirstArgumentsOnly) {
  constexpr std::string_view kSource = R"src(// tr("in a comment")
/* tr("in a block")
*/ auto a = tr("Cancel", n);
auto b = quobra::lookup_translation_owned( "Extract "
                                           "here");
auto c = str("not ours") + attr("nor this") + tr(name) + "tr(\"inside a string\")";
char q = '"'; int big = 1'000; auto d = tr(R"x(Raw "quoted")x");
auto e = lookup_translation("Extract\u2026\x21\041");
)src";
  auto found = SourceScanner(kSource).keys_passed_to_tr();
  // Copied into pairs because FoundKey has no comparison of its own, and a pair lets one check
  // cover lines, keys and their order.
  std::vector<std::pair<std::size_t, std::string>> got;
  for (const FoundKey& k : found) got.emplace_back(k.line, k.key);
  const std::vector<std::pair<std::size_t, std::string>> expected{
      {3, "Cancel"}, {4, "Extract here"}, {7, "Raw \"quoted\""}, {8, "Extract…!!"}};
  EXPECT_EQ(got, expected);
}

// Window code translates every text it shows, so each literal key it passes
// must be in the catalogue; a missing one would stay English in every
// language. Tests are left out: they may pass unknown texts on purpose. The
// folders need not exist yet.
TEST(Catalogue, WindowSourcesUseOnlyCatalogueKeys) {
  namespace fs = std::filesystem;
  // Built from the list in this file and not from the tables, so a key missing from a table is
  // reported by the table test and not here as well.
  const std::set<std::string_view> keys(std::begin(kCatalogueKeys), std::end(kCatalogueKeys));
  const fs::path root = QUOBRA_SOURCE_DIR;
  std::size_t files = 0;
  for (const char* folder : {"src/launch", "src/window_kit", "src/archiver", "src/skin", "src/oxtel"}) {
    // With an error code, a folder that does not exist is answered with false instead of an
    // exception, and the loop moves on to the next one.
    std::error_code ec;
    if (!fs::is_directory(root / folder, ec)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder, ec)) {
      const fs::path& path = entry.path();
      const std::string name = path.filename().string();
      const std::string ext = path.extension().string();
      // The extension is compared exactly, with its dot; text included from ".inc" files is
      // scanned like any other source.
      if (!entry.is_regular_file() || !(ext == ".cpp" || ext == ".h" || ext == ".inc")) continue;
      if (name.ends_with("_test.cpp") || name.find("_for_tests") != std::string::npos) continue;
      // Binary mode hands over the bytes as stored, without line-end translation. Line numbers are
      // counted from "\n" and so hold for files with "\r\n" too.
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      // An empty file puts no characters in and sets the stream's fail bit; str() still returns an
      // empty text, which yields no keys.
      text << in.rdbuf();
      const std::string source = text.str();
      ++files;
      for (const FoundKey& found : SourceScanner(source).keys_passed_to_tr()) {
        // A failure does not stop the loop, so one run lists the unknown keys of all scanned
        // files, with path and line.
        EXPECT_TRUE(keys.count(found.key)) << path.lexically_relative(root).string() << ":" << found.line
                                           << ": \"" << found.key << "\" is not in the catalogue";
      }
    }
  }
  // With no folder present the test passes without checking anything; the recorded number makes
  // that visible in the test report.
  RecordProperty("window_sources_scanned", static_cast<int>(files));
}

}  // namespace
}  // namespace quobra
