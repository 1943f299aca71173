// `execute_command`: one outside program run to its end, without a shell, under a time-out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorrel::conversion {

// Runs `program` (a name is looked up on PATH) with `arguments`, stdin from /dev/null, and yields
// its standard output as text (bad UTF-8 replaced). The child gets a process group of its own,
// which is killed whole when the time-out passes, when the child exits (so no helper it forked
// lingers), when the call is abandoned, and when this process ends first, however it ends. Throws QuorrelError: an IO error when the program cannot
// be started; conversion errors "Command timed out after {ms}ms" and "Command failed: {its
// standard error}" for any other unsuccessful end, death by a signal included. The arguments never appear
// in a message (they may hold a password).
std::string execute_command(const std::string& program, const std::vector<std::string>& arguments,
                            std::uint64_t timeout_ms);

}  // namespace quorrel::conversion
