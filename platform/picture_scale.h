// The sharp picture: how the screen (640x350 and the like, whose pixels are not
// square) is shown at 4:3 in a window of any size without strokes that come out
// two or three pixels thick at random. Pure arithmetic and pixel work, shared by
// the window hosts; the 4:3 arithmetic itself is sharp_scale.h's.
//
// Sharp (the default): every pixel is repeated to the largest integer multiple
// that fits the 4:3 area, and that picture is scaled smoothly (bilinear) to the
// area, so that every stroke gets the same weight. Integer: only the repetition,
// each axis by a whole factor as near 4:3 as fits, with bars around it; a window
// smaller than the screen itself gets the sharp fit, as no whole factor fits it.
#pragma once

#include <cstdint>

namespace host {

enum class ScaleMode { Sharp, Integer };

// Where the picture goes in an output of outW x outH pixels.
struct PictureGeometry {
    int x = 0, y = 0, w = 0, h = 0;    // the picture's rectangle in the output
    int multipleX = 1, multipleY = 1;  // the whole factors of the repetition
};

// The geometry for a source of srcW x srcH pixels shown at 4:3 (Sharp) or by whole
// factors (Integer). Every size is at least 1.
PictureGeometry FitPicture(int srcW, int srcH, int outW, int outH, ScaleMode mode);

// The output pixel of the picture rectangle a screen position (in source pixels)
// falls on, and back: the source pixel under an output pixel (clamped to the
// source). Both in the output's pixel coordinates.
void SourceToOutput(const PictureGeometry& g, int srcW, int srcH, int sx, int sy, int& ox, int& oy);
void OutputToSource(const PictureGeometry& g, int srcW, int srcH, int ox, int oy, int& sx, int& sy);

// A source picture of 0x00RRGGBB pixels scaled into an output of 0x00RRGGBB pixels
// (pitches in pixels). Only the output pixels that depend on the source rectangle
// [x1, x2) x [y1, y2) are written; the whole source with the bars in black when
// the rectangle is the whole source. Returns the output rectangle written.
struct OutRect {
    int x = 0, y = 0, w = 0, h = 0;
};
OutRect ScalePicture(const std::uint32_t* src, int srcW, int srcH, int srcPitch, std::uint32_t* out,
                     int outW, int outH, int outPitch, const PictureGeometry& g, int x1, int y1,
                     int x2, int y2);

}  // namespace host
