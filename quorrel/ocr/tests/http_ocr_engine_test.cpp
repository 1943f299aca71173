// The OCR-server engine against a fake server on 127.0.0.1: the request it sends, retries and
// their delays, hedged requests, reply limits, and its failures' texts.
#include "quorrel/ocr/http_simple/http_ocr_engine.h"

#include <gtest/gtest.h>
#include <png.h>

#include <future>
#include <thread>

#include "quorrel/ocr/ocr_failure.h"
#include "quorrel/ocr/tests/fake_ocr_server.h"
#include "tests/support/fixtures.h"
#include "tests/support/scoped_env.h"

namespace quorrel::ocr::http_simple {
namespace {

using namespace std::chrono_literals;
using testing::FakeOcrServer;
using zyvocr::testing::errorOf;
using testing::reply;
using testing::ServerAction;

constexpr const char* kOneWord = R"({"results": [{"text": "A", "bbox": [1, 2, 3, 4], "confidence": 0.9}]})";

// The test clock: the wall clock stands 123 ns past a whole second (so the jitter is 123 ms) and
// the sleeps between attempts are recorded, not slept.
struct RecordedClock {
  std::shared_ptr<std::vector<std::uint64_t>> sleeps = std::make_shared<std::vector<std::uint64_t>>();
  HttpOcrClock clock() const {
    auto record = sleeps;
    return {[] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000) + 123ns); },
            [record](std::chrono::milliseconds delay) { record->push_back(static_cast<std::uint64_t>(delay.count())); }};
  }
};

HttpOcrEngine engineFor(const std::string& url, const RecordedClock& clock, HttpOcrLimits limits = {},
                        std::vector<std::uint64_t> hedges = {},
                        std::vector<std::pair<std::string, std::string>> headers = {}) {
  limits.request_timeout_ms = std::min<std::uint64_t>(limits.request_timeout_ms, 10000);
  return HttpOcrEngine("http-ocr", url, std::move(headers), std::move(hedges), limits, clock.clock());
}

std::vector<std::uint8_t> raster(std::size_t bytes) {
  std::vector<std::uint8_t> pixels(bytes);
  for (std::size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return pixels;
}

std::vector<OcrResult> recognizeSmall(const HttpOcrEngine& engine) {
  const auto pixels = raster(12);
  return engine.recognize(pixels, 2, 2, {"eng", 300});
}

// The parts of a multipart body in order: their header block and content.
struct Part {
  std::string headers;
  std::string content;
};
std::vector<Part> partsOf(const std::string& raw) {
  const auto at = raw.find("boundary=");
  const std::string boundary = "--" + raw.substr(at + 9, raw.find("\r\n", at) - at - 9);
  std::vector<Part> parts;
  std::size_t pos = raw.find(boundary, raw.find("\r\n\r\n"));
  while (pos != std::string::npos) {
    const std::size_t start = pos + boundary.size();
    if (raw.compare(start, 2, "--") == 0) break;
    const std::size_t headersEnd = raw.find("\r\n\r\n", start);
    const std::size_t next = raw.find("\r\n" + boundary, headersEnd);
    parts.push_back({raw.substr(start + 2, headersEnd - start - 2), raw.substr(headersEnd + 4, next - headersEnd - 4)});
    pos = next + 2;
  }
  return parts;
}

// The header lines of a request, in order.
std::vector<std::string> headerLines(const std::string& raw) {
  std::vector<std::string> lines;
  std::size_t pos = raw.find("\r\n") + 2;
  const std::size_t end = raw.find("\r\n\r\n");
  while (pos < end) {
    const std::size_t next = raw.find("\r\n", pos);
    lines.push_back(raw.substr(pos, next - pos));
    pos = next + 2;
  }
  return lines;
}

struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  png_byte colourType = 0, bitDepth = 0;
  std::vector<std::uint8_t> rgb;
};
DecodedPng decodePng(const std::string& data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  DecodedPng decoded;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  // The file's own layout, from its header.
  decoded.colourType = static_cast<png_byte>(static_cast<unsigned char>(data[25]));
  decoded.bitDepth = static_cast<png_byte>(static_cast<unsigned char>(data[24]));
  image.format = PNG_FORMAT_RGB;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr);
  return decoded;
}

