// Page user units (/UserUnit) recovered from a PDF's raw bytes, for a PDFium that cannot report
// them: each /UserUnit is found with the /MediaBox of the same object, and pages are matched to
// those boxes by size (Library::page_user_units).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace quorrel::pdfium::user_unit {

// One /UserUnit with the /MediaBox extent of its object, in the page's own units.
struct UserUnitBox {
  float width = 0;   // |x1 - x0|
  float height = 0;  // |y1 - y0|
  float unit = 1;    // above 1, at most 75000
};

// True when the open file contains the bytes "/UserUnit". Reads with one fixed buffer and stops
// at the first hit; an unreadable file gives false.
bool file_mentions_user_unit(int fd);

// False only when no page of the document can have a /UserUnit: neither the key nor an object
// stream (which could hold a page dictionary out of sight) appears in the bytes. Lets a page load
// skip asking for the unit, which without the library's own answer means reading the document's
// objects.
bool file_may_hold_user_unit(int fd);
bool bytes_may_hold_user_unit(std::string_view bytes);

// Every usable /UserUnit of the bytes with its object's /MediaBox, in file order.
std::vector<UserUnitBox> scan_user_units(std::string_view bytes);

// The number at `position` (after white space), considering the first `limit` bytes only.
std::optional<double> parse_number_at(std::string_view bytes, std::size_t limit, std::size_t position);

}  // namespace quorrel::pdfium::user_unit
