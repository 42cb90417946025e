/*
 * Stores the translated rows as constexpr arrays of string views, an array for each language but
 * English, and returns the requested one as a span. A request goes from the language number
 * through kTables, a list of pointers whose slots follow the numbering in translate.h, to the
 * rows. Spans and views point into static storage, so nothing is allocated or copied and they stay
 * valid for the whole run. lookup_translation walks the span from the front and takes the first
 * row whose key equals the text byte for byte.
 */
#include "i18n/translation_tables.h"

#include <array>

namespace quobra {

namespace {

// Keys in table order: the five file-manager menu labels (the ellipsis is the
// single character U+2026) and the title of the archiver's save dialog.
constexpr std::size_t kRows = 6;
using Table = std::array<TranslationRow, kRows>;

// The length is fixed by kRows: a row too many does not compile, but a row too few does, and
// leaves a last row of two empty views. Change kRows and the nine tables together.
constexpr Table kChinese{{
    {"Add to archive…", "添加到压缩文件…"},
    {"Add to archive here", "在此处添加到压缩文件"},
    {"Extract files…", "解压文件…"},
    {"Extract here", "解压到此处"},
    {"Extract to its own folder", "解压到单独的文件夹"},
    {"Save the archive as", "将压缩文件另存为"},
}};

constexpr Table kHindi{{
    {"Add to archive…", "संग्रह में जोड़ें…"},
    {"Add to archive here", "यहीं संग्रह में जोड़ें"},
    {"Extract files…", "फ़ाइलें निकालें…"},
    {"Extract here", "यहाँ निकालें"},
    {"Extract to its own folder", "अलग फ़ोल्डर में निकालें"},
    {"Save the archive as", "संग्रह को इस नाम से सहेजें"},
}};

constexpr Table kSpanish{{
    {"Add to archive…", "Añadir al archivo…"},
    {"Add to archive here", "Añadir al archivo aquí"},
    {"Extract files…", "Extraer archivos…"},
    {"Extract here", "Extraer aquí"},
    {"Extract to its own folder", "Extraer en su propia carpeta"},
    {"Save the archive as", "Guardar el archivo como"},
}};

constexpr Table kArabic{{
    {"Add to archive…", "إضافة إلى أرشيف…"},
    {"Add to archive here", "إضافة إلى أرشيف هنا"},
    {"Extract files…", "استخراج الملفات…"},
    {"Extract here", "استخراج هنا"},
    {"Extract to its own folder", "استخراج إلى مجلد خاص به"},
    {"Save the archive as", "حفظ الأرشيف باسم"},
}};

constexpr Table kFrench{{
    {"Add to archive…", "Ajouter à une archive…"},
    {"Add to archive here", "Ajouter à une archive ici"},
    {"Extract files…", "Extraire les fichiers…"},
    {"Extract here", "Extraire ici"},
    {"Extract to its own folder", "Extraire dans son propre dossier"},
    {"Save the archive as", "Enregistrer l’archive sous"},
}};

constexpr Table kBengali{{
    {"Add to archive…", "আর্কাইভে যোগ করুন…"},
    {"Add to archive here", "এখানে আর্কাইভে যোগ করুন"},
    {"Extract files…", "ফাইল এক্সট্র্যাক্ট করুন…"},
    {"Extract here", "এখানে এক্সট্র্যাক্ট করুন"},
    {"Extract to its own folder", "নিজস্ব ফোল্ডারে এক্সট্র্যাক্ট করুন"},
    {"Save the archive as", "আর্কাইভটি এই নামে সংরক্ষণ করুন"},
}};

constexpr Table kPortuguese{{
    {"Add to archive…", "Adicionar ao arquivo…"},
    {"Add to archive here", "Adicionar ao arquivo aqui"},
    {"Extract files…", "Extrair arquivos…"},
    {"Extract here", "Extrair aqui"},
    {"Extract to its own folder", "Extrair para uma pasta própria"},
    {"Save the archive as", "Salvar o arquivo como"},
}};

constexpr Table kRussian{{
    {"Add to archive…", "Добавить в архив…"},
    {"Add to archive here", "Добавить в архив здесь"},
    {"Extract files…", "Извлечь файлы…"},
    {"Extract here", "Извлечь сюда"},
    {"Extract to its own folder", "Извлечь в отдельную папку"},
    {"Save the archive as", "Сохранить архив как"},
}};

constexpr Table kIndonesian{{
    {"Add to archive…", "Tambahkan ke arsip…"},
    {"Add to archive here", "Tambahkan ke arsip di sini"},
    {"Extract files…", "Ekstrak berkas…"},
    {"Extract here", "Ekstrak di sini"},
    {"Extract to its own folder", "Ekstrak ke foldernya sendiri"},
    {"Save the archive as", "Simpan arsip sebagai"},
}};

// The position is the LanguageIndex, so slot 4 must be Arabic and slot 8 Russian; the tables share
// one type, so a swapped pair would still compile. Slot 0 is null because English texts are the
// keys themselves.
constexpr std::array<const Table*, 10> kTables{
    nullptr, &kChinese, &kHindi, &kSpanish, &kArabic,
    &kFrench, &kBengali, &kPortuguese, &kRussian, &kIndonesian,
};

}  // namespace

std::span<const TranslationRow> translation_table(LanguageIndex language) {
  // The remainder keeps any byte inside the ten slots: 14 gives 4, and even kUnknownLanguage (255)
  // gives 5.
  const Table* table = kTables[language % 10];
  // With an empty span lookup_translation finds no row and returns the English text it was given.
  if (table == nullptr) return {};
  return {table->data(), table->size()};
}

}  // namespace quobra
