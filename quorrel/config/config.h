// quorrel/config: `QuorrelConfig`, the parser's settings, with their defaults, and the page
// selection syntax of `target_pages`.
#pragma once

#include "quorrel/config/quorrel_config.h"
#include "quorrel/config/target_pages.h"
