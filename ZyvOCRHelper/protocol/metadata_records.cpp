/*
 * Converts the command's records to and from JSON. Most go through a value tree, but the request
 * also has a decoder driven by parser events, which tracks its nesting depth and the current
 * top-level key to know what each value belongs to. That reader stores paths as they arrive and
 * only notes problems; request() throws them after the parse. Both request decoders must accept
 * and reject the same input, so a new request field has to be added to each.
 */
#include "ZyvOCRHelper/protocol/metadata_records.h"

namespace zyvocr {

namespace json = base::json;

MetadataRequest MetadataRequest::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::vector<std::string>>("paths"), o.optional<bool>("tryAllFileTypes")};
}

namespace {

// The decoding of MetadataRequest::fromJSON, event by event. Problems are noted and reported only
// once the whole text has proved to be JSON, in the order the keyed decoder meets them; a key given
// twice counts with its last value, as in a parsed object.
class MetadataRequestReader final : public json::EventReader {
 public:
  // Callable only on an expiring reader, because it moves the paths out. The checks run in a fixed
  // order whatever the order in the text: {"tryAllFileTypes":1} reports the missing "paths", not
  // the wrong type of the flag.
  MetadataRequest request() && {
    if (top_ != Problem::none) throwProblem(top_, "");
    if (pathsProblem_ != Problem::none) throwProblem(pathsProblem_, "paths");
    if (tryAllProblem_ != Problem::none) throwProblem(tryAllProblem_, "tryAllFileTypes");
    return MetadataRequest{std::move(paths_), tryAll_};
  }

