/*
 * Answers JSON requests read line by line from standard input, one response line for each. A line
 * is decoded into a render, layout or reset request, performed, and turned back into JSON;
 * exceptions become failure responses, so the loop goes on. Between requests the session keeps the
 * last PDF open, one retained bitmap under a random token, and the orientation threads. A layout
 * works on the bitmap that an earlier render retained, so the render has to come first, and its
 * token serves once.
 */
#include "ZyvOCRHelper/recognition/page_session.h"

#include <cerrno>

#include <unistd.h>

#include "ZyvOCRHelper/protocol/file_helpers.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "ZyvOCRHelper/protocol/protocol_channel.h"
#include "ZyvOCRHelper/recognition/bitmap_view.h"
#include "ZyvOCRHelper/recognition/page_image_blank_probe.h"
#include "ZyvOCRHelper/recognition/page_image_writer.h"
#include "ZyvOCRHelper/recognition/orientation_detection.h"
#include "ZyvOCRHelper/recognition/page_ocr.h"
#include "ZyvOCRHelper/recognition/page_text_assembly.h"
#include "ZyvOCRHelper/recognition/text_recognition.h"
#include "base/uuid/uuid.h"
#include "platform/vision/image_request_handler.h"

namespace zyvocr {

namespace json = base::json;

namespace {

constexpr std::string_view kInvalidRequestId = "invalid-request";

// A request line longer than this is refused without being held whole in memory.
constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;

// Reads standard input line by line; "\n" and "\r\n" end a line, and a last line without one
// still counts.
class LineReader {
 public:
  // False at the end of input. `tooLong` is set for a line cut at the limit (its rest is skipped).
  bool next(std::string& line, bool& tooLong) {
    // Returns one line without its ending. An empty line still counts as a line, which is what any
    // records: without it, "\n" could not be told from the end of input.
    line.clear();
    tooLong = false;
    bool any = false;
    for (;;) {
      if (position_ == filled_ && !fill()) {
        if (!any) return false;
        break;
      }
      any = true;
      const char c = buffer_[position_++];
      if (c == '\n') break;
      // At the limit the bytes are dropped but still consumed, so the next call starts at the next
      // line and not in the middle of this one. A line of exactly 64 MiB is still accepted.
      if (line.size() < kMaxLineBytes) {
        line.push_back(c);
      } else {
        tooLong = true;
      }
    }
    // Removed after the loop, so a carriage return inside the line survives and only one directly
    // at its end goes: "ab\r\n" gives "ab".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }

 private:
  bool fill() {
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
      // A signal that interrupts the read is no end of input, so the read is repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // end of input, or an input that can no longer be read
      position_ = 0;
      filled_ = static_cast<std::size_t>(n);
      return true;
    }
  }
  char buffer_[64 * 1024];
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

// The requestId of a line that may not decode: its string "requestId", else "invalid-request".
std::string fallbackRequestId(const std::string& line) {
  // Parses the line apart from the full decoding, so a request refused for its version or
  // operation is still answered under its own id. An id that is a number, or a line that is no
  // JSON object, gives the fixed id.
  try {
    const json::Value value = json::parse(line);
    if (value.is_object()) {
      const auto it = value.find("requestId");
      if (it != value.end() && it->is_string()) return it->get<std::string>();
    }
  } catch (const std::exception&) {
  }
  return std::string(kInvalidRequestId);
}

bool isAbsoluteRequestPath(const std::string& path) { return path.starts_with("/") || path.starts_with("~"); }

}  // namespace

ZyvOCRPageSessionRequest ZyvOCRPageSessionRequest::fromJSON(const json::Value& value) {
  const json::Object object(value);
  // Checked before the other fields, so a request of another version is refused for that reason
  // and not for a field that is absent or different in it.
  if (object.required<std::int64_t>("version") != 1) throw HelperError("Unsupported page-session protocol version.");
  std::string requestId = object.required<std::string>("requestId");
  if (requestId.empty()) throw HelperError("Page-session requestId must not be empty.");
  const auto operation = object.required<std::string>("operation");
  if (operation == "render") {
    auto input = object.required<RenderRequest>("input");
    auto sourceIdentity = object.required<std::string>("sourceIdentity");
    auto outputPath = object.required<std::string>("outputPath");
    const bool retainImage = object.required<bool>("retainImage");
    // Optional, unlike its neighbours: a client that leaves it out gets no blank check.
    const bool inspectBlank = object.optional<bool>("inspectBlank").value_or(false);
    return {std::move(requestId),
            Render{std::move(input), std::move(sourceIdentity), std::move(outputPath), retainImage, inspectBlank}};
  }
  if (operation == "layout") {
    auto imageToken = object.required<std::string>("imageToken");
    return {std::move(requestId), Layout{std::move(imageToken), object.required<SettingsPayload>("settings")}};
  }
  if (operation == "reset") return {std::move(requestId), Reset{}};
  throw HelperError("Unsupported page-session operation.");
}

json::Value ZyvOCRPageSessionResponse::toJSON() const {
  json::ObjectBuilder builder;
  builder.set("version", std::int64_t{1}).set("requestId", requestId);
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Preview>) {
          builder.set("kind", std::string("render")).set("render", r.render);
        } else if constexpr (std::is_same_v<T, RetainedImage>) {
          // Shares the kind "render" with Preview; a client recognises a retained image by the
          // three extra fields.
          builder.set("kind", std::string("render"))
              .set("render", r.render)
              .set("imageSha256", r.sha256)
              .set("imageToken", r.token)
              .set("probablyBlank", r.probablyBlank);
        } else if constexpr (std::is_same_v<T, Layout>) {
          builder.set("kind", std::string("layout")).set("page", r.page);
        } else if constexpr (std::is_same_v<T, Failure>) {
          builder.set("kind", std::string("failure")).set("error", r.message);
        } else {
          // The fallback branch stands for Reset. A result type added without a branch of its own
          // would also be written as a reset.
          builder.set("kind", std::string("reset"));
        }
      },
      result);
  return builder.build();
}

