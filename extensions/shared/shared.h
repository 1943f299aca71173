// The core shared by the file actions: the settings of one invocation, read from the shared
// defaults suite the settings bridge fills; the actions' error type; the intake of the selected
// items (attachments as local files, their kinds, their natural order); the recognition of each
// PDF or image with at most two workers, with page text assembled from the recognised lines; the
// outputs (the clipboard, and text files and searchable PDFs made when the host loads them); and
// the host's request, the action's declared information with its activation rule, and the
// controller that runs one request.
#pragma once

#include "extensions/shared/action_view.h"
#include "extensions/shared/action_view_controller.h"
#include "extensions/shared/bundle_info.h"
#include "extensions/shared/extension_context.h"
#include "extensions/shared/document_recognition.h"
#include "extensions/shared/extension_error.h"
#include "extensions/shared/extension_outputs.h"
#include "extensions/shared/extension_settings.h"
#include "extensions/shared/file_intake.h"
#include "extensions/shared/item_provider.h"
#include "extensions/shared/markup.h"
#include "extensions/shared/searchable_pdf.h"
#include "extensions/shared/uniform_type.h"
