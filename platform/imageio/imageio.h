// Image layer: our premultiplied RGBA bitmap and drawing context, image sources limited to the
// allowed raster types (header reads, decoding with orientation applied or pixels as stored), and PNG/JPEG
// encoders with density, and where the image libraries' own messages go.
#pragma once

#include "platform/imageio/affine_transform.h"
#include "platform/imageio/bitmap.h"
#include "platform/imageio/context.h"
#include "platform/imageio/encoders.h"
#include "platform/imageio/image.h"
#include "platform/imageio/image_source.h"
#include "platform/imageio/image_type.h"
#include "platform/imageio/library_messages.h"
