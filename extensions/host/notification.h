// The outcome of a file action as a desktop notification. A file manager starts the actions with
// standard error going nowhere a user looks, so there the outcome (what was copied or saved, the
// failure, the refused selection) is also shown through `notify-send` (libnotify-bin). Missing,
// failing or slow notification tools change nothing in the action's outcome.
#pragma once

#include <string>

#include "extensions/shared/bundle_info.h"

namespace zyvocr::extension_host {

// True when standard error is not a terminal: nobody reads the log as it comes.
bool notifiesOutcome();

// Shows one notification titled with the action's display name and pointing at its desktop
// entry; waits at most a few seconds for the tool.
void showNotification(const BundleInfo& info, const std::string& body);

}  // namespace zyvocr::extension_host
