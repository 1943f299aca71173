// Page text from recognised lines, and the text clean-up rules the whole product shares: the
// four common fixes, blank-line removal, joining the texts of several pages, and the line end to
// print after a text. Everything here is reentrant; the quote substitution runs under one
// process-wide lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

// Joins the observations' texts in the order given (same line: a space; paragraph gap: one or
// two line breaks; hyphenated line end: joined; otherwise the wrap mode's separator), then
// substitutes typographic quotes when usePostProcessing and applySmartQuotes are both on, then
// applies the common fixes the settings switch on.
std::string textFromObservations(const std::vector<ObservationPayload>& observations, const SettingsPayload& settings);

// True where a line ending `previous` and the line `next` hold one word hyphenated across the
// break: the last character of `previous` is "-", the character before it contains a lowercase
// letter, and the first character of `next` contains one.
bool isHyphenatedLineBreak(std::string_view previous, std::string_view next);

// The regular-expression fixes, each behind its switch, in a fixed order: hyphenated line breaks,
// punctuation spacing, then either blank-line removal or the collapse of repeated blank lines.
std::string applyZyvOCRCommonFixes(std::string_view text, bool repairHyphenatedLineBreaks,
                                   bool normalizePunctuationSpacing, bool collapseRepeatedBlankLines,
                                   bool removeAllBlankLines);

// The text without its blank lines (lines of only spaces and tabs), each kept line with its own
// terminator (LF, CR, CR LF, U+0085, U+2028, U+2029).
std::string removingAllBlankLines(std::string_view text);

// The texts of several pages or files as one: separated by a blank line, or, when blank lines are
// removed, cleaned and joined by single line breaks with empty blocks left out.
std::string zyvOCRJoinTextBlocks(const std::vector<std::string>& blocks, bool removeAllBlankLines);

// "\n" when the text is not empty and does not already end with a line break, else "".
std::string zyvOCRTerminalLineEnding(std::string_view text);

}  // namespace zyvocr
