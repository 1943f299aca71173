/*
 * Lets an imported page draw its invisible text in the context's shared fonts instead of the ones
 * it brought along. The work goes in two phases: the page's font resources are read back and
 * matched strictly, giving an old-to-new code table per font, and then the content stream is
 * rewritten token by token through those tables. The new font references and the rewritten content
 * go out together in one edit, since either without the other would show wrong codes. An empty
 * optional passed up from a helper means "not ours" or "not readable"; exceptions are caught only
 * at the entry point.
 */
#include "platform/coretext/glyphless_font_sharing.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/tounicode_cmap.h"
#include "platform/coretext/glyphless_font.h"

namespace zyvocr::platform::coretext {

namespace {

using quartz::Reference;

// Streams of a glyph-less font larger than this (encoded) are not read: they are not one.
constexpr long long kFontStreamBytes = 16 * 1024 * 1024;

// An empty result compares unequal to any literal, so a missing or mistyped entry fails the `!=`
// tests of the callers without a check of its own.
std::optional<std::string> nameOf(QPDFObjectHandle value) {
  if (!value.isName()) return std::nullopt;
  return value.getName();
}

// The size limit is tested on /Length before the data is decoded. A filter qpdf cannot decode at
// this level makes getStreamData throw, which ends in the catch of sharedGlyphlessFontEdit.
std::optional<std::string> streamData(QPDFObjectHandle stream) {
  if (!stream.isStream()) return std::nullopt;
  QPDFObjectHandle length = stream.getDict().getKey("/Length");
  if (!length.isInteger() || length.getIntValue() < 0 || length.getIntValue() > kFontStreamBytes) return std::nullopt;
  const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// The range test comes before the cast, so narrowing to int and negating the result later cannot
// overflow. A real such as 750.0 is not an integer object and gives nothing.
std::optional<int> wholeNumber(QPDFObjectHandle value) {
  if (!value.isInteger()) return std::nullopt;
  const long long number = value.getIntValue();
  if (number < -100'000 || number > 100'000) return std::nullopt;
  return static_cast<int>(number);
}

// A glyph-less font as GlyphlessTextFont writes it: code n (from 1) shows codes[n - 1].
struct ReadFont {
  std::vector<std::pair<std::u32string, double>> codes;
  int ascent = 0;
  int descent = 0;
};

// Reads a font back only when every part of it is what GlyphlessTextFont::finish writes for the
// codes read, its TrueType program byte for byte: moving its text to another such font then
// changes nothing a reader sees.
std::optional<ReadFont> readGlyphlessFont(QPDFObjectHandle font) {
  if (!font.isDictionary() || nameOf(font.getKey("/Subtype")) != "/Type0" ||
      nameOf(font.getKey("/BaseFont")) != "/ZyvOCRGlyphless" || nameOf(font.getKey("/Encoding")) != "/Identity-H") {
    return std::nullopt;
  }
  QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
  if (!descendants.isArray() || descendants.getArrayNItems() != 1) return std::nullopt;
  QPDFObjectHandle cidFont = descendants.getArrayItem(0);
  if (!cidFont.isDictionary() || nameOf(cidFont.getKey("/Subtype")) != "/CIDFontType2" ||
      nameOf(cidFont.getKey("/BaseFont")) != "/ZyvOCRGlyphless" ||
      nameOf(cidFont.getKey("/CIDToGIDMap")) != "/Identity" || wholeNumber(cidFont.getKey("/DW")) != 0) {
    return std::nullopt;
  }
  QPDFObjectHandle widths = cidFont.getKey("/W");
  // The one accepted form is `[1 [w1 w2 ...]]`: a single run of widths starting at code 1, so the
  // width at index i belongs to code i + 1.
  if (!widths.isArray() || widths.getArrayNItems() != 2 || wholeNumber(widths.getArrayItem(0)) != 1) return std::nullopt;
  QPDFObjectHandle advances = widths.getArrayItem(1);
  if (!advances.isArray()) return std::nullopt;
  const int count = advances.getArrayNItems();
  // The upper bound also keeps index + 1 within 16 bits in the loop below, where it is cast to the
  // code.
  if (count < 1 || static_cast<std::size_t>(count) > GlyphlessTextFont::kCodesPerFont) return std::nullopt;

  QPDFObjectHandle descriptor = cidFont.getKey("/FontDescriptor");
  if (!descriptor.isDictionary()) return std::nullopt;
  const auto ascent = wholeNumber(descriptor.getKey("/Ascent"));
  const auto negativeDescent = wholeNumber(descriptor.getKey("/Descent"));
  // The metrics GlyphlessTextFont writes: whole thousandths in 1…4000.
  if (!ascent || !negativeDescent || *ascent < 1 || *ascent > 4000 || -*negativeDescent < 1 ||
      -*negativeDescent > 4000) {
    return std::nullopt;
  }

  const auto unicode = streamData(font.getKey("/ToUnicode"));
  const auto tokens = unicode ? ZyvOCRTrueTypeUnicodeMap::tokenize(*unicode) : std::nullopt;
  const auto map = tokens ? ZyvOCRTrueTypeUnicodeMap::parseCMap(*tokens) : std::nullopt;
  // Equal sizes here, together with finding each code from 1 to count below, prove that the map
  // holds exactly those codes and no extra one.
  if (!map || map->size() != static_cast<std::size_t>(count)) return std::nullopt;

  ReadFont read{{}, *ascent, -*negativeDescent};
  // Entry 0 is the advance of .notdef, which puts the advance of code n at position n.
  std::vector<std::uint16_t> glyphAdvances{0};
  for (int index = 0; index < count; ++index) {
    QPDFObjectHandle width = advances.getArrayItem(index);
    if (!width.isNumber()) return std::nullopt;
    const double value = width.getNumericValue();
    if (!std::isfinite(value)) return std::nullopt;
    const auto text = map->find(static_cast<std::uint16_t>(index + 1));
    if (text == map->end()) return std::nullopt;
    read.codes.emplace_back(std::u32string(text->second.begin(), text->second.end()), value);
    // The program takes whole advances while `codes` keeps the width as read: 512.4 stays 512.4
    // there but becomes 512 here. Clamping before rounding keeps the cast in range, so -3 gives 0
    // and 40000 gives 32767.
    glyphAdvances.push_back(static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0, 32767.0))));
  }
  const auto program = streamData(descriptor.getKey("/FontFile2"));
  // This test has to come last, because the expected program can be generated only once all
  // advances and both metrics are known.
  if (!program || *program != glyphlessTrueType(glyphAdvances, read.ascent, read.descent)) return std::nullopt;
  return read;
}

