// Text items built in code for the extraction tests.
#pragma once

#include <string>

#include "quorrel/types/text_item.h"

namespace quorrel::extract::testing {

inline types::TextItem item(const std::string& text, float x, float y, float width, float height,
                            float rotation = 0.0f) {
  types::TextItem made;
  made.text = text;
  made.x = x;
  made.y = y;
  made.width = width;
  made.height = height;
  made.rotation = rotation;
  return made;
}

}  // namespace quorrel::extract::testing
