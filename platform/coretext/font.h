// Fonts by family name, as fontconfig matches them, measured at a point size. A Font is immutable
// once made and may be shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct hb_font_t;

namespace zyvocr::platform::coretext {

class Font {
 public:
  // fontconfig's best match for the family (it substitutes a metric-compatible face, such as Nimbus
  // Sans or Liberation Sans for "Helvetica"); nothing when fontconfig yields no loadable file.
  static std::shared_ptr<const Font> named(std::string_view family, double size);
  // The default sans-serif face.
  static std::shared_ptr<const Font> systemFont(double size);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  double size() const { return size_; }
  // The face's family name as the font file states it.
  const std::string& familyName() const { return family_; }
  const std::string& file() const { return file_; }
  // Typographic ascent and descent (both positive for a usual face) in points at size().
  double ascent() const { return ascent_; }
  double descent() const { return descent_; }
  int unitsPerEm() const { return unitsPerEm_; }
  bool hasCharacter(char32_t character) const;
  // A HarfBuzz font scaled to unitsPerEm(), for shaping.
  hb_font_t* shapingFont() const { return shaping_; }

  // The font fontconfig's fallback list for this family offers for a character this one lacks,
  // at the same size; nothing when no installed font has it.
  std::shared_ptr<const Font> fallback(char32_t character) const;

 private:
  Font() = default;
  static std::shared_ptr<const Font> load(const std::string& file, int index, double size);
  std::string file_;
  std::string family_;
  int index_ = 0;
  double size_ = 0;
  double ascent_ = 0;
  double descent_ = 0;
  int unitsPerEm_ = 1000;
  hb_font_t* shaping_ = nullptr;
};

}  // namespace zyvocr::platform::coretext
