// quorrel/config: `QuorrelConfig`, the parser's settings, with their defaults.
#pragma once

#include "quorrel/config/quorrel_config.h"
