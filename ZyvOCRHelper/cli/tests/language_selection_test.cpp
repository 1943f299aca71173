// Language options: codes and sets turned into checked language lists with the user's messages,
// and the listings.
#include "ZyvOCRHelper/cli/language_selection.h"

#include <sstream>
#include <variant>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using Codes = std::vector<std::string>;

// A trained-data folder whose files make exactly these languages "installed".
class InstalledLanguages {
 public:
  // Points TESSDATA_PREFIX at the scratch folder. The object must stay in scope while languages
  // are looked up.
  explicit InstalledLanguages(const std::vector<std::string>& packs) : env_({{"TESSDATA_PREFIX", folder_.path().string()}}) {
    // The files are empty: for these tests a pack counts as installed by its file name, not by its
    // content.
    for (const auto& pack : packs) testing::writeFile(folder_ / (pack + ".traineddata"), "");
  }

 private:
  // Must stay declared before env_. Members are built in declaration order, and env_ needs this
  // folder's path.
  testing::ScratchDir folder_;
  testing::ScopedEnv env_;
};

// The default list is stored as "fr-fr" on purpose, to show that resolving "default" corrects the
// spelling. The saved sets are numbered from 1, so 2 is the German one.
const char* kSets =
    "{\"recognitionLanguages\": [\"fr-fr\", \"en-US\"], \"languageCombos\": [[\"en-US\", \"fr-FR\"], [\"de-DE\"]]}";
// Has a single set, so "+2" and "02" are past its end and the message shows the number as plain 2.
const char* kOneSet = "{\"languageCombos\": [[\"de-DE\"]]}";

struct Case {
  std::variant<Codes, std::string> option;  // "--language" values, or one "--language-set" value
  const char* settings;                     // the file's JSON, or nullptr for no file
  std::variant<Codes, std::string> result;  // the languages, or the error message
};

// Builds the trace text that identifies a failing case, with quotes so that blank values can be
// seen.
std::string describe(const Case& c) {
  std::string text = std::holds_alternative<Codes>(c.option) ? "--language" : "--language-set";
  if (const auto* values = std::get_if<Codes>(&c.option)) {
    for (const auto& v : *values) text += " '" + v + "'";
  } else {
    text += " '" + std::get<std::string>(c.option) + "'";
  }
  return text + (c.settings ? std::string(" with ") + c.settings : std::string());
}

// Runs a case through the path its option type selects: a code list is split and then validated,
// while a string is resolved as a language set against the settings.
void expectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c));
    const auto appSettings = c.settings ? decodeCliAppSettings(c.settings) : std::nullopt;
    Codes languages;
    // The lambda fills languages when nothing is thrown. Otherwise the list stays empty and the
    // message is returned as text.
    const std::string error = testing::errorOf([&] {
      if (const auto* values = std::get_if<Codes>(&c.option)) {
        languages = cliValidatedLanguages(cliSplitLanguageCodes(*values));
      } else {
        languages = cliResolveLanguageSet(std::get<std::string>(c.option), appSettings);
      }
    });
    if (const auto* expected = std::get_if<Codes>(&c.result)) {
      // Needed because an empty list is a valid result: "auto" expects one, and without this check
      // a thrown error would look the same.
      EXPECT_EQ(error, "(no error)");
      EXPECT_EQ(languages, *expected);
    } else {
      EXPECT_EQ(error, std::get<std::string>(c.result));
    }
  }
}

const std::string kCombined = "Automatic language selection cannot be combined with explicit language codes.";
const std::string kChinese = "Chinese recognition sets can include English and Chinese languages only.";
// Takes the codes already joined by ", ", in the order they were typed.
std::string unsupported(const std::string& codes) {
  return "Unsupported OCR language code(s): " + codes + ". Use --list-languages to see supported codes on this Mac.";
}
std::string noIndex(const std::string& n) {
  return "No saved language set at index " + n + ". Use --list-language-sets to see available sets.";
}
std::string unknownSet(const std::string& value) {
  return "Unknown language set '" + value + "'. Use --list-language-sets to see available sets.";
}

