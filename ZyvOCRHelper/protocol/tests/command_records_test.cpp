// Guards the metadata, OCR and export records: required keys, defaults of absent fields, and the
// exact keys written back.
#include <gtest/gtest.h>

#include "ZyvOCRHelper/protocol/export_records.h"
#include "ZyvOCRHelper/protocol/metadata_records.h"
#include "ZyvOCRHelper/protocol/ocr_records.h"

namespace zyvocr {
namespace {

namespace json = base::json;

// Holds just the keys that settings require, leaving out the three optional ones, so a case that
// adds this object can fail only through the part it varies.
const char* kSettings = R"({"preferredRevision":3,"recognitionLanguages":["en-US"],"customWords":[],
  "useLanguageCorrection":true,"minimumTextHeight":0,"wrapMode":"input","lineSpacing":1.5,
  "repairHyphenatedLineBreaks":false,"normalizePunctuationSpacing":false,"collapseRepeatedBlankLines":false,
  "usePostProcessing":false,"postProcessSteps":[],"applySmartQuotes":false,"maxParallelOcrPages":2,
  "autoDetectPageOrientation":false,"compressImages":false,"compressionRatio":0.8,"flattenPdfContent":false,
  "screenshotSound":false})";

// Parses an object and puts the shared settings into it, replacing any it already had; "{}" thus
// becomes a request with settings alone.
json::Value withSettings(const char* object) {
  json::Value v = json::parse(object);
  v["settings"] = json::parse(kSettings);
  return v;
}

// Turns decoding into a string that can be compared: the error's text, or "ok". Only DecodingError
// is caught, so an exception of another kind fails the test.
template <class Record>
std::string decodeMessage(const json::Value& v) {
  try {
    (void)Record::fromJSON(v);
  } catch (const json::DecodingError& e) {
    return e.what();
  }
  return "ok";
}