TEST(HttpOcrEngine, PostsThePngThenTheLanguageWithTheHeadersInOrder) {
  FakeOcrServer server([](int) { return reply(200, kOneWord); });
  RecordedClock clock;
  const auto engine = engineFor(server.url(), clock, {}, {},
                                {{"X-Zeta", "2"}, {"Authorization", "Bearer t"}, {"X-Alpha", ""}});
  // 10 × 10 pixels and one byte more, which is not sent.
  const auto pixels = raster(301);
  const auto words = engine.recognize(pixels, 10, 10, {"en+de", 150});
  EXPECT_EQ(words, (std::vector<OcrResult>{{"A", {1, 2, 3, 4}, 0.9f, std::nullopt}}));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& raw = requests[0].raw;
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "POST /ocr HTTP/1.1");
  std::vector<std::string> configured;
  for (const auto& line : headerLines(raw)) {
    EXPECT_NE(line.rfind("Expect:", 0), 0u) << line;
    if (line.rfind("X-", 0) == 0 || line.rfind("Authorization", 0) == 0) configured.push_back(line);
  }
  EXPECT_EQ(configured, (std::vector<std::string>{"X-Zeta: 2", "Authorization: Bearer t", "X-Alpha:"}));

  const auto parts = partsOf(raw);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_NE(parts[0].headers.find("name=\"file\"; filename=\"image.png\""), std::string::npos) << parts[0].headers;
  EXPECT_NE(parts[0].headers.find("Content-Type: image/png"), std::string::npos) << parts[0].headers;
  const auto png = decodePng(parts[0].content);
  EXPECT_EQ(png.width, 10u);
  EXPECT_EQ(png.height, 10u);
  EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.rgb, std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 300));
  EXPECT_NE(parts[1].headers.find("name=\"language\""), std::string::npos) << parts[1].headers;
  EXPECT_EQ(parts[1].content, "en+de");
}

TEST(HttpOcrEngine, RasterTooShortFailsBeforeAnyRequest) {
  FakeOcrServer server([](int) { return reply(200, kOneWord); });
  RecordedClock clock;
  const auto engine = engineFor(server.url(), clock);
  const auto pixels = raster(299);
  EXPECT_EQ(errorOf([&] { engine.recognize(pixels, 10, 10, {"eng", 300}); }),
            "failed to create image buffer from raw RGB data");
  // An empty raster passes the size check; the encoder refuses it.
  EXPECT_EQ(errorOf([&] { engine.recognize({}, 0, 5, {"eng", 300}); }),
            "failed to encode the image as PNG: the image has no pixels");
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpOcrEngine, PassingStatusesAreRetriedOthersEndTheCall) {
  for (const int status : {408, 425, 429, 500, 502, 503, 504}) {
    FakeOcrServer server([status](int index) { return index == 0 ? reply(status, "busy") : reply(200, kOneWord); });
    RecordedClock clock;
    EXPECT_EQ(recognizeSmall(engineFor(server.url(), clock)).size(), 1u) << status;
    EXPECT_EQ(server.requestCount(), 2u) << status;
    EXPECT_EQ(*clock.sleeps, std::vector<std::uint64_t>{1123}) << status;
  }
  for (const int status : {400, 401, 404, 501}) {
    FakeOcrServer server([status](int) { return reply(status, "no"); });
    RecordedClock clock;
    const std::string failure = errorOf([&] { recognizeSmall(engineFor(server.url(), clock)); });
    EXPECT_EQ(server.requestCount(), 1u) << status;
    EXPECT_TRUE(clock.sleeps->empty());
    if (status == 404) {
      EXPECT_EQ(failure, "HTTP status client error (404 Not Found) for url (" + server.url() + ")");
    }
  }
}

TEST(HttpOcrEngine, BackOffDoublesToItsMaximumOverTenAttempts) {
  FakeOcrServer server([](int) { return reply(503, ""); });
  RecordedClock clock;
  const std::string failure = errorOf([&] { recognizeSmall(engineFor(server.url(), clock)); });
  EXPECT_EQ(failure, "HTTP status server error (503 Service Unavailable) for url (" + server.url() + ")");
  EXPECT_EQ(server.requestCount(), 10u);
  // Base delays plus the clock's 123 ms of jitter.
  EXPECT_EQ(*clock.sleeps,
            (std::vector<std::uint64_t>{1123, 2123, 4123, 8123, 10123, 10123, 10123, 10123, 10123}));
  EXPECT_TRUE(server.waitUntilNoConnection());
}

