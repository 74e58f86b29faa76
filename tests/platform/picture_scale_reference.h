// The former sharp scaling, kept as the reference of the tests.
#pragma once

#include <cstdint>

#include "platform/picture_scale.h"

namespace reference {

host::OutRect ScalePicture(const std::uint32_t* src, int srcW, int srcH, int srcPitch,
                           std::uint32_t* out, int outW, int outH, int outPitch,
                           const host::PictureGeometry& g, int x1, int y1, int x2, int y2);

}  // namespace reference
