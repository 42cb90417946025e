#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "i18n/translation_tables.h"
#include "settings/test_environment.h"

namespace quobra {
namespace {

using testing_support::LanguageGuard;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

TEST(Translate, FillsPlaceholdersInOrder) {
  LanguageGuard guard;
  CURRENT_LANGUAGE = 0;
  EXPECT_EQ(tr("Cannot open '{}': {}", "a b", 5), "Cannot open 'a b': 5");
  EXPECT_EQ(tr("{} and {}", "one"), "one and {}");
  EXPECT_EQ(tr("no placeholder", 1), "no placeholder");
  EXPECT_EQ(tr("Version {}", "1.2", "x"), "Version 1.2");
  EXPECT_EQ(tr("{}{}", "{}", "b"), "{}b");  // a "{}" inside an argument stays
  EXPECT_EQ(tr("{0} {:x}", 1), "{0} {:x}");
}

// Values set into a right-to-left sentence, or into any line of a
// right-to-left interface, are isolated so that they keep their own order;
// in other lines only a value that would reorder the line is (a name with an
// Arabic word or a direction control), and the rest are set in as they are.
TEST(Translate, IsolatesValuesInRightToLeftTemplatesAndInterfaces) {
  const std::string fsi = "\xE2\x81\xA8", pdi = "\xE2\x81\xA9";
  LanguageGuard guard;
  CURRENT_LANGUAGE = 0;
  struct Case {
    const char* label;
    std::string templ;
    std::vector<std::string> args;
    std::string filled;
  } cases[] = {
      {"Latin", "{} ({})", {"1 file", "8 B"}, "1 file (8 B)"},
      {"Chinese", "{}（{}）", {"1", "8 B"}, "1（8 B）"},
      {"Arabic", "حذف {} ({})", {"1", "8 B"}, "حذف " + fsi + "1" + pdi + " (" + fsi + "8 B" + pdi + ")"},
      {"Arabic presentation form", "\uFEFB {}", {"x"}, "\uFEFB " + fsi + "x" + pdi},
      {"Hebrew", "\u05D0 {}", {"x"}, "\u05D0 " + fsi + "x" + pdi},
      {"Devanagari", "हटाएँ {}", {"x"}, "हटाएँ x"},
      {"Latin, Arabic name", "Extract “{}”", {"Пакет 包 حزمة"}, "Extract “" + fsi + "Пакет 包 حزمة" + pdi + "”"},
      {"Chinese, Arabic name", "删除“{}”？", {"ملف 文件 file.txt"}, "删除“" + fsi + "ملف 文件 file.txt" + pdi + "”？"},
      {"Devanagari, Hebrew name", "“{}” हटाएँ", {"א.txt"}, "“" + fsi + "א.txt" + pdi + "” हटाएँ"},
      {"Latin, name with a control", "by {}", {"a‮b"}, "by " + fsi + "a‮b" + pdi},
      {"Latin, Cyrillic and Han name", "Extract “{}”", {"Пакет 包"}, "Extract “Пакет 包”"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(fill_translation(c.templ, c.args), c.filled);
  }
  CURRENT_LANGUAGE = 4;
  EXPECT_EQ(tr("Delete “{}”?"), translate("Delete “{}”?"));  // nothing to fill, nothing added
  EXPECT_NE(tr("Delete “{}”?", "a.pdf").find(fsi + "a.pdf" + pdi), std::string::npos);
  // A template of no letters at all, in an Arabic window.
  EXPECT_EQ(fill_translation("{} / {}", {"206.8 MB", "2.10 GB"}),
            fsi + "206.8 MB" + pdi + " / " + fsi + "2.10 GB" + pdi);
  CURRENT_LANGUAGE = 14;  // read modulo 10: Arabic as well
  EXPECT_EQ(fill_translation("{} s", {"3"}), fsi + "3" + pdi + " s");
  // A value in a line built in code: isolated in Arabic, and elsewhere only
  // when it holds a right-to-left letter.
  EXPECT_EQ(display_value("12 B"), fsi + "12 B" + pdi);
  CURRENT_LANGUAGE = 1;
  EXPECT_EQ(display_value("12 B"), "12 B");
  EXPECT_EQ(display_value("حزمة"), fsi + "حزمة" + pdi);
}

TEST(LanguageCode, ParsesLocaleTexts) {
  struct Case {
    std::string_view text;
    LanguageIndex expected;
  } cases[] = {
      {"en", 0}, {"zh", 1}, {"hi", 2}, {"es", 3}, {"ar", 4}, {"fr", 5}, {"bn", 6},
      {"pt", 7}, {"ru", 8}, {"id", 9}, {"in", 9},
      {"fr_FR.UTF-8", 5}, {"pt-BR", 7}, {"ZH", 1}, {"  ru \t", 8}, {"\xc2\xa0" "es\xe3\x80\x80", 3},
      {"de@euro", kUnknownLanguage}, {"ru@latin", 8}, {"es.UTF-8", 3},
      {"C", kUnknownLanguage}, {"POSIX", kUnknownLanguage}, {"eng", kUnknownLanguage},
      {"fr:en", kUnknownLanguage}, {"", kUnknownLanguage}, {"_fr", kUnknownLanguage},
      {"\xff\xfe", kUnknownLanguage},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_language_code(c.text), c.expected) << c.text;
  for (LanguageIndex i = 0; i < 10; ++i) EXPECT_EQ(parse_language_code(language_code(i)), i);
  EXPECT_EQ(language_code(14), "ar");
}

TEST(ChooseLanguage, TakesTheFirstRecognisedSource) {
  TempFolder tmp;
  ScopedEnv env;
  const char* vars[] = {"QUOBRA_GUI_LANG", "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
  std::string settings = (tmp.path() / "settings.txt").string();
  env.set("QUOBRA_GUI_SETTINGS", settings);
  struct Case {
    std::vector<std::pair<std::string, std::string>> set;  // variable or "setting"
    LanguageIndex expected;
  } cases[] = {
      {{}, 0},
      {{{"QUOBRA_GUI_LANG", "xx"}, {"setting", "es"}}, 3},
      {{{"QUOBRA_GUI_LANG", "ru"}, {"setting", "es"}}, 8},
      {{{"setting", "fr"}, {"LC_ALL", "de_DE"}, {"LANG", "zh_CN.UTF-8"}}, 5},
      {{{"LANG", "pt_BR.UTF-8"}}, 7},
      {{{"LANGUAGE", "fr:en"}}, 0},
      {{{"LC_ALL", "C"}, {"LC_MESSAGES", "hi_IN"}, {"LANG", "es"}}, 2},
      {{{"QUOBRA_GUI_LANG", "\xff" "fr"}, {"LANGUAGE", "bn"}}, 6},
  };
  for (const Case& c : cases) {
    for (const char* v : vars) env.unset(v);
    std::filesystem::remove(settings);
    std::string trace;
    for (const auto& [name, value] : c.set) {
      trace += name + "=" + value + " ";
      if (name == "setting") std::ofstream(settings) << "language=" << value << "\n";
      else env.set(name, value);
    }
    EXPECT_EQ(choose_language(), c.expected) << trace;
  }
}

TEST(Translate, MenuLabelsAndSaveTitleExistInEveryLanguage) {
  LanguageGuard guard;
  const std::vector<std::string_view> keys{"Add to archive…", "Add to archive here", "Extract files…",
                                           "Extract here", "Extract to its own folder", "Save the archive as"};
  for (LanguageIndex language = 1; language < 10; ++language) {
    CURRENT_LANGUAGE = language;
    std::set<std::string_view> seen;
    for (std::string_view key : keys) {
      std::string_view t = lookup_translation(key);
      EXPECT_NE(t, key) << int(language) << " " << key;
      EXPECT_FALSE(t.empty());
      EXPECT_EQ(t.find("{}"), std::string_view::npos);
      seen.insert(t);
    }
    EXPECT_EQ(seen.size(), keys.size()) << "two labels translate alike in " << int(language);
    // Every table holds the same keys in the same order.
    auto table = translation_table(language);
    ASSERT_EQ(table.size(), translation_table(1).size());
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].english, translation_table(1)[i].english);
  }
  CURRENT_LANGUAGE = 3;
  EXPECT_EQ(tr("Extract here"), "Extraer aquí");
  EXPECT_EQ(tr("Extract files..."), "Extract files...");  // three full stops are another key
  CURRENT_LANGUAGE = 13;  // taken modulo 10: Spanish
  EXPECT_EQ(tr("Save the archive as"), "Guardar el archivo como");
  CURRENT_LANGUAGE = 0;
  EXPECT_EQ(tr("Extract here"), "Extract here");
  EXPECT_TRUE(translation_table(0).empty());
}

}  // namespace
}  // namespace quobra
