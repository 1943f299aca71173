// The debug switches of the Markdown layout and table detection: process-wide booleans named by environment variables,
// each computed on its first read and kept for the life of the process. A switch is on when its
// variable is set to a valid UTF-8 value, the empty one included; a later change of the
// environment has no effect. Concurrent first reads compute the value once and all see it.
#pragma once

#include <mutex>

namespace quorrel::markdown_layout::flags {

class Switch {
 public:
  using Lookup = const char* (*)(const char*);

  // `lookup` stands in for getenv (tests); null reads the process environment.
  constexpr explicit Switch(const char* variable, Lookup lookup = nullptr) : variable_(variable), lookup_(lookup) {}
  Switch(const Switch&) = delete;
  Switch& operator=(const Switch&) = delete;

  bool on() const;
  explicit operator bool() const { return on(); }
  const char* variable() const { return variable_; }

 private:
  const char* variable_;
  Lookup lookup_;
  mutable std::once_flag once_;
  mutable bool value_ = false;
};

extern Switch DEBUG_MD;            // QUORREL_DEBUG_MD: "[md]" and "[MD ...]" lines
extern Switch DEBUG_RULED;         // QUORREL_DEBUG_RULED: "[ruled]" lines
extern Switch DEBUG_TABLE;         // QUORREL_DEBUG_TABLE: "[tbl-...]" lines
extern Switch DEBUG_GUTTER;        // QUORREL_DEBUG_GUTTER: the "[gutter]" line
extern Switch DEBUG_CROSS_REGION;  // QUORREL_DEBUG_CROSS_REGION: "[cross-region]" lines

}  // namespace quorrel::markdown_layout::flags
