// Shared defaults suites: typed key-value stores that several of our programs reach by name
// (one writes settings, others read them), kept as one JSON file per suite.
#pragma once

#include "platform/defaults/defaults_value.h"
#include "platform/defaults/user_defaults.h"