bool showsText(const std::string& op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

// The codes of a shown string through `codes` (old code to new, two bytes each); nothing for an
// odd byte count or a code not in the map.
std::optional<std::string> recoded(const std::string& bytes, const std::map<std::uint16_t, std::uint16_t>& codes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // Codes are big-endian: bytes 01 02 make 0x0102, or 258. Without the unsigned casts, a byte of
    // 0x80 or more could be sign-extended and spoil the other half.
    const auto code = static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                 static_cast<unsigned char>(bytes[i + 1]));
    const auto found = codes.find(code);
    if (found == codes.end()) return std::nullopt;
    out.push_back(static_cast<char>(found->second >> 8));
    out.push_back(static_cast<char>(found->second & 0xFF));
  }
  return out;
}

// The content with every string shown in a font of `recoding` (by resource name, solidus
// included) re-coded; nothing when the content cannot be read token by token or holds an inline
// image.
std::optional<std::string> recodedContent(const std::string& content,
                                          const std::map<std::string, std::map<std::uint16_t, std::uint16_t>>& recoding) {
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  // Spaces and comments come back as tokens too, so they are collected with the operands and
  // written out again unchanged.
  tokenizer.includeIgnorable();
  const auto input = std::make_shared<BufferInputSource>("page content", content);
  std::string out;
  std::vector<QPDFTokenizer::Token> operands;
  // The font resource of the text state, saved and restored with the graphics state.
  std::vector<std::string> fonts{""};
  for (;;) {
    // The last argument makes unreadable input come back as a tt_bad token instead of an
    // exception, and the next test handles it.
    const QPDFTokenizer::Token token = tokenizer.readToken(input, "page content", true);
    const QPDFTokenizer::token_type_e type = token.getType();
    if (type == QPDFTokenizer::tt_bad || type == QPDFTokenizer::tt_inline_image) return std::nullopt;
    if (type == QPDFTokenizer::tt_eof) break;
    // Operands precede their operator in a content stream, so they are held until it is known
    // whether they are shown text.
    if (type != QPDFTokenizer::tt_word) {
      operands.push_back(token);
      continue;
    }
    const std::string& op = token.getRawValue();
    if (op == "BI") return std::nullopt;
    // The initial empty name matches no table, as resource names start with a solidus; text shown
    // before any Tf is therefore copied as it is.
    const auto codes = recoding.find(fonts.back());
    const bool recode = showsText(op) && codes != recoding.end();
    for (const QPDFTokenizer::Token& operand : operands) {
      // The strings inside a TJ array are tokens of their own, so its brackets and spacing numbers
      // take the raw branch.
      if (recode && operand.getType() == QPDFTokenizer::tt_string) {
        const auto bytes = recoded(operand.getValue(), codes->second);
        if (!bytes) return std::nullopt;
        out += ZyvOCRPdfSyntax::serialize(ZyvOCRPdfSyntax::Value::makeString(*bytes));
      } else {
        out += operand.getRawValue();
      }
    }
    out += op;
    if (op == "Tf") {
      // The name is searched for by type, not position, because white space tokens sit among the
      // operands.
      const auto name = std::find_if(operands.begin(), operands.end(),
                                     [](const auto& operand) { return operand.getType() == QPDFTokenizer::tt_name; });
      fonts.back() = name != operands.end() ? name->getValue() : "";
    } else if (op == "q") {
      fonts.push_back(fonts.back());
    } else if (op == "Q" && fonts.size() > 1) {
      fonts.pop_back();
    }
    operands.clear();
  }
  // Whatever follows the last operator, such as a final newline, is still waiting here.
  for (const QPDFTokenizer::Token& operand : operands) out += operand.getRawValue();
  return out;
}

}  // namespace