TEST(HttpOcrEngine, DroppedConnectionsWaitTheResetDelayWhateverTheAttempt) {
  const ServerAction drops[] = {{ServerAction::Kind::Reset, 0, "", {}, false},
                                {ServerAction::Kind::HangUp, 0, "", {}, false},
                                {ServerAction::Kind::CutBody, 200, "{\"res", {}, false}};
  for (const auto& drop : drops) {
    // Three busy answers first, so the back-off would have grown to 8 s.
    // Each busy answer closes its connection, so the drop meets a fresh one (libcurl itself sends
    // again when a reused connection turns out dead).
    ServerAction busy = reply(503, "");
    busy.close = true;
    FakeOcrServer server([drop, busy](int index) { return index < 3 ? busy : index == 3 ? drop : reply(200, kOneWord); });
    RecordedClock clock;
    EXPECT_EQ(recognizeSmall(engineFor(server.url(), clock)).size(), 1u);
    EXPECT_EQ(*clock.sleeps, (std::vector<std::uint64_t>{1123, 2123, 4123, 623})) << static_cast<int>(drop.kind);
  }
}

TEST(HttpOcrEngine, DebugSwitchTracesRetriesAndReplies) {
  FakeOcrServer server([](int index) { return index == 0 ? reply(503, "") : reply(200, kOneWord); });
  RecordedClock clock;
  HttpOcrLimits limits;
  limits.max_attempts = 3;
  const auto engine = engineFor(server.url(), clock, limits);
  zyvocr::testing::ScopedEnv env({{"QUORREL_DEBUG_OCR", std::optional<std::string>("")}});
  ::testing::internal::CaptureStderr();
  recognizeSmall(engine);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ocr-http] attempt 1/3 failed (HTTP status server error (503 Service Unavailable) for url (" +
                server.url() + ")); retrying in 1123ms\n[ocr-http] " + std::to_string(std::string(kOneWord).size()) +
                " bytes -> 1 result(s)\n");
}

TEST(HttpOcrEngine, HedgesStartAfterTheirDelaysAndTheFirstSuccessWins) {
  RecordedClock clock;
  {
    // No hedge delays: one request per attempt.
    FakeOcrServer server([](int index) { return index < 2 ? reply(503, "") : reply(200, kOneWord); });
    recognizeSmall(engineFor(server.url(), clock));
    EXPECT_EQ(server.requestCount(), 3u);
  }
  {
    // One delay: the only request waits for it.
    FakeOcrServer server([](int) { return reply(200, kOneWord); });
    const auto start = std::chrono::steady_clock::now();
    recognizeSmall(engineFor(server.url(), clock, {}, {150}));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_GE(server.requests()[0].at - start, 150ms);
  }
  {
    // The first answers before the second is due: the second is never sent.
    FakeOcrServer server([](int) { return reply(200, kOneWord); });
    recognizeSmall(engineFor(server.url(), clock, {}, {0, 10000}));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(server.waitUntilNoConnection());
  }
  {
    // The first fails early; the attempt waits for the second, which succeeds.
    FakeOcrServer server([](int index) { return index == 0 ? reply(404, "") : reply(200, kOneWord); });
    EXPECT_EQ(recognizeSmall(engineFor(server.url(), clock, {}, {0, 200})).size(), 1u);
    EXPECT_EQ(server.requestCount(), 2u);
  }
}

TEST(HttpOcrEngine, AHedgeOvertakesASlowFirstRequest) {
  RecordedClock clock;
  // The first request is answered only after ten seconds; the hedge sent 50 ms later answers at once.
  FakeOcrServer server([](int index) {
    return index == 0 ? reply(200, R"({"results": [["slow", [1, 2, 3, 4], 0.9]]})", 10s)
                      : reply(200, R"({"results": [["fast", [1, 2, 3, 4], 0.9]]})");
  });
  const auto words = recognizeSmall(engineFor(server.url(), clock, {}, {0, 50}));
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, "fast");
  EXPECT_EQ(server.requestCount(), 2u);
  // The slow request was dropped, not waited for.
  EXPECT_TRUE(server.waitUntilNoConnection());
  EXPECT_TRUE(clock.sleeps->empty());
}

