// The sharp picture: the screen's pixels are not square (640x350 shown at 4:3), so
// the picture is scaled nearest-neighbour to the largest integer multiple that fits
// the 4:3 area, then smoothly from there to the area. Strokes then stay even at
// any size. Pure arithmetic, shared by the hosts that show the picture.
#pragma once

namespace host {

struct SharpScale {
    // The 4:3 picture area, centred in the output (output pixels).
    int x = 0, y = 0, width = 0, height = 0;
    // The integer multiple of the screen that is scaled to the area.
    int stepWidth = 0, stepHeight = 0;
};

// For a screen of screenWidth x screenHeight shown in an output of outWidth x
// outHeight pixels. Every size is at least 1.
SharpScale SharpScaleFor(int screenWidth, int screenHeight, int outWidth, int outHeight);

// The whole multiple of `screen` pixels to draw before the smooth scaling to `area`
// pixels where the smooth scaling may also shrink (the browser's canvas): the
// largest that fits, unless the stretch from it would be more than half again, then
// the next one, shrunk a little. A stroke stretched by 1.8 smears over two or three
// pixels; one of two pixels shrunk to 1.8 stays of one weight.
int SharpMultipleShrinking(int screen, int area);

}  // namespace host
