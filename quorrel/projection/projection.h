// projection: a page's text items laid out on a character grid, and the steps that get them
// there. Offers:
//   reading_order.h  joining text pieces in reading order (right-to-left aware)
#pragma once

#include "quorrel/projection/reading_order.h"
