// Sharp scaling arithmetic.
#include "platform/sharp_scale.h"

#include <algorithm>

namespace host {

SharpScale SharpScaleFor(int screenWidth, int screenHeight, int outWidth, int outHeight) {
    SharpScale s;
    const int ow = std::max(outWidth, 1), oh = std::max(outHeight, 1);
    s.width = ow;
    s.height = oh;
    // 4:3 compared without division: 1920x1080 gives 5760 > 4320, so the width is cut to 1440 and
    // x becomes 240.
    if (ow * 3 > oh * 4)
        s.width = std::max(oh * 4 / 3, 1);
    else
        s.height = std::max(ow * 3 / 4, 1);
    s.x = (ow - s.width) / 2;
    s.y = (oh - s.height) / 2;
    const int sw = std::max(screenWidth, 1), sh = std::max(screenHeight, 1);
    // 640x350 in a 1440x1080 area steps to 1280x1050; an area below the screen's size keeps factor
    // 1.
    s.stepWidth = sw * std::max(s.width / sw, 1);
    s.stepHeight = sh * std::max(s.height / sh, 1);
    return s;
}

int SharpMultipleShrinking(int screen, int area) {
    const int s = std::max(screen, 1), a = std::max(area, 1);
    const int fits = std::max(a / s, 1);
    // For a screen of 640, an area of 960 stays at 1 and 961 gives 2.
    return a * 2 > fits * s * 3 ? fits + 1 : fits;
}

}  // namespace host