void ZyvOCRPageSession::run() {
  LineReader reader;
  std::string line;
  bool tooLong = false;
  while (reader.next(line, tooLong)) {
    if (tooLong) {
      // The line was cut, so its id cannot be read reliably and the fixed one is used. The session
      // continues with the next line.
      writeJSONLine(ZyvOCRPageSessionResponse{std::string(kInvalidRequestId),
                                              ZyvOCRPageSessionResponse::Failure{std::string(json::kFormatMessage)}});
      continue;
    }
    writeJSONLine(answer(line));
  }
}

// Decoding and performing are caught separately, because the second handler has to know which
// operation failed. Both answer under the id read from the raw line.
ZyvOCRPageSessionResponse ZyvOCRPageSession::answer(const std::string& line) {
  const std::string fallback = fallbackRequestId(line);
  std::optional<ZyvOCRPageSessionRequest> request;
  try {
    request.emplace(ZyvOCRPageSessionRequest::fromJSON(json::parse(line)));
  } catch (const std::exception& error) {
    return {fallback, ZyvOCRPageSessionResponse::Failure{errorMessage(error)}};
  }
  try {
    return {request->requestId, perform(*request)};
  } catch (const std::exception& error) {
    // A failed render leaves no open document behind: the next request reopens the file.
    if (std::holds_alternative<ZyvOCRPageSessionRequest::Render>(request->operation)) document_.reset();
    return {fallback, ZyvOCRPageSessionResponse::Failure{errorMessage(error)}};
  }
}

ZyvOCRPageSessionResponse::Result ZyvOCRPageSession::perform(const ZyvOCRPageSessionRequest& request) {
  if (const auto* r = std::get_if<ZyvOCRPageSessionRequest::Render>(&request.operation)) {
    // Dropped before rendering starts, so the old token ends even if this render fails, and the
    // old pixels are not held next to the new ones. A line that does not decode leaves the
    // retained image alone.
    retainedImage_.reset();
    return render(r->input, r->sourceIdentity, r->outputPath, r->retainImage, r->inspectBlank);
  }
  if (const auto* l = std::get_if<ZyvOCRPageSessionRequest::Layout>(&request.operation)) return layout(*l);
  // A reset forgets the retained image; the open document and the orientation threads stay for
  // later requests.
  retainedImage_.reset();
  return ZyvOCRPageSessionResponse::Reset{};
}