TEST(HttpOcrEngine, ACancelledCallStopsItsRequestAndItsBackOff) {
  HttpOcrLimits limits;
  limits.request_timeout_ms = 60000;
  // No injected sleep: the back-off waits on the cancellation.
  const auto engineWithRealSleep = [&](const std::string& url) {
    return HttpOcrEngine("http-ocr", url, {}, {}, limits, HttpOcrClock{});
  };
  const auto pixels = raster(12);
  for (const bool inBackOff : {false, true}) {
    SCOPED_TRACE(inBackOff);
    // Either the request hangs for a minute, or the server fails fast and the back-off is long.
    FakeOcrServer server([&](int) { return inBackOff ? reply(503, "") : reply(200, kOneWord, 60s); });
    auto cancellation = std::make_shared<Cancellation>();
    std::thread canceller([&] {
      while (server.requestCount() == 0) std::this_thread::sleep_for(5ms);
      cancellation->cancel("the parse was cancelled");
    });
    const auto engine = engineWithRealSleep(server.url());
    EXPECT_EQ(errorOf([&] { engine.recognize(pixels, 2, 2, {"eng", 300, cancellation}); }), "the parse was cancelled");
    canceller.join();
    EXPECT_EQ(server.requestCount(), 1u);
    // The call's connections close with it (a server still holding back its reply only notices
    // when it writes).
    if (inBackOff) {
      EXPECT_TRUE(server.waitUntilNoConnection());
    }
  }
  // Cancelled before it starts: no request at all.
  FakeOcrServer server([](int) { return reply(200, kOneWord); });
  auto cancelled = std::make_shared<Cancellation>();
  cancelled->cancel("gone");
  EXPECT_EQ(errorOf([&] { engineWithRealSleep(server.url()).recognize(pixels, 2, 2, {"eng", 300, cancelled}); }), "gone");
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpOcrEngine, ControlCharactersOfAReplyAreEscapedInMessages) {
  RecordedClock clock;
  FakeOcrServer server([](int) { return reply(200, "\x1b]0;owned\x07\x1b[2J\u0085 page"); });
  EXPECT_EQ(errorOf([&] { recognizeSmall(engineFor(server.url(), clock)); }),
            "OCR server returned unparseable response: expected value at line 1 column 1; body starts: "
            "\\u{1b}]0;owned\\u{7}\\u{1b}[2J\\u{85} page");
}

TEST(HttpOcrEngine, AllHedgesFailingEndWithTheFailureThatCameLast) {
  RecordedClock clock;
  HttpOcrLimits once;
  once.max_attempts = 1;
  {
    FakeOcrServer server([](int index) { return index == 0 ? reply(404, "") : reply(503, ""); });
    EXPECT_EQ(errorOf([&] { recognizeSmall(engineFor(server.url(), clock, once, {0, 100})); }),
              "HTTP status server error (503 Service Unavailable) for url (" + server.url() + ")");
  }
  {
    // The first request answers after the second.
    FakeOcrServer server([](int index) { return index == 0 ? reply(502, "", 400ms) : reply(404, ""); });
    EXPECT_EQ(errorOf([&] { recognizeSmall(engineFor(server.url(), clock, once, {0, 100})); }),
              "HTTP status server error (502 Bad Gateway) for url (" + server.url() + ")");
  }
  {
    // A hedged attempt whose last failure is not worth retrying is not retried.
    FakeOcrServer server([](int index) { return index == 0 ? reply(503, "") : reply(404, "", 100ms); });
    EXPECT_EQ(errorOf([&] { recognizeSmall(engineFor(server.url(), clock, {}, {0, 0})); }),
              "HTTP status client error (404 Not Found) for url (" + server.url() + ")");
    EXPECT_EQ(server.requestCount(), 2u);
  }
}

