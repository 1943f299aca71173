// An incremental update appended after a PDF's unchanged bytes: new or replaced objects, a
// cross-reference section of the kind the file's last one is (a table or a stream), and a trailer
// that leads back to the section before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel::acroform_repair {

struct UpdatedObject {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  std::string body;  // the object's syntax, between "N G obj" and "endobj"
};

struct UpdateTrailer {
  std::uint64_t size = 0;  // the new /Size: above every object number in the file and the update
  std::string root;        // each entry's value as PDF syntax; /Info and /ID are left out when empty
  std::string info;
  std::string id;
};

// Where the file's last cross-reference section begins (its last startxref value) and whether it
// is a stream; nothing when the last startxref leads to neither a table nor a stream.
struct LastSection {
  std::uint64_t offset = 0;
  bool stream = false;
};
std::optional<LastSection> last_xref_section(std::string_view pdf);

// `pdf` followed by the objects, a section of `last`'s kind listing them and a trailer with
// /Prev = last.offset, then startxref and %%EOF. A stream section takes object number
// `trailer.size` for itself, so /Size grows by one there.
std::string append_update(std::string_view pdf, const LastSection& last, std::vector<UpdatedObject> objects,
                          const UpdateTrailer& trailer);

}  // namespace quorrel::acroform_repair
