/*
 * Builds the text of ruled-table trace lines and writes them. The list and number helpers return
 * strings and write nothing; trace_ruled writes whatever it is given without looking at the flag,
 * so the test of tracing_ruled is left to the caller.
 */
#include "quorrel/markdown_layout/tables/ruled_trace.h"

#include "base/trace/trace.h"
#include "quorrel/markdown_layout/flags/flags.h"
#include "quorrel/markdown_layout/tables/run_trace.h"

namespace quorrel::markdown_layout::tables {

namespace trace = zyvocr::base::trace;

bool tracing_ruled() { return flags::DEBUG_RULED.on(); }

void trace_ruled(std::string_view text) {
  std::string out(text);
  // The break joins the text before the write, so one writeTraceLine call carries the whole line.
  out += '\n';
  trace::writeTraceLine(out);
}

std::string float_list(std::span<const float> values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += trace::debugNumber(values[i]);
  }
  return out + "]";
}

std::string count_list(std::span<const std::size_t> values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

std::string decimals(float value, int digits) { return trace::fixed(value, digits); }

std::string quoted_start(std::string_view text, std::size_t count) {
  return trace::debugQuoted(first_chars(text, count));
}

}  // namespace quorrel::markdown_layout::tables
