// qprobe's math command: the formulas the TeX-math pass makes of a page.
#pragma once

namespace qprobe {

// qprobe math <file> <page> [--raw]: one line per formula (TeX, box, size, characters, whether it
// replaces page text); --raw first lists the characters and rules the pass was given.
int math(int argc, char** argv);

}  // namespace qprobe
