// Desktop tools the helper runs for the user, each as a child program with an argv (never a
// shell): the screen-capture program with screencapture's arguments (or our adapter over maim
// and ImageMagick's import), SANE scanners through scanimage, and the image check that both use
// before they hand a file on.
#pragma once

#include "platform/ui/readable_image.h"
#include "platform/ui/scanner.h"
#include "platform/ui/screen_capture.h"
