// The values a defaults suite holds, each with its kind, and the suite file's text form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zyvocr::platform::defaults {

using StringArray = std::vector<std::string>;
using StringArrayArray = std::vector<StringArray>;

// One stored value. The kind is kept through the file: a 32-bit float reads back as a 32-bit
// float, an integer as an integer.
using DefaultsValue = std::variant<std::string, std::int64_t, bool, float, double, StringArray, StringArrayArray>;

using DefaultsValues = std::map<std::string, DefaultsValue>;

// {"format":1,"values":{"KEY":{"type":"float","value":0.03},...}}, compact with sorted keys. A
// 32-bit float is written as the shortest decimal that reads back to it; a float that is not
// finite as "nan", "inf" or "-inf".
std::string encodeSuiteFile(const DefaultsValues& values);

// The values of a suite file; nothing when the text is not such a file (a damaged file reads as
// an empty suite).
std::optional<DefaultsValues> decodeSuiteFile(std::string_view text);

// Conversions of the typed getters, as user defaults make them: numbers convert between each
// other (a boolean counts as 0 or 1, a number as true when it is not 0), texts are parsed as
// numbers or as "YES"/"true"; any other value gives 0 or false.
std::int64_t integerOf(const DefaultsValue& value);
bool boolOf(const DefaultsValue& value);
float floatOf(const DefaultsValue& value);
double doubleOf(const DefaultsValue& value);
// A text as it stands, a number or a boolean as its decimal form; nothing for arrays.
std::optional<std::string> stringOf(const DefaultsValue& value);
// An array of texts; an empty array of arrays is an empty array too; nothing for anything else.
std::optional<StringArray> stringArrayOf(const DefaultsValue& value);

}  // namespace zyvocr::platform::defaults
