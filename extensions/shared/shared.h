// The core shared by the file actions: the settings of one invocation, read from the shared
// defaults suite the settings bridge fills, and the actions' error type.
#pragma once

#include "extensions/shared/extension_error.h"
#include "extensions/shared/extension_settings.h"