TEST(CliLanguages, OptionsGiveCheckedLanguageLists) {
  // There is no Italian pack, so "it-it" is refused and shown as "it-IT", while "Xx-yy" keeps its
  // typed spelling.
  const InstalledLanguages installed({"eng", "fra", "deu", "chi_sim", "chi_tra"});
  // In a set value, "+2" and "02" are numbers, and so is "-1", which is reported as a missing
  // index. "+-2" is not a number, and twenty nines exceed 64 bits, so both are treated as language
  // codes and refused. "de-DE;en-US" matches no saved set and is read as codes. "auto,none" is an
  // unknown set here, although the same two kinds of word given to "--language" mean automatic.
  expectCases({
      // Separators, spelling, duplicates and the automatic words.
      {Codes{"en-US;fr-FR"}, nullptr, Codes{"en-US", "fr-FR"}},
      {Codes{"en-US, fr-FR"}, nullptr, Codes{"en-US", "fr-FR"}},
      {Codes{"EN-us"}, nullptr, Codes{"en-US"}},
      {Codes{"en-US", "en-us", " de-de ;FR-fr"}, nullptr, Codes{"en-US", "de-DE", "fr-FR"}},
      {Codes{"auto"}, nullptr, Codes{}},
      {Codes{"AUTOMATIC", "None"}, nullptr, Codes{}},
      {Codes{","}, nullptr, Codes{}},
      {Codes{";;", " "}, nullptr, Codes{}},
      {Codes{"auto,fr-FR"}, nullptr, kCombined},
      {Codes{"fr-FR", "none"}, nullptr, kCombined},
      // Codes that are not installed, as typed unless the name table spells them.
      {Codes{"Xx-yy, it-it, fr-fr"}, nullptr, unsupported("Xx-yy, it-IT")},
      // Cantonese is read with the Chinese packs but is not listed as a language of its own here.
      {Codes{"yue-Hans,zh-Hans"}, nullptr, unsupported("yue-Hans")},
      // Chinese goes with English only.
      {Codes{"zh-Hans", "en-US"}, nullptr, Codes{"zh-Hans", "en-US"}},
      {Codes{"zh-hant,zh-Hans"}, nullptr, Codes{"zh-Hant", "zh-Hans"}},
      {Codes{"zh-Hant,fr-FR"}, nullptr, kChinese},
      // Language sets: automatic, the saved default, by number, by label or codes, or codes.
      {std::string("  "), kSets, "Language set cannot be empty. Use auto, default, a saved set number, or explicit language codes."},
      {std::string(" Auto "), kSets, Codes{}},
      {std::string("NONE"), kSets, Codes{}},
      {std::string("default"), nullptr, Codes{}},
      {std::string("Default"), kSets, Codes{"fr-FR", "en-US"}},
      {std::string("1"), kSets, Codes{"en-US", "fr-FR"}},
      {std::string("+2"), kSets, Codes{"de-DE"}},
      {std::string("02"), kSets, Codes{"de-DE"}},
      {std::string("+2"), kOneSet, noIndex("2")},
      {std::string("02"), kOneSet, noIndex("2")},
      {std::string("0"), kSets, noIndex("0")},
      {std::string("-1"), kSets, noIndex("-1")},
      {std::string("3"), kSets, noIndex("3")},
      {std::string("1"), nullptr, noIndex("1")},
      {std::string("english (us) (EN-US), french (fr-fr)"), kSets, Codes{"en-US", "fr-FR"}},
      {std::string("en-US, fr-FR"), kSets, Codes{"en-US", "fr-FR"}},
      {std::string("EN-US ,FR-FR"), kSets, Codes{"en-US", "fr-FR"}},
      {std::string("German (de-DE)"), kSets, Codes{"de-DE"}},
      {std::string("de-DE;en-US"), kSets, Codes{"de-DE", "en-US"}},
      {std::string("auto,none"), kSets, unknownSet("auto,none")},
      {std::string(" ;, "), nullptr, unknownSet(";,")},
      {std::string("auto,fr-FR"), kSets, kCombined},
      {std::string("+-2"), kSets, unsupported("+-2")},
      {std::string("99999999999999999999"), kSets, unsupported("99999999999999999999")},
  });
}

TEST(CliLanguages, WithNothingInstalledNoCodeIsRefused) {
  // With no packs there is nothing to check codes against, so even "xx-YY" passes. Spelling is
  // still corrected, and the Chinese rule still holds: "yue-Hant" may go with English but not with
  // French.
  const InstalledLanguages installed({});
  expectCases({
      {Codes{"xx-YY"}, nullptr, Codes{"xx-YY"}},
      {Codes{"FR-fr"}, nullptr, Codes{"fr-FR"}},
      {Codes{"yue-Hans", "zh-Hans"}, nullptr, Codes{"yue-Hans", "zh-Hans"}},
      {Codes{"yue-Hant", "en-US"}, nullptr, Codes{"yue-Hant", "en-US"}},
      {Codes{"yue-Hant", "fr-FR"}, nullptr, kChinese},
  });
}

