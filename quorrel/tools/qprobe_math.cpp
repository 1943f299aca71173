/*
 * Shows what the math pass makes of one page. The ordinary text pass is run with a recording
 * object in place of the usual math pass; it forwards the work and keeps both input and result.
 * The text items themselves are discarded, and the printed output comes from the recording alone.
 * With the raw switch the recorded characters and rules come first, followed by the spans, each
 * marked if it is among those chosen for output.
 */
#include "quorrel/tools/qprobe_math.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/trace/format.h"
#include "pdfium/pdfium.h"
#include "quorrel/extract/text_pass.h"
#include "quorrel/tex_math/tex_math.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/tools/qprobe_records.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;
namespace tex_math = quorrel::tex_math;

int usage() {
  std::fprintf(stderr, "usage: qprobe math <file> <page> [--raw]\n");
  return 2;
}

// The product's math pass, keeping what it was given and what it made.
class Recording final : public tex_math::TexMath {
 public:
  std::optional<std::vector<tex_math::MathSpan>> page_math(const std::vector<tex_math::RawChar>& chars,
                                                           const std::vector<tex_math::Rule>& rules,
                                                           float viewportHeight) const override {
    // Separates a pass that was never called from one that ran and returned nothing, since made is
    // empty in both cases.
    called = true;
    offered = chars;
    offeredRules = rules;
    height = viewportHeight;
    // The qualification matters: a plain page_math here would name this member function and not
    // the free one.
    made = tex_math::page_math(chars, rules, viewportHeight);
    return made;
  }
  // The fields are mutable because page_math is const in the interface yet has to store what it
  // sees.
  mutable bool called = false;
  mutable std::vector<tex_math::RawChar> offered;
  mutable std::vector<tex_math::Rule> offeredRules;
  mutable float height = 0;
  mutable std::optional<std::vector<tex_math::MathSpan>> made;
};

void printRaw(const Recording& pass) {
  std::printf("height %s\n", number(pass.height).c_str());
  for (const tex_math::RawChar& c : pass.offered) {
    // A character with a raw code is printed in decimal as "code", the others as hexadecimal of at
    // least four digits: 65 becomes U+0041. Both formats take the same two arguments.
    std::printf(c.raw_code != 0 ? "char %u code %u" : "char %u U+%04X", c.index, static_cast<unsigned>(c.ch));
    std::printf(" font %s loose %s %s %s %s tight %s %s %s size %s descent %s origin_y %s\n",
                shown(c.font_name ? std::optional(*c.font_name) : std::nullopt).c_str(), number(c.loose_left).c_str(),
                number(c.loose_top).c_str(), number(c.loose_right).c_str(), number(c.loose_bottom).c_str(),
                c.has_tight != 0 ? "yes" : "no", number(c.tight_top).c_str(), number(c.tight_bottom).c_str(),
                number(c.size).c_str(), number(c.descent).c_str(), number(c.origin_y).c_str());
  }
  for (const tex_math::Rule& r : pass.offeredRules) {
    std::printf("rule %s %s y %s length %s\n", number(r.left).c_str(), number(r.right).c_str(), number(r.y).c_str(),
                number(r.length).c_str());
  }
}

}  // namespace

int math(int argc, char** argv) {
  if (argc < 4 || argc > 5) return usage();
  // With the count limited to 4 or 5, a fifth argument can only be the switch, which the next line
  // confirms.
  const bool raw = argc == 5;
  if (raw && std::string_view(argv[4]) != "--raw") return usage();
  const std::optional<int> pageIndex = pageNumber(argv[3]);
  if (!pageIndex) return usage();

  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(argv[2]);
  const quorrel::pdfium::Page page = document.page(*pageIndex - 1);
  const quorrel::pdfium::Edges viewBox = page.view_box_or_size();
  const std::vector<quorrel::pdfium::PathObject> paths = page.path_objects(viewBox);
  const Recording pass;
  // Runs without a font database, word boxes or metadata; the call matters only for what it leaves
  // in pass.
  quorrel::extract::text_pass(page, viewBox, paths, nullptr, false, false, pass);
  if (raw && pass.called) printRaw(pass);
  // Reached both when the math pass was not called and when it gave no result; either way this is
  // a normal exit.
  if (!pass.made) {
    std::printf("no math font\n");
    return 0;
  }
  const tex_math::EmittedMath chosen = tex_math::emitted(*pass.made);
  for (const tex_math::MathSpan& span : *pass.made) {
    bool selected = false;
    // Compares addresses, not contents, so two spans with equal text stay distinct. This relies on
    // chosen.spans referring to the elements of pass.made themselves; copying them in between
    // would lose every match.
    for (const tex_math::MathSpan& s : chosen.spans) selected = selected || &s == &span;
    std::string chars;
    // Joins the consumed character indexes with commas, so 3, 4 and 7 give "3,4,7"; an empty list
    // is printed as "-" below.
    for (const std::uint32_t c : span.consumed) chars += (chars.empty() ? "" : ",") + std::to_string(c);
    std::printf("span %s x %s %s y %s %s size %s chars %s%s\n", shown(span.text).c_str(), number(span.left).c_str(),
                number(span.right).c_str(), number(span.top).c_str(), number(span.bottom).c_str(),
                number(span.font_size).c_str(), chars.empty() ? "-" : chars.c_str(), selected ? " selected" : "");
  }
  return 0;
}

}  // namespace qprobe
