// The core shared by the file actions: the settings of one invocation, read from the shared
// defaults suite the settings bridge fills; the actions' error type; the intake of the selected
// items (attachments as local files, their kinds, their natural order); and the recognition of
// each PDF or image with at most two workers, with page text assembled from the recognised lines.
#pragma once

#include "extensions/shared/document_recognition.h"
#include "extensions/shared/extension_error.h"
#include "extensions/shared/extension_settings.h"
#include "extensions/shared/file_intake.h"
#include "extensions/shared/item_provider.h"
#include "extensions/shared/uniform_type.h"