TEST(CliLanguages, LabelsNameEachCode) {
  EXPECT_EQ(cliLanguageSetLabel({}), "Automatic");
  EXPECT_EQ(cliLanguageSetLabel({"en-US", "fr-FR"}), "English (US) (en-US), French (fr-FR)");
  // A code without a known name stands in for its own name, so it appears twice.
  EXPECT_EQ(cliLanguageSetLabel({"zh-Hans", "xx-YY"}), "Chinese Simplified (zh-Hans), xx-YY (xx-YY)");
}

TEST(CliLanguages, ListingOfInstalledLanguages) {
  {
    // The packs are given out of order to show that the listing sorts its rows. "osd" is present
    // as a file but gets no row.
    const InstalledLanguages installed({"fra", "eng", "chi_sim", "osd"});
    std::ostringstream out;
    cliPrintLanguages(out);
    EXPECT_EQ(out.str(),
              "Installed Tesseract OCR languages\n"
              "---------------------------------\n"
              "zh-Hans\tChinese Simplified\tchi_sim\n"
              "en-US\tEnglish (US)\teng\n"
              "fr-FR\tFrench\tfra\n");
  }
  // The block above has ended, so its environment is gone before TESSDATA_PREFIX is set again. The
  // folder stays empty and its path must appear in the message.
  const testing::ScratchDir empty;
  const testing::ScopedEnv env({{"TESSDATA_PREFIX", empty.path().string()}});
  std::ostringstream out;
  cliPrintLanguages(out);
  EXPECT_EQ(out.str(),
            "Installed Tesseract OCR languages\n"
            "---------------------------------\n"
            "No Tesseract language data was found in " + empty.path().string() + ".\n");
}

TEST(CliLanguages, ListingOfLanguageSets) {
  const std::string header = "ZyvOCR language sets\n--------------------\nauto: Automatic\n";
  // In the third case, "de-de" is neither marked as default nor given a name, because both
  // comparisons use the exact spelling. In the last case no default is stored, which equals an
  // empty list, so the empty set 2 carries the mark. The empty set in the third case has none,
  // since the default there is German.
  const struct {
    const char* settings;
    std::string listing;
  } cases[] = {
      {nullptr, header + "default: Automatic\nNo saved language sets. Add them in ZyvOCR Settings > Advanced.\n"},
      {"{\"languageCombos\": []}", header + "default: Automatic\nNo saved language sets. Add them in ZyvOCR Settings > Advanced.\n"},
      // The default mark needs the same codes in the same spelling and order.
      {"{\"recognitionLanguages\": [\"de-DE\"], \"languageCombos\": [[\"en-US\", \"fr-FR\"], [\"de-DE\"], [\"de-de\"], []]}",
       header +
           "default: German (de-DE)\n"
           "1: English (US) (en-US), French (fr-FR)\n"
           "2: German (de-DE) (default)\n"
           "3: de-de (de-de)\n"
           "4: Automatic\n"},
      {"{\"languageCombos\": [[\"ja-JP\"], []]}",
       header + "default: Automatic\n1: Japanese (ja-JP)\n2: Automatic (default)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "no file");
    std::ostringstream out;
    // A null settings pointer becomes an absent file, which must list the same as a file whose
    // languageCombos is empty.
    cliPrintLanguageSets(c.settings ? decodeCliAppSettings(c.settings) : std::nullopt, out);
    EXPECT_EQ(out.str(), c.listing);
  }
}

// The payload is filled directly, without the mapping from the settings file.
TEST(CliLanguages, ReportLines) {
  SettingsPayload settings = cliDefaultSettings();
  std::ostringstream automatic;
  cliPrintLanguageDiagnostics(settings, automatic);
  EXPECT_EQ(automatic.str(), "Languages: Automatic\nLanguage correction: false\nAlgorithm revision: 3\n");
  settings.recognitionLanguages = {"en-US", "fr-FR"};
  settings.useLanguageCorrection = true;
  // Printed as 2. The change from 2 to 3 belongs to the mapping, not to this report.
  settings.preferredRevision = 2;
  std::ostringstream chosen;
  cliPrintLanguageDiagnostics(settings, chosen);
  EXPECT_EQ(chosen.str(), "Languages: en-US, fr-FR\nLanguage correction: true\nAlgorithm revision: 2\n");
}

}  // namespace
}  // namespace zyvocr