std::optional<quartz::ImportedPageEdit> sharedGlyphlessFontEdit(quartz::PdfContext& context,
                                                               const QPDFObjectHandle& resources,
                                                               const std::string& content) {
  try {
    QPDFObjectHandle fonts = QPDFObjectHandle(resources).getKey("/Font");
    if (!fonts.isDictionary()) return std::nullopt;
    std::map<std::string, std::map<std::uint16_t, std::uint16_t>> recoding;
    quartz::ImportedPageEdit edit;
    for (auto& [name, font] : fonts.ditems()) {
      // A font that is not recognised gets no table, so its strings and its resource stay
      // untouched.
      const auto read = readGlyphlessFont(font);
      if (!read) continue;
      GlyphlessTextFont& shared = GlyphlessTextFont::withMetrics(context, read->ascent, read->descent);
      std::map<std::uint16_t, std::uint16_t>& codes = recoding[name];
      std::optional<Reference> sharedFont;
      for (std::size_t index = 0; index < read->codes.size(); ++index) {
        const auto& [text, width] = read->codes[index];
        const GlyphlessTextFont::Code code = shared.code(text, width, read->ascent, read->descent);
        // One font object stands in for the page's font; codes spilling into the next one cannot.
        if (sharedFont && !(code.font == *sharedFont)) return std::nullopt;
        sharedFont = code.font;
        // If the page's code 3 is code 17 in the shared font, the string bytes 00 03 later become
        // 00 11.
        codes[static_cast<std::uint16_t>(index + 1)] = code.code;
      }
      // The reference is set by now, since readGlyphlessFont refuses a font without codes. The
      // edit's key drops the solidus that the keys of `recoding` keep.
      edit.fonts[name.substr(1)] = *sharedFont;
    }
    if (recoding.empty()) return std::nullopt;
    auto recodedText = recodedContent(content, recoding);
    if (!recodedText) return std::nullopt;
    edit.content = std::move(*recodedText);
    return edit;
  } catch (const std::exception&) {
    // Objects that cannot be read: the page is imported as it is.
    return std::nullopt;
  }
}

// The closure holds a reference to the context and no state of its own, so successive pages edited
// through it meet in the same shared fonts.
quartz::ImportedPageEditor glyphlessFontSharing(quartz::PdfContext& context) {
  return [&context](const QPDFObjectHandle& resources, const std::string& content) {
    return sharedGlyphlessFontEdit(context, resources, content);
  };
}

}  // namespace zyvocr::platform::coretext
