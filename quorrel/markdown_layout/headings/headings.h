// The document's body size and heading map (body_size.h); heading levels that a document states
// outright: a structure element with role H1 to H6 holding the line's marked content, or a bookmark
// whose title matches the line and whose destination lies next to it (levels.h);
// the text-shape tests of captions, credit lines, contents pages, section numbers and numbered
// bold headings (text_tests.h); and whether a line reads upright on its page, which may be turned
// (page_turn.h).
#pragma once

#include "quorrel/markdown_layout/headings/body_size.h"
#include "quorrel/markdown_layout/headings/levels.h"
#include "quorrel/markdown_layout/headings/page_turn.h"
#include "quorrel/markdown_layout/headings/text_tests.h"
