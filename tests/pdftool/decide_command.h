// zyv-pdftool decide <pdf> <document.json>: the replacement decision of every page of a PDF for
// the export document described in the JSON file, one line per page.
#pragma once

#include <string>
#include <vector>

namespace zyvocr::pdftool {

// The JSON file holds an export document record (its "path" is replaced by <pdf>), optionally with
// "settings"; without them the default settings apply. Prints "unchanged" or the kind of new page
// and its number of invisible lines ("scan (3 lines)"). Returns the exit status.
int decideCommand(const std::vector<std::string>& arguments);

}  // namespace zyvocr::pdftool
