// platform/quartz: what this layer offers.
//   content_scanner.h  ContentScanner: a lexer over PDF content streams that calls one callback per
//                      registered operator with its operands on a stack; pageContents() joins a
//                      page's decoded content streams
#pragma once

#include "platform/quartz/content_scanner.h"
