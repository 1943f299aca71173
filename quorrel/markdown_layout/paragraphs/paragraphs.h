// Paragraph flow: white space collapsed (collapse_whitespace.h), the tests of whether a line
// continues a paragraph or heading (flow.h), the joins of lines across a hyphen and the sentence
// tests (dehyphenate.h), the paragraph accumulator (para_accum.h), the paragraph breaks that need
// the paragraph so far (para_break.h) and the character tests they share (letters.h).
#pragma once

#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"
#include "quorrel/markdown_layout/paragraphs/flow.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"
#include "quorrel/markdown_layout/paragraphs/para_accum.h"
#include "quorrel/markdown_layout/paragraphs/para_break.h"