ZyvOCRPageSessionResponse::Result ZyvOCRPageSession::render(const RenderRequest& input,
                                                            const std::string& sourceIdentity,
                                                            const std::string& outputPath, bool retainImage,
                                                            bool inspectBlank) {
  const std::string sourcePath = normalizedURL(input.path);
  const std::string output = normalizedURL(outputPath);
  // The absolute check looks at the path as it was sent, the comparison at the normalized forms,
  // so two spellings that normalize to the same path are refused.
  if (!isAbsoluteRequestPath(outputPath) || output == sourcePath) {
    throw HelperError("Page-session output must be a separate absolute file path.");
  }

  // Taken once before any work and compared again after rendering and after writing, so a file
  // replaced in between cannot pass as the source the client named. An empty sourceIdentity skips
  // the client's comparison but not the later two.
  const ZyvOCRSourceIdentity identity(sourcePath);
  if (!sourceIdentity.empty() && sourceIdentity != identity.value) {
    throw HelperError("Source file changed before page-session render.");
  }

  // The open PDF is reused while path and identity both match, which saves reopening it for each
  // page. An image request closes it.
  if (!isPdfDocument(input.kind, sourcePath)) {
    document_.reset();
  } else if (!document_ || document_->path != sourcePath || document_->identity != identity) {
    // Closed before the next one is opened, so two documents are not held together and a failed
    // open leaves none behind.
    document_.reset();
    try {
      auto pdf = platform::pdfkit::Document::open(sourcePath);
      ++pdfOpenCount_;
      document_.emplace(Document{sourcePath, identity, std::move(pdf)});
    } catch (const platform::pdfkit::OpenError&) {
      throw HelperError("PDF file invalid: " + sourcePath + ".");
    }
  }
  const platform::pdfkit::Document* pdf = document_ ? &document_->pdf : nullptr;

  const std::int64_t pageIndex = input.pageIndex.value_or(0);
  const SettingsPayload* settings = input.settings ? &*input.settings : nullptr;
  // A session answers one page at a time while someone waits: orientation detection runs its four
  // passes at once, on threads that keep their engines loaded from page to page.
  if (settings != nullptr && settings->autoDetectPageOrientation && !orientationThreads_) {
    orientationThreads_ = std::make_unique<base::threadpool::ThreadPool>(pageOrientationRotations.size());
  }
  const double rotation = resolvedOCRRotation(sourcePath, input.kind, pageIndex, input.rotation.value_or(0), settings,
                                              pdf, orientationThreads_.get());
  const bool allowUpscaling = input.settings && input.settings->localLlmAllowUpscaling.value_or(false);
  const platform::imageio::Image image =
      renderDocumentPage(sourcePath, input.kind, pageIndex, rotation, input.maxLongEdge, allowUpscaling, pdf);

  // Comes before the writer, so a source that changed while rendering leaves no output file.
  if (ZyvOCRSourceIdentity(sourcePath) != identity) throw HelperError("Source file changed during page-session render.");
  const std::shared_ptr<const platform::imageio::Bitmap> pixels = directCGImage(image);
  if (!pixels) throw HelperError("Could not transform page-session image.");

  // The file, once created, stays even when a later step fails.
  const std::optional<std::string> sha256 = ZyvOCRPageImageWriter::write(image, *pixels, output, retainImage);
  if (ZyvOCRSourceIdentity(sourcePath) != identity) {
    throw HelperError("Source file changed during page-session image preparation.");
  }

  RenderResponse response{output, image.size().width, image.size().height, rotation};
  if (!retainImage) return ZyvOCRPageSessionResponse::Preview{std::move(response)};
  RetainedImage kept{base::uuid::randomUUIDString(), pixels};
  // Probes the same bitmap that was just encoded, so the answer describes the written picture.
  // Without inspectBlank the scan is skipped and the answer is false.
  const bool blank = inspectBlank && ZyvOCRPageImageBlankProbe::isUniformPaper(*pixels);
  // Stored after the last identity check, so a render that failed earlier leaves no token that
  // could be used. The pixels are shared, and a later layout reads them from memory instead of the
  // PNG.
  retainedImage_ = kept;
  return ZyvOCRPageSessionResponse::RetainedImage{std::move(response), sha256.value_or(""), kept.token, blank};
}

ZyvOCRPageSessionResponse::Result ZyvOCRPageSession::layout(const ZyvOCRPageSessionRequest::Layout& request) {
  // An unknown token, one already used and one replaced by a newer render all get the same answer.
  if (!retainedImage_ || retainedImage_->token != request.imageToken) {
    throw HelperError("Page-session image token is no longer available.");
  }
  // A token serves exactly one layout, whether recognition succeeds or not.
  const RetainedImage kept = std::move(*retainedImage_);
  retainedImage_.reset();
  const platform::vision::ImageRequestHandler handler(recognitionView(*kept.pixels));
  auto observations = recognizeText(handler, request.settings, std::nullopt);
  std::string text = textFromObservations(observations, request.settings);
  // The zeros are fixed values: the retained image holds a token and pixels, and nothing about the
  // page or rotation it was rendered from.
  return ZyvOCRPageSessionResponse::Layout{OCRPagePayload{0, std::move(observations), std::move(text), 0, std::nullopt}};
}

}  // namespace zyvocr
