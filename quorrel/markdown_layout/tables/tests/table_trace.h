// Runs table detection in a child process with QUORREL_DEBUG_TABLE set (the switch is read once
// per process) and checks the trace lines it writes.
#pragma once

#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/flags/flags.h"

namespace quorrel::markdown_layout::tables::testing {

// Expects every line of `expected` among the lines `work` writes to standard error; on a mismatch
// the child writes what it saw, which the failure shows.
inline void expect_table_trace(const std::function<void()>& work, const std::vector<std::string>& expected) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("QUORREL_DEBUG_TABLE", "1", 1);
        (void)flags::DEBUG_TABLE.on();
        ::testing::internal::CaptureStderr();
        work();
        const std::string seen = ::testing::internal::GetCapturedStderr();
        bool all = true;
        for (const std::string& line : expected) {
          if (seen.find(line + "\n") == std::string::npos) {
            std::fprintf(stderr, "missing: %s\n", line.c_str());
            all = false;
          }
        }
        if (!all) std::fprintf(stderr, "seen:\n%s", seen.c_str());
        std::exit(all ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace quorrel::markdown_layout::tables::testing
