// Page and region classification: the flow state a region's walk keeps (the open paragraph, code
// block and list, and the rules, figures and ready blocks placed into the flow by their height on
// the page) with its operations, and the language guess for code blocks (flow_state.h).
#pragma once

#include "quorrel/markdown_layout/classify/flow_state.h"
#include "quorrel/markdown_layout/classify/page.h"
#include "quorrel/markdown_layout/classify/region.h"
