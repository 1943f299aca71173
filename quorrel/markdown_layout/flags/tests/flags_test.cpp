/*
 * Checks debug switches through an injected lookup that returns a settable value and counts its
 * calls, which keeps the real environment out of the results. The value and the counter are
 * globals shared between tests, so a test that depends on them sets them before its first read.
 */
#include "quorrel/markdown_layout/flags/flags.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::flags {
namespace {

std::atomic<int> lookups{0};
const char* value = nullptr;

const char* counting_lookup(const char*) {
  ++lookups;
  return value;
}

TEST(DebugSwitch, OnForAnyValidUtf8ValueIncludingEmpty) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{nullptr, false}, {"", true}, {"0", true}, {"false", true}, {"\xC3\x28", false}};
  // The last value is invalid UTF-8: 0xC3 needs a continuation byte and 0x28 is none.
  for (const auto& c : cases) {
    value = c.value;
    // A fresh switch for each case, since a switch keeps its first answer.
    const Switch s("QUORREL_TEST_SWITCH", counting_lookup);
    EXPECT_EQ(s.on(), c.on) << (c.value ? c.value : "(unset)");
  }
}

TEST(DebugSwitch, ReadOnceEvenUnderConcurrentFirstReads) {
  value = nullptr;
  lookups = 0;
  const Switch s("QUORREL_TEST_SWITCH", counting_lookup);
  std::vector<std::thread> threads;
  std::atomic<int> on_count{0};
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { on_count += s.on() ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(lookups.load(), 1);
  EXPECT_EQ(on_count.load(), 0);
  // Reading the variable again would now turn the switch on and raise the count to 2.
  value = "";  // a later change of the environment has no effect
  EXPECT_FALSE(s.on());
  EXPECT_EQ(lookups.load(), 1);
}

TEST(DebugSwitch, SwitchesNameTheirVariables) {
  EXPECT_STREQ(DEBUG_MD.variable(), "QUORREL_DEBUG_MD");
  EXPECT_STREQ(DEBUG_RULED.variable(), "QUORREL_DEBUG_RULED");
  EXPECT_STREQ(DEBUG_TABLE.variable(), "QUORREL_DEBUG_TABLE");
  EXPECT_STREQ(DEBUG_GUTTER.variable(), "QUORREL_DEBUG_GUTTER");
  EXPECT_STREQ(DEBUG_CROSS_REGION.variable(), "QUORREL_DEBUG_CROSS_REGION");
}

}  // namespace
}  // namespace quorrel::markdown_layout::flags
