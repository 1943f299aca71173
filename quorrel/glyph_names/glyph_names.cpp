/*
 * Turns glyph names into text and expands the Latin ligature characters into letters.
 * resolve_glyph_name cuts the name at its first dot, splits it at underscores and gives each
 * component to resolve_component, which tries uni_form, then u_form, then the table. They append
 * to one shared string, which is dropped as soon as a component fails. Code points from the hex
 * forms pass through append_expanded, while table text is added as it stands.
 * tex_bitmap_glyph_text is separate from this path and returns views into the constant arrays.
 */
#include "quorrel/glyph_names/glyph_names.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/unicode/convert.h"
#include "quorrel/glyph_names/glyph_name_table.h"

namespace quorrel::glyph_names {

namespace {

// The order serves two lookups: ligature_expansion indexes by code point minus 0xFB00, and
// tex_bitmap_glyph_text takes the first five for the codes from 0x1B to 0x1F.
constexpr std::array<std::string_view, 7> kLigatures = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
constexpr std::uint32_t kFirstCorkLigature = 0x1B;
// Every ASCII character at its own offset, so that one of them can be handed out as a view.
constexpr std::array<char, 0x80> kAscii = [] {
  std::array<char, 0x80> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char>(i);
  return table;
}();

// table_form searches by bisection, which can miss names if a row is out of order, so such a table
// must not compile.
static_assert(std::ranges::is_sorted(detail::kGlyphNameTable, {}, [](const auto& row) { return row.first; }));

bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Upper-case hexadecimal only: a component with lower-case digits is looked up as a name.
std::optional<char32_t> upper_hex(std::string_view digits) {
  char32_t value = 0;
  for (const char c : digits) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

// NoMatch passes the component on to the next form, so it must leave the output untouched. Fails
// ends the whole name: uniD800 is not looked up in the table.
enum class Outcome { NoMatch, Resolved, Fails };

// "uni" followed by groups of four hex digits.
Outcome uni_form(std::string_view component, std::string& out) {
  if (!component.starts_with("uni")) {
    return Outcome::NoMatch;
  }
  const std::string_view digits = component.substr(3);
  // This call just checks the digits before anything is appended. With more than eight digits its
  // unsigned value wraps, which does no harm because each group is converted again below.
  if (digits.empty() || digits.size() % 4 != 0 || !upper_hex(digits)) {
    return Outcome::NoMatch;
  }
  for (std::size_t at = 0; at < digits.size(); at += 4) {
    const char32_t c = *upper_hex(digits.substr(at, 4));
    // Earlier groups may already be in out: uni0041DFFF has appended "A" by now. The caller has to
    // discard the text on failure.
    if (c >= 0xD800 && c <= 0xDFFF) {
      return Outcome::Fails;
    }
    append_expanded(out, c);
  }
  return Outcome::Resolved;
}

// "u" followed by four to six hex digits.
Outcome u_form(std::string_view component, std::string& out) {
  if (!component.starts_with('u')) {
    return Outcome::NoMatch;
  }
  const std::string_view digits = component.substr(1);
  // At most six digits keep the value within 0xFFFFFF, so it cannot overflow before the scalar
  // check.
  if (digits.size() < 4 || digits.size() > 6) {
    return Outcome::NoMatch;
  }
  const std::optional<char32_t> c = upper_hex(digits);
  if (!c) {
    return Outcome::NoMatch;
  }
  if (!is_scalar_value(*c)) {
    return Outcome::Fails;
  }
  append_expanded(out, *c);
  return Outcome::Resolved;
}

bool table_form(std::string_view component, std::string& out) {
  const auto& table = detail::kGlyphNameTable;
  const auto it = std::ranges::lower_bound(table, component, {}, [](const auto& row) { return row.first; });
  // lower_bound gives the first name not less than the component, which may be a different name or
  // the end of the table.
  if (it == table.end() || it->first != component) {
    return false;
  }
  out.append(it->second);
  return true;
}

bool resolve_component(std::string_view component, std::string& out) {
  for (const auto form : {uni_form, u_form}) {
    switch (form(component, out)) {
      case Outcome::Resolved:
        return true;
      case Outcome::Fails:
        return false;
      case Outcome::NoMatch:
        // This break leaves the switch and not the loop, so the next form is tried.
        break;
    }
  }
  return table_form(component, out);
}

}  // namespace

std::optional<std::string_view> ligature_expansion(char32_t code_point) {
  if (code_point < 0xFB00 || code_point > 0xFB06) {
    return std::nullopt;
  }
  return kLigatures[code_point - 0xFB00];
}

void append_expanded(std::string& text, char32_t code_point) {
  if (const auto letters = ligature_expansion(code_point)) {
    text.append(*letters);
    return;
  }
  text.append(zyvocr::base::unicode::fromCodePoints(std::u32string_view(&code_point, 1)));
}

std::optional<std::string> resolve_glyph_name(std::string_view name) {
  // Without a dot, find gives npos and the whole name is kept. Aacute.sc becomes Aacute, and
  // .notdef becomes empty.
  const std::string_view base = name.substr(0, name.find('.'));
  if (base.empty()) {
    return std::nullopt;
  }
  std::string text;
  std::size_t start = 0;
  // f_f_i gives components at offsets 0, 2 and 4. A trailing underscore leaves one last empty
  // component, so a_ fails like _a and a__b.
  while (true) {
    const std::size_t end = base.find('_', start);
    const std::string_view component = base.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (component.empty() || !resolve_component(component, text)) {
      return std::nullopt;
    }
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  if (text.empty()) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::string_view> tex_bitmap_glyph_text(std::string_view glyphName, std::uint32_t code) {
  if (glyphName != "a" + std::to_string(code)) return std::nullopt;
  if (code >= kFirstCorkLigature && code < kFirstCorkLigature + 5) return kLigatures[code - kFirstCorkLigature];
  // This bound has to come before code is narrowed to char and used as an index into kAscii.
  if (code >= 0x80) return std::nullopt;
  const char c = static_cast<char>(code);
  const bool same = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("!%&()*+,-./:;=?@[]").find(c) != std::string_view::npos;
  if (!same) return std::nullopt;
  return std::string_view(&kAscii[code], 1);
}

}  // namespace quorrel::glyph_names