  // Like every callback here it returns true, since false would stop the parser before the rest of
  // the text has been checked.
  bool null() override { return scalar(Scalar::null); }
  bool boolean(bool value) override {
    // Only a direct value of the key counts. A boolean inside the "paths" list falls through to
    // scalar() and is noted there as a format problem.
    if (depth_ == 1 && field_ == Field::tryAllFileTypes) {
      tryAll_ = value;
      tryAllProblem_ = Problem::none;
      return true;
    }
    return scalar(Scalar::other);
  }
  bool number_integer(number_integer_t) override { return scalar(Scalar::other); }
  bool number_unsigned(number_unsigned_t) override { return scalar(Scalar::other); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Scalar::other); }
  bool binary(binary_t&) override { return scalar(Scalar::other); }
  bool string(string_t& value) override {
    // Once a problem is noted, later strings are skipped, because request() will throw and never
    // hand out the list.
    if (inPaths()) {
      // Copied, not moved: the copy is exactly its size, and the parser keeps its grown buffer.
      if (pathsProblem_ == Problem::none) paths_.emplace_back(value);
      return true;
    }
    return scalar(Scalar::other);
  }
  bool key(string_t& name) override {
    // Keys of nested objects leave field_ alone. In {"paths":[{"tryAllFileTypes":true}]} the inner
    // key is ignored, and the object itself is what counts as a wrong element.
    if (depth_ == 1) {
      field_ = name == "paths" ? Field::paths : name == "tryAllFileTypes" ? Field::tryAllFileTypes : Field::other;
    }
    return true;
  }
  bool start_object(std::size_t) override { return open(false); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

 private:
  enum class Problem { none, missing, format };
  enum class Field { other, paths, tryAllFileTypes };
  enum class Scalar { null, other };

  [[noreturn]] static void throwProblem(Problem problem, std::string_view path) {
    if (problem == Problem::missing) json::detail::throwMissing(path);
    json::detail::throwFormat(path);
  }

  // Depth must be exactly 2, so "a" in [["a"]] is not taken as a path. The list flag rules out an
  // object as value, whose members would sit at the same depth.
  bool inPaths() const { return depth_ == 2 && field_ == Field::paths && pathsIsList_; }

  // A new value for a field replaces whatever an earlier occurrence of its key left.
  void startPaths(bool isList, Problem problem) {
    paths_.clear();
    // clear() alone keeps the capacity, so a long list from an earlier occurrence would stay
    // allocated beside the new one.
    paths_.shrink_to_fit();
    pathsIsList_ = isList;
    pathsProblem_ = problem;
  }

  bool scalar(Scalar kind) {
    // A null counts as missing, other scalars as the wrong format. This holds for the top-level
    // value, for "paths" and for its elements.
    const Problem problem = kind == Scalar::null ? Problem::missing : Problem::format;
    if (depth_ == 0) {
      top_ = problem;
    } else if (depth_ == 1 && field_ == Field::paths) {
      startPaths(false, problem);
    } else if (depth_ == 1 && field_ == Field::tryAllFileTypes) {
      // A null optional is absent.
      tryAll_ = std::nullopt;
      // Also wipes a problem left by an earlier occurrence of the key: a 1 followed by a null ends
      // as absent, without an error.
      tryAllProblem_ = kind == Scalar::null ? Problem::none : Problem::format;
    } else if (inPaths() && pathsProblem_ == Problem::none) {
      pathsProblem_ = problem;  // the first element that is not a string decides
    }
    return true;
  }

  bool open(bool isArray) {
    if (depth_ == 0) {
      if (isArray) top_ = Problem::format;
    } else if (depth_ == 1 && field_ == Field::paths) {
      startPaths(isArray, isArray ? Problem::none : Problem::format);
    } else if (depth_ == 1 && field_ == Field::tryAllFileTypes) {
      tryAll_ = std::nullopt;
      tryAllProblem_ = Problem::format;
    } else if (inPaths() && pathsProblem_ == Problem::none) {
      pathsProblem_ = Problem::format;
    }
    // Raised only after the checks above, which need the depth of the surrounding container: 1
    // there means that the bracket opens a direct value of a top-level key.
    ++depth_;
    return true;
  }

  bool close() {
    // field_ keeps its value here; the next key at depth 1 replaces it.
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;  // 1 inside the top-level object, 2 inside one of its values
  Field field_ = Field::other;
  Problem top_ = Problem::none;
  std::vector<std::string> paths_;
  bool pathsIsList_ = false;
  Problem pathsProblem_ = Problem::missing;  // absent until the key is met
  std::optional<bool> tryAll_;
  Problem tryAllProblem_ = Problem::none;
};

}  // namespace

MetadataRequest MetadataRequest::fromJSONText(std::string_view text) {
  MetadataRequestReader reader;
  json::readEvents(text, reader);
  // Reached only after the whole text has been read, so no noted problem is thrown from inside a
  // callback.
  return std::move(reader).request();
}

json::Value MetadataRequest::toJSON() const {
  return json::ObjectBuilder().set("paths", paths).set("tryAllFileTypes", tryAllFileTypes).build();
}

DocumentMetadataPayload DocumentMetadataPayload::fromJSON(const json::Value& v) {
  const json::Object o(v);
  // Filled by position: the first four are all strings and the last two both doubles, so a changed
  // field order in the struct would compile and swap values.
  return {o.required<std::string>("id"),       o.required<std::string>("path"),
          o.required<std::string>("name"),     o.required<std::string>("kind"),
          o.required<std::int64_t>("pageCount"), o.required<double>("width"),
          o.required<double>("height")};
}

json::Value DocumentMetadataPayload::toJSON() const {
  return json::ObjectBuilder()
      .set("id", id)
      .set("path", path)
      .set("name", name)
      .set("kind", kind)
      .set("pageCount", pageCount)
      .set("width", width)
      .set("height", height)
      .build();
}

DocumentImportFailure DocumentImportFailure::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::string>("path"), o.required<std::string>("message")};
}

json::Value DocumentImportFailure::toJSON() const {
  return json::ObjectBuilder().set("path", path).set("message", message).build();
}

MetadataResponse MetadataResponse::fromJSON(const json::Value& v) {
  const json::Object o(v);
  return {o.required<std::vector<DocumentMetadataPayload>>("documents"),
          o.required<std::vector<DocumentImportFailure>>("failures")};
}

json::Value MetadataResponse::toJSON() const {
  // writeMetadataAnswerLine() writes these two keys by hand, so a key added here must be added
  // there as well.
  return json::ObjectBuilder().set("documents", documents).set("failures", failures).build();
}

}  // namespace zyvocr
