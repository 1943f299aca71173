// Uniform type identifiers as the file actions see them: the image types of the image layer plus
// PDF, text and data, their conformance, the type a file-name extension declares, and the type a
// file stores (its sniffed content).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zyvocr {

inline constexpr std::string_view kPdfType = "com.adobe.pdf";
inline constexpr std::string_view kImageType = "public.image";
inline constexpr std::string_view kPlainTextType = "public.plain-text";
inline constexpr std::string_view kTextType = "public.text";
inline constexpr std::string_view kDataType = "public.data";

class UniformType {
 public:
  // The type with a known identifier; nothing for an identifier nobody declared.
  static std::optional<UniformType> withIdentifier(std::string_view identifier);
  // The type a file-name extension declares among the types that conform to public.data (any
  // letter case); an extension nobody declared gives a dynamic type of its own. Nothing for "".
  static std::optional<UniformType> withFilenameExtension(std::string_view extension);

  const std::string& identifier() const { return identifier_; }
  // True for the type itself and every type it conforms to (PNG: public.image, public.data).
  bool conformsTo(std::string_view identifier) const;

 private:
  explicit UniformType(std::string identifier) : identifier_(std::move(identifier)) {}
  std::string identifier_;
};

// True when `type` conforms to `toType` (both identifiers).
bool typeConformsTo(std::string_view type, std::string_view toType);

// The type identifier a file stores: its content sniffed (PDF, one of the image types, text that
// is UTF-8 without NUL bytes, else public.data). Nothing when the file cannot be read (missing,
// a folder, not a regular file).
std::optional<std::string> storedTypeIdentifier(const std::string& path);

}  // namespace zyvocr
