// Where the image libraries' own messages go. libvips and the GLib beneath it report warnings
// through GLib's log, whose default writer prints them on standard error, beside the one error
// line the app reads there. From the moment libvips is loaded, every such message goes to the sink
// instead; fatal errors still reach GLib's own writer before the process aborts.
#pragma once

#include <string_view>

namespace zyvocr::platform::imageio {

// Receives one message: GLib's log domain ("VIPS", "GLib-GObject", ...), its level ("error",
// "critical", "warning" or "message"; info and debug are dropped) and its text. Called on any
// thread.
using LibraryMessageSink = void (*)(std::string_view domain, std::string_view level, std::string_view message);

// Sets the sink; without one the messages are dropped. Set it once, before images are read.
void setLibraryMessageSink(LibraryMessageSink sink);

}  // namespace zyvocr::platform::imageio
