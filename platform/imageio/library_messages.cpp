#include "platform/imageio/library_messages.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/imageio/vips_support.h"

namespace zyvocr::platform::imageio {

namespace {

std::atomic<LibraryMessageSink> gSink{nullptr};
// The loaded library's own writers, for fatal errors only.
std::atomic<decltype(&::g_log_writer_default)> gDefaultWriter{nullptr};
std::atomic<decltype(&::g_log_default_handler)> gDefaultHandler{nullptr};

std::string_view levelName(GLogLevelFlags level) {
  if ((level & G_LOG_LEVEL_ERROR) != 0) return "error";
  if ((level & G_LOG_LEVEL_CRITICAL) != 0) return "critical";
  if ((level & G_LOG_LEVEL_WARNING) != 0) return "warning";
  return "message";
}

void deliver(std::string_view domain, GLogLevelFlags level, std::string_view message) {
  // Info and debug chatter (libvips traces every load at info) is dropped, as GLib's own writer
  // does unless asked for it.
  if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE)) == 0) return;
  if (const LibraryMessageSink sink = gSink.load()) sink(domain, levelName(level), message);
}

// Structured messages, and unstructured ones without a domain handler, arrive here.
GLogWriterOutput writer(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  std::string_view domain;
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    const GLogField& field = fields[i];
    if (field.value == nullptr) continue;
    const auto* text = static_cast<const char*>(field.value);
    const std::size_t length = field.length < 0 ? std::strlen(text) : static_cast<std::size_t>(field.length);
    if (std::strcmp(field.key, "GLIB_DOMAIN") == 0) domain = std::string_view(text, length);
    if (std::strcmp(field.key, "MESSAGE") == 0) message = std::string_view(text, length);
  }
  deliver(domain, level, message);
  if ((level & G_LOG_LEVEL_ERROR) != 0) return gDefaultWriter.load()(level, fields, count, nullptr);
  return G_LOG_WRITER_HANDLED;
}

// Unstructured messages of any domain: handed to the same sink.
void handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  deliver(domain != nullptr ? domain : "", level, message != nullptr ? message : "");
  if ((level & G_LOG_LEVEL_ERROR) != 0) gDefaultHandler.load()(domain, level, message, nullptr);
}

}  // namespace

void setLibraryMessageSink(LibraryMessageSink sink) { gSink.store(sink); }

namespace detail {

void routeLibraryMessages(const VipsApi& api) {
  static std::once_flag once;
  std::call_once(once, [&api] {
    gDefaultWriter.store(api.g_log_writer_default);
    gDefaultHandler.store(api.g_log_default_handler);
    api.g_log_set_default_handler(handler, nullptr);
    api.g_log_set_writer_func(writer, nullptr, nullptr);
  });
}

}  // namespace detail

}  // namespace zyvocr::platform::imageio
