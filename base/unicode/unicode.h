// Unicode for every module, on ICU: UTF-8/UTF-16 conversion and offsets (convert.h), grapheme
// clusters and character classes (graphemes.h), case mapping and normalisation (case.h), code-point
// classes and trimming (properties.h), line breaks, splitting and joining (lines.h), Finder-like
// collation (collation.h), regular expressions (regex.h) and escaping characters a reader must
// not take as they are (escape.h).
#pragma once

#include "base/unicode/case.h"
#include "base/unicode/collation.h"
#include "base/unicode/convert.h"
#include "base/unicode/escape.h"
#include "base/unicode/graphemes.h"
#include "base/unicode/lines.h"
#include "base/unicode/properties.h"
#include "base/unicode/regex.h"
