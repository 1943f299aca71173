// Text items built in code for the library's tests: one builder shared by every module's tests.
#pragma once

#include <string>
#include <utility>

#include "quorrel/types/text_item.h"

namespace quorrel::types::testing {

// An item with the given text, box and rotation; its font size is its height, as for a line of one
// font set upright.
inline TextItem text_item(std::string text, float x, float y, float width, float height, float rotation = 0) {
  TextItem built;
  built.text = std::move(text);
  built.x = x;
  built.y = y;
  built.width = width;
  built.height = height;
  built.rotation = rotation;
  built.fontSize = height;
  return built;
}

}  // namespace quorrel::types::testing
