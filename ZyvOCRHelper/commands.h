// The helper's command table: each command word and the handler that reads its request, runs it
// and writes its final line.
#pragma once

#include <string>

namespace zyvocr {

// Runs one command word; throws HelperError "Unsupported helper command: <word>" for an unknown
// word, and whatever the handler throws.
void runHelperCommand(const std::string& command);

}  // namespace zyvocr
