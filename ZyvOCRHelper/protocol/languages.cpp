/*
 * Turns recognition language codes into the sorted answer with names and flags, and lists the
 * accepted file extensions. One constant table feeds both languagesFrom(), which looks each code
 * up in it, and languageNames(), which copies its names out. The tables and sets are built on
 * first use, never changed afterwards and handed out by reference, so callers that need a
 * variation copy them first. Sorting works on a separate normalised key, so the names in the
 * answer keep the form they came in.
 */
#include "ZyvOCRHelper/protocol/languages.h"

#include <algorithm>
#include <map>
#include <string_view>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "platform/vision/languages.h"

namespace zyvocr {

namespace json = base::json;

namespace {

// The views point at string literals, which live as long as the program. Each row of the table
// fills exactly one of the two flag fields: "en-US" has the code "US", "th-TH" has a glyph.
struct LanguageInfo {
  std::string_view name;
  std::string_view flagCode;   // empty: no flag code
  std::string_view flagGlyph;  // empty: no glyph
};

const std::map<std::string_view, LanguageInfo>& languageTable() {
  // The keys are views too, so a row must be written with literals; a view of a temporary string
  // would dangle once the table is built.
  static const std::map<std::string_view, LanguageInfo> table{
      {"ar-SA", {"Arabic (Saudi Arabia)", "", "\U0001F1F8\U0001F1E6"}},
      {"ars-SA", {"Arabic, Najdi (Saudi Arabia)", "", "\U0001F1F8\U0001F1E6"}},
      {"en-US", {"English (US)", "US", ""}},
      {"yue-Hans", {"Cantonese Simplified", "", "\u7B80"}},
      {"yue-Hant", {"Cantonese Traditional", "", "\u7E41"}},
      {"zh-Hans", {"Chinese Simplified", "", "\u7B80"}},
      {"zh-Hant", {"Chinese Traditional", "", "\u7E41"}},
      {"cs-CZ", {"Czech", "CZ", ""}},
      {"da-DK", {"Danish", "DK", ""}},
      {"nl-NL", {"Dutch", "NL", ""}},
      {"fr-FR", {"French", "FR", ""}},
      {"de-DE", {"German", "DE", ""}},
      {"id-ID", {"Indonesian", "ID", ""}},
      {"it-IT", {"Italian", "IT", ""}},
      {"ja-JP", {"Japanese", "JP", ""}},
      {"ko-KR", {"Korean", "KR", ""}},
      {"ms-MY", {"Malay", "MY", ""}},
      {"nb-NO", {"Norwegian Bokmal", "NO", ""}},
      {"nn-NO", {"Norwegian Nynorsk", "NO", ""}},
      {"no-NO", {"Norwegian", "NO", ""}},
      {"pl-PL", {"Polish", "PL", ""}},
      {"pt-BR", {"Portuguese (BR)", "BR", ""}},
      {"ro-RO", {"Romanian", "RO", ""}},
      {"ru-RU", {"Russian", "RU", ""}},
      {"es-ES", {"Spanish", "ES", ""}},
      {"sv-SE", {"Swedish", "SE", ""}},
      {"th-TH", {"Thai", "", "\U0001F1F9\U0001F1ED"}},
      {"tr-TR", {"Turkish", "TR", ""}},
      {"uk-UA", {"Ukrainian", "UA", ""}},
      {"vi-VT", {"Vietnamese", "", "\U0001F1FB\U0001F1F3"}},
  };
  return table;
}

// Names compare by the Unicode scalars of their NFC form.
std::u32string composedScalars(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
  // If the normaliser is unavailable or fails, the text as given becomes the key. The result goes
  // through a separate variable so that a failed call cannot overwrite s.
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(s, status);
    if (U_SUCCESS(status)) s = composed;
  }
  // countChar32() counts code points, not UTF-16 units, so the buffer has exactly the UTF-32
  // length: U+1F1F8 is two units but one element here.
  std::u32string out(static_cast<std::size_t>(s.countChar32()), U'\0');
  // ICU calls do nothing when they are entered with a failed status, so an earlier failure has to
  // be cleared before the conversion.
  status = U_ZERO_ERROR;
  s.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), status);
  return out;
}

}  // namespace

LanguagePayload LanguagePayload::fromJSON(const json::Value& v) {
  const json::Object o(v);
  // The values fill the members by position and are read left to right. All four are strings, so
  // reordering the struct's fields would still compile and mix them up.
  return {o.required<std::string>("code"), o.required<std::string>("name"), o.optional<std::string>("flagCode"),
          o.optional<std::string>("flagGlyph")};
}

json::Value LanguagePayload::toJSON() const {
  return json::ObjectBuilder().set("code", code).set("name", name).set("flagCode", flagCode).set("flagGlyph", flagGlyph).build();
}

LanguagesResponse LanguagesResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::int64_t>("latestRevision"), o.required<std::vector<LanguagePayload>>("languages")};
}

json::Value LanguagesResponse::toJSON() const {
  return json::ObjectBuilder().set("latestRevision", latestRevision).set("languages", languages).build();
}

LanguagesResponse languagesFrom(const std::vector<std::string>& codes) {
  std::vector<std::pair<std::u32string, LanguagePayload>> keyed;
  for (const auto& code : codes) {
    // A code that is not in the table is kept, with the code itself as its name and no flag.
    LanguagePayload payload{code, code, std::nullopt, std::nullopt};
    if (const auto it = languageTable().find(code); it != languageTable().end()) {
      payload.name = std::string(it->second.name);
      if (!it->second.flagCode.empty()) payload.flagCode = std::string(it->second.flagCode);
      if (!it->second.flagGlyph.empty()) payload.flagGlyph = std::string(it->second.flagGlyph);
    }
    keyed.emplace_back(composedScalars(payload.name), std::move(payload));
  }
  // Plain scalar order puts capitals before small letters: an unlisted "en-GB", named by its code,
  // lands after "Vietnamese". Entries with equal names, such as a repeated code, keep their input
  // order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  LanguagesResponse response;
  for (auto& [key, payload] : keyed) response.languages.push_back(std::move(payload));
  return response;
}

LanguagesResponse languages() { return languagesFrom(platform::vision::zyvSupportedLanguages()); }

const std::map<std::string, std::string>& languageNames() {
  // Owned copies of the views, made once; the returned reference stays valid for later calls.
  static const std::map<std::string, std::string> names = [] {
    std::map<std::string, std::string> out;
    for (const auto& [code, info] : languageTable()) out.emplace(code, info.name);
    return out;
  }();
  return names;
}

const std::set<std::string>& imageExtensions() {
  // Exactly the raster types the image layer's allow-list opens.
  static const std::set<std::string> extensions{"bmp", "gif", "heic", "heif", "jp2", "jpeg",
                                                "jpg", "png", "tif", "tiff", "webp"};
  return extensions;
}

json::Value fileTypesResponse() {
  // A copy, because "pdf" must not enter the shared set of image types. The set also keeps the
  // order: "pdf" ends up between "jpg" and "png".
  std::set<std::string> all = imageExtensions();
  all.insert("pdf");
  return json::Value{{"extensions", std::vector<std::string>(all.begin(), all.end())}};
}

}  // namespace zyvocr