TEST(CommandRecords, RequiredKeysAndWrongTypes) {
  const std::string missing(json::kMissingMessage);
  const std::string format(json::kFormatMessage);
  struct Case {
    const char* note;
    std::string actual;
    std::string expected;
  };
  // Every row is decoded while this array is being built, and the loop below only compares. A null
  // inside a list counts as missing rather than as a wrong type: ["a",null] gives the missing
  // message, [1] the format one. The box with x alone shows that an error deep inside nested lists
  // still surfaces. The last row shows that unknown keys are ignored and that the mode string is
  // not checked here.
  const Case cases[] = {
      {"ocr: path and settings only", decodeMessage<OCRRequest>(withSettings(R"({"path":"a.png"})")), "ok"},
      {"ocr: no settings", decodeMessage<OCRRequest>(json::parse(R"({"path":"a.png"})")), missing},
      {"ocr: no path", decodeMessage<OCRRequest>(withSettings("{}")), missing},
      {"ocr: pageIndex as string", decodeMessage<OCRRequest>(withSettings(R"({"path":"a","pageIndex":"1"})")), format},
      {"metadata: empty request", decodeMessage<MetadataRequest>(json::parse("{}")), missing},
      {"metadata: paths not strings", decodeMessage<MetadataRequest>(json::parse(R"({"paths":[1]})")), format},
      {"metadata: a null path", decodeMessage<MetadataRequest>(json::parse(R"({"paths":["a",null]})")), missing},
      {"export: a null document",
       decodeMessage<ExportRequest>(withSettings(R"({"mode":"single","documents":[null]})")), missing},
      {"export: a null observation",
       decodeMessage<ExportRequest>(withSettings(
           R"({"mode":"single","documents":[{"path":"a","kind":"pdf","observations":[[null]],"texts":[]}]})")),
       missing},
      {"export: document without texts",
       decodeMessage<ExportRequest>(withSettings(R"({"mode":"single","documents":[{"path":"a","kind":"pdf","observations":[]}]})")),
       missing},
      {"export: nested observation with bad box",
       decodeMessage<ExportRequest>(withSettings(
           R"({"mode":"single","documents":[{"path":"a","kind":"pdf","observations":[[{"text":"x","box":{"x":0}}]],"texts":[]}]})")),
       missing},
      {"export: unknown keys and null progress",
       decodeMessage<ExportRequest>(withSettings(R"({"mode":"x","documents":[],"progressUpdates":null,"zz":1})")), "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(CommandRecords, OcrRequestDefaults) {
  // No kind is given, so it is derived from the path, where the upper-case extension still counts
  // as PDF. A null allPages reads as absent, whereas an empty pageIndexes list stays present.
  OCRRequest r = OCRRequest::fromJSON(withSettings(R"({"path":"~/Scan.PDF","allPages":null,"pageIndexes":[]})"));
  EXPECT_EQ(r.effectiveKind(), "pdf");
  EXPECT_FALSE(r.allPages.has_value());
  ASSERT_TRUE(r.pageIndexes.has_value());
  EXPECT_TRUE(r.pageIndexes->empty());  // no pages, not all pages
  r.kind = "PDF";
  EXPECT_EQ(r.effectiveKind(), "PDF");  // only the exact value "pdf" means a PDF
  EXPECT_EQ(OCRRequest::fromJSON(withSettings(R"({"path":"a.png"})")).effectiveKind(), "image");
}

TEST(CommandRecords, PagesAndProgressWriteExactlyTheirKeys) {
  // The last member is an empty optional, and its key is left out of the text; once it is set to
  // false the key is written, so unknown and no remain distinguishable.
  OCRPagePayload page{2, {}, "Hi", 90, std::nullopt};
  // The encoded keys come out in alphabetical order, whatever the order of the members.
  EXPECT_EQ(json::encode(page.toJSON()), R"({"observations":[],"pageIndex":2,"rotation":90,"text":"Hi"})");
  page.hasVisualOcrEvidence = false;
  EXPECT_EQ(json::encode(page.toJSON()),
            R"({"hasVisualOcrEvidence":false,"observations":[],"pageIndex":2,"rotation":90,"text":"Hi"})");
  EXPECT_EQ(json::encode(OCRResponse{}.toJSON()), R"({"pages":[]})");
  const OCRProgressPayload progress{"ocr-progress", 2, 1, 3, page};
  std::vector<std::string> keys;
  const json::Value encoded = progress.toJSON();
  for (const auto& [key, value] : encoded.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"completed", "event", "page", "pageIndex", "total"}));

  // The observations hold one page with nothing on it, written as [[]], and the three empty
  // optionals produce no keys.
  ExportDocumentPayload document{"a.pdf", "pdf", std::nullopt, {{}}, {"x"}, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(json::encode(document.toJSON()), R"({"kind":"pdf","observations":[[]],"path":"a.pdf","texts":["x"]})");
}

TEST(CommandRecords, ExportPageNumberingAndDefaults) {
  ExportRequest request;
  ExportDocumentPayload first;
  // Lists of unequal length are deliberate. The page count is the longer of the two: 3 observation
  // lists and 5 texts make 5 pages here, 4 and 2 make 4 in the second document, 9 in total.
  first.observations.resize(3);
  first.texts = {"a", "b", "c", "d", "e"};
  first.rotations = std::vector<double>{90.5};
  ExportDocumentPayload second;
  second.observations.resize(4);
  second.texts = {"x", "y"};
  request.documents = {first, second};

  EXPECT_EQ(first.pageCount(), 5);
  // Page 4 has a text but no observation list, and the answer is an empty list instead of an
  // access past the end.
  EXPECT_TRUE(first.observationsForPage(4).empty());
  EXPECT_EQ(first.rotationForPage(0), 90.5);
  // A page beyond the end of the rotations list counts as unrotated.
  EXPECT_EQ(first.rotationForPage(3), 0);
  EXPECT_FALSE(first.isTextEditedPage(0));
  EXPECT_EQ(second.pageCount(), 4);

  // The request already holds its own copy of this document, so the path set here reaches
  // progress() only through the argument, which is where the reported name comes from.
  second.path = "~/scans/./b.pdf";
  const ExportPageNumbering numbering(request);
  const ExportProgressPayload p = numbering.progress(second, 1, 0, "/out.pdf");
  // The 5 pages of the first document come before this one, and page index 0 is its first page: 5
  // + 0 + 1 = 6.
  EXPECT_EQ(p.completed, 6);
  EXPECT_EQ(p.total, 9);
  EXPECT_EQ(p.documentTotal, 2);
  EXPECT_EQ(p.pageTotal, 4);
  EXPECT_EQ(p.documentName, "b.pdf");
  EXPECT_EQ(numbering.progress(first, 0, 4, "/out.pdf").pageTotal, 5);
  // A document index outside the request counts from the start of the export.
  EXPECT_EQ(numbering.progress(second, 7, 2, "/out.pdf").completed, 3);

  const ExportProgressContext context{9, 2, 5};
  EXPECT_EQ(json::encode(context.toJSON()), R"({"completedPageOffset":5,"documentTotal":2,"total":9})");
  // The missing completedPageOffset is an error and does not default to zero.
  EXPECT_THROW(ExportProgressContext::fromJSON(json::parse(R"({"total":9,"documentTotal":2})")), std::exception);
}

// The metadata request decodes straight from its text as it does from a parsed value: the same
// record, or the same error, for every shape of request.
TEST(CommandRecords, MetadataRequestFromTextMatchesTheParsedDecoding) {
  // Reduces a decoding to one string, either the re-encoded record or the error text with its
  // path, so a single comparison covers the record, the message and the place of the error.
  const auto outcome = [](const auto& decode) {
    try {
      return json::encode(decode().toJSON());
    } catch (const json::DecodingError& e) {
      return std::string(e.what()) + " at " + e.path();
    }
  };
  // The texts cover values that are not objects, wrong types, lists with several faults where the
  // first one reported matters, repeated keys, and known key names nested under unknown ones. The
  // last rows are about the text itself: trailing characters, a trailing comma, a number beyond
  // the range of a double, a byte order mark, an invalid UTF-8 byte and blank input. No result is
  // written down for any of them; the two decoders only have to agree.
  const char* const texts[] = {
      "{}", "null", "[]", "\"x\"", "true", "3",
      R"({"paths":null})", R"({"paths":"a"})", R"({"paths":{}})", R"({"paths":{"a":["b"]}})",
      R"({"paths":[]})", R"({"paths":["a","b\/c\u00e9"]})",
      R"({"paths":["a",null]})", R"({"paths":["a",1,null]})", R"({"paths":[null,1]})", R"({"paths":[["a"],null]})",
      R"({"paths":[{"paths":null}]})",
      R"({"paths":["a"],"tryAllFileTypes":1})", R"({"paths":1,"tryAllFileTypes":1})",
      R"({"paths":["a"],"tryAllFileTypes":[true]})", R"({"paths":["a"],"tryAllFileTypes":false})",
      R"({"paths":["a"],"paths":["b"]})", R"({"paths":1,"paths":["b"]})", R"({"paths":["b"],"paths":null})",
      R"({"tryAllFileTypes":true,"paths":["a"],"tryAllFileTypes":null})",
      R"({"x":{"paths":1,"tryAllFileTypes":2},"paths":["a"],"y":[null,{"z":[]}]})",
      R"({"paths":["a"]} x)", R"({"paths":["a",]})", R"({"paths":[1e400]})", "\xEF\xBB\xBF{\"paths\":[]}",
      "{\"paths\":[\"\xFF\"]}", " ", "",
  };
  for (const std::string text : texts) {
    SCOPED_TRACE(text);
    const std::string fromText = outcome([&] { return MetadataRequest::fromJSONText(text); });
    // Parsing happens inside the lambda so that a syntax error is caught by outcome() as well.
    const std::string fromValue = outcome([&] { return MetadataRequest::fromJSON(json::parse(text)); });
    EXPECT_EQ(fromText, fromValue);
  }
}

TEST(CommandRecords, MetadataRoundTrip) {
  const MetadataResponse response{{{"0F8E2A2C-1D7B-4E0A-9C1E-3B5F6A7D8E9F", "/d/p1.png", "p1.png", "image", 1, 612, 792}},
                                  {{"/missing", "gone"}}};
  // Going through encoded text, and not just the JSON value, puts the writer and the parser into
  // the round trip too.
  const MetadataResponse back = MetadataResponse::fromJSON(json::parse(json::encode(response.toJSON())));
  EXPECT_EQ(back.documents, response.documents);
  EXPECT_EQ(back.failures, response.failures);
  const MetadataRequest request = MetadataRequest::fromJSON(json::parse(R"({"paths":[],"tryAllFileTypes":null})"));
  EXPECT_FALSE(request.tryAllFileTypes.has_value());
  // The null is not written back: the key disappears.
  EXPECT_EQ(json::encode(request.toJSON()), R"({"paths":[]})");
}

}  // namespace
}  // namespace zyvocr
