// What the file manager does with a completed request's outputs: it loads the file of every
// attachment that was made from a selected file and saves it beside that file, under the output's
// own name or, when that is taken, "name 2.ext", "name 3.ext", ... (never replacing a file), then
// removes the private folder the output was made in.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "extensions/shared/action_view.h"
#include "extensions/shared/extension_context.h"

namespace zyvocr::extension_host {

// Saves the outputs one after another, in order, logging "Saved <path>." for each and, while a
// load counts pages, "Page <n> / <count> of <source name> written." as they are done. A failed load or
// save is shown after "*** " on the log and ends the delivery (1); `cancelled` turning true
// cancels the load under way, whose partial file the attachment removes (2); 0 when every output
// was saved. The paths saved, also those before a failure, are added to `saved`.
int deliverOutputs(const std::vector<ExtensionItem>& items, const std::atomic<bool>& cancelled, TextView& log,
                   std::vector<std::string>& saved);

}  // namespace zyvocr::extension_host