TEST(HttpOcrEngine, RepliesThatDoNotReadOrAreTooLargeAreNotRetried) {
  RecordedClock clock;
  {
    const std::string page = "<html><head><title>Proxy</title></head>" + std::string(300, 'x') + "</html>";
    FakeOcrServer server([&](int) { return reply(200, page); });
    EXPECT_EQ(errorOf([&] { recognizeSmall(engineFor(server.url(), clock)); }),
              "OCR server returned unparseable response: expected value at line 1 column 1; body starts: " +
                  page.substr(0, 200));
    EXPECT_EQ(server.requestCount(), 1u);
  }
  {
    HttpOcrLimits small;
    small.max_reply_bytes = 100;
    FakeOcrServer server([](int) { return reply(200, std::string(1000, ' ')); });
    EXPECT_EQ(errorOf([&] { recognizeSmall(engineFor(server.url(), clock, small)); }),
              "OCR server reply for url (" + server.url() + ") exceeds 100 bytes");
    EXPECT_EQ(server.requestCount(), 1u);
  }
  {
    // Invalid UTF-8 is replaced, so the reply still reads.
    FakeOcrServer server([](int) { return reply(200, "{\"results\": [[\"\xff\", [1, 2, 3, 4], 1]]}"); });
    EXPECT_EQ(recognizeSmall(engineFor(server.url(), clock)).at(0).text, "\ufffd");
  }
}

TEST(HttpOcrEngine, RequestsThatCannotBeBuiltFailAtOnceWithoutSecrets) {
  FakeOcrServer server([](int) { return reply(404, ""); });
  RecordedClock clock;
  EXPECT_EQ(errorOf([&] { recognizeSmall(engineFor("ftp://127.0.0.1/ocr", clock)); }),
            "builder error: the OCR server address is not an http or https URL");
  EXPECT_EQ(errorOf([&] { recognizeSmall(engineFor(server.url(), clock, {}, {}, {{"Bad Name", "x"}})); }),
            "builder error for url (" + server.url() + "): invalid HTTP header name");
  EXPECT_EQ(errorOf([&] { recognizeSmall(engineFor(server.url(), clock, {}, {}, {{"X-Key", "a\r\nHost: evil"}})); }),
            "builder error for url (" + server.url() + "): failed to parse header value");
  EXPECT_EQ(server.requestCount(), 0u);
  // User name, password and query stay out of messages.
  const std::string secretUrl = "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/ocr?token=abc#x";
  EXPECT_EQ(errorOf([&] { recognizeSmall(engineFor(secretUrl, clock)); }),
            "HTTP status client error (404 Not Found) for url (" + server.url() + ")");
  EXPECT_TRUE(clock.sleeps->empty());
}

TEST(HttpOcrEngine, UnreachableAndSlowServersAreRetried) {
  RecordedClock clock;
  HttpOcrLimits twice;
  twice.max_attempts = 2;
  int closedPort = 0;
  {
    FakeOcrServer gone([](int) { return reply(200, kOneWord); });
    closedPort = gone.port();
  }
  const std::string failure = errorOf(
      [&] { recognizeSmall(engineFor("http://127.0.0.1:" + std::to_string(closedPort) + "/ocr", clock, twice)); });
  EXPECT_EQ(failure.rfind("error sending request for url (http://127.0.0.1:" + std::to_string(closedPort) +
                              "/ocr): error trying to connect: ",
                          0),
            0u)
      << failure;
  EXPECT_EQ(*clock.sleeps, std::vector<std::uint64_t>{1123});
  // No attempt had any answer: no server is there, for this page or any other.
  EXPECT_THROW(
      recognizeSmall(engineFor("http://127.0.0.1:" + std::to_string(closedPort) + "/ocr", clock, twice)),
      EngineUnavailable);
  // A server that answered once, even with a failure, is there: its last failure is the page's own.
  FakeOcrServer flaky([](int index) {
    return index == 0 ? reply(503, "") : ServerAction{ServerAction::Kind::Reset, 0, "", {}, false};
  });
  try {
    recognizeSmall(engineFor(flaky.url(), clock, twice));
    ADD_FAILURE() << "no failure";
  } catch (const EngineUnavailable&) {
    ADD_FAILURE() << "taken for an unreachable server";
  } catch (const std::exception&) {
  }

  HttpOcrLimits quick = twice;
  quick.request_timeout_ms = 100;
  FakeOcrServer slow([](int index) { return index == 0 ? reply(200, kOneWord, 1000ms) : reply(200, kOneWord); });
  EXPECT_EQ(recognizeSmall(engineFor(slow.url(), clock, quick)).size(), 1u);
  EXPECT_EQ(slow.requestCount(), 2u);
}

}  // namespace
}  // namespace quorrel::ocr::http_simple
