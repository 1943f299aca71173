// Diagnostics shared by the parsing library: debug switches read from the environment, the texts
// numbers, colours and optional values take in trace lines and records, and the writing of one
// trace line.
#pragma once

#include "base/trace/debug_text.h"
#include "base/trace/format.h"
#include "base/trace/switches.h"
