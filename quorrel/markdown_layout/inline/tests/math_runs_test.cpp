#include "quorrel/markdown_layout/inline/math_runs.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::inline_md {
namespace {

using Runs = std::vector<std::pair<bool, std::string>>;

Runs runs_of(const std::string& text) {
  Runs out;
  for (const MathRun& r : math_runs(text)) out.emplace_back(r.math, std::string(r.text));
  return out;
}

TEST(MathRuns, SplitsFormulasFromPlainText) {
  const struct {
    std::string text;
    Runs runs;
  } cases[] = {
      {"", {}},
      {"plain", {{false, "plain"}}},
      {"a $x$ b", {{false, "a "}, {true, "$x$"}, {false, " b"}}},
      {"$x^2$", {{true, "$x^2$"}}},
      // A TeX-like formula stays one before a digit; a plain content before a digit is money.
      {"$x^2$5", {{true, "$x^2$"}, {false, "5"}}},
      {"$5,$6", {{false, "$5,$6"}}},
      {"$x$2", {{false, "$x$2"}}},
      {"costs $5 and $6 today", {{false, "costs $5 and $6 today"}}},
      {"$ x$", {{false, "$ x$"}}},
      {"$x $", {{false, "$x $"}}},
      {"$a\\$", {{false, "$a\\$"}}},
      {"\\$x$", {{false, "\\$x$"}}},
      // A display formula is one run; "$$" around nothing but blanks opens none.
      {"$$x$$", {{true, "$$x$$"}}},
      {"a $$x_1$$ and $y$", {{false, "a "}, {true, "$$x_1$$"}, {false, " and "}, {true, "$y$"}}},
      {"$$ $$x$", {{false, "$$ $"}, {true, "$x$"}}},
      {"\\$$x$$", {{false, "\\$"}, {true, "$x$"}, {false, "$"}}},
      // Vertical tab is not white space for formulas.
      {"$\v$", {{true, "$\v$"}}},
      {"$a|b$ and $\\alpha$", {{true, "$a|b$"}, {false, " and "}, {true, "$\\alpha$"}}},
      {"caf\u00E9 $\u03B1_1$", {{false, "caf\u00E9 "}, {true, "$\u03B1_1$"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(runs_of(c.text), c.runs) << c.text;
}

}  // namespace
}  // namespace quorrel::markdown_layout::inline_md
