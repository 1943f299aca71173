// Runs table detection in a child process with a debug switch's variable set (a switch is read
// once per process) and checks the trace lines it writes.
#pragma once

#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/flags/flags.h"

namespace quorrel::markdown_layout::tables::testing {

// Expects every line of `expected` among the lines `work` writes to standard error with
// `debug_switch` on: whole lines in that order when `in_order`, else each anywhere as the end of a
// line. On a mismatch the child writes what it saw, which the failure shows.
inline void expect_trace(flags::Switch& debug_switch, const std::function<void()>& work,
                         const std::vector<std::string>& expected, bool in_order = true) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv(debug_switch.variable(), "1", 1);
        (void)debug_switch.on();
        ::testing::internal::CaptureStderr();
        work();
        const std::string seen = "\n" + ::testing::internal::GetCapturedStderr();
        bool all = true;
        std::size_t from = 0;
        for (const std::string& line : expected) {
          // In order: whole lines one after another; otherwise the line's end anywhere.
          const std::size_t at = in_order ? seen.find("\n" + line + "\n", from) : seen.find(line + "\n");
          if (at == std::string::npos) {
            std::fprintf(stderr, "missing: %s\n", line.c_str());
            all = false;
          } else {
            from = at + line.size() + 1;
          }
        }
        if (!all) std::fprintf(stderr, "seen:%s", seen.c_str());
        std::exit(all ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The same with QUORREL_DEBUG_TABLE, in any order.
inline void expect_table_trace(const std::function<void()>& work, const std::vector<std::string>& expected) {
  expect_trace(flags::DEBUG_TABLE, work, expected, false);
}

}  // namespace quorrel::markdown_layout::tables::testing
