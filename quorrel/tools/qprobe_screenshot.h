// qprobe's screenshot command: pages rendered to PNG files as the parser's screenshots are.
#pragma once

namespace qprobe {

// qprobe screenshot <file> [PAGES] [--out DIR] [--set NAME=VALUE]...: the pages numbered in PAGES
// (comma-separated, as given; every page without it) rendered with the settings' dpi,
// detect_screenshot_rects, render_form_fields and continue_on_page_error; each PNG written to DIR
// (the current folder by default) as page-N.png (page-N-K.png for the K-th repetition), and per
// screenshot a line "page N width W height H solid true|false png PATH" followed by one line per
// rectangle: "rect COLOR x X y Y w W h H line|box".
int screenshot(int argc, char** argv);

}  // namespace qprobe
