// Contents pages as a reader sees them: each entry a line of its own with its page number.
#pragma once

#include <string_view>
#include <vector>

#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::classify {

// The lines of a contents page with each row whole: the pieces of a row that the region split set
// apart (a title, its leader dots, its page number in columns of their own) joined left to right
// into the line of the row's first piece, in its place. A piece joins only while the row does not
// yet end in a page number, and a piece with letters only a row without any (a label such as
// "1.1"), so two columns of entries or of prose side by side stay apart.
std::vector<types::ProjectedLine> contents_rows(std::vector<types::ProjectedLine> lines);

// The text ends in a page number: one to four digits after white space or leader dots, or a
// lower-case Roman numeral of up to six letters after leader dots ('Preface . . . vii') or, in
// its standard form, after white space ('Preface vii'); with a letter before them.
bool ends_in_page_number(std::string_view text);

}  // namespace quorrel::markdown_layout::classify
