// The "languages" and "file-types" answers: recognition languages with display names and flags,
// and the file-name extensions the helper accepts as documents.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json/json.h"

namespace zyvocr {

struct LanguagePayload {
  std::string code;
  std::string name;
  std::optional<std::string> flagCode;
  std::optional<std::string> flagGlyph;

  static LanguagePayload fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
  friend bool operator==(const LanguagePayload&, const LanguagePayload&) = default;
};

struct LanguagesResponse {
  std::int64_t latestRevision = 3;
  std::vector<LanguagePayload> languages;

  static LanguagesResponse fromJSON(const base::json::Value& v);
  base::json::Value toJSON() const;
};

// Builds the answer from a list of language codes in the recogniser's order: names and flags from
// the fixed tables, sorted stably by the composed Unicode scalars of the names.
LanguagesResponse languagesFrom(const std::vector<std::string>& codes);

// The installed recognition languages.
LanguagesResponse languages();

// The fixed table of English display names by language code ("en-US" -> "English (US)").
const std::map<std::string, std::string>& languageNames();

// Lower-case image extensions the helper opens as images (never "pdf" or "svg").
const std::set<std::string>& imageExtensions();

// The "file-types" answer: {"extensions": imageExtensions + "pdf", sorted, each once}.
base::json::Value fileTypesResponse();

}  // namespace zyvocr
