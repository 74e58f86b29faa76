// The former sharp scaling, pixel by pixel: the reference the faster one is
// compared with.
#include "tests/platform/picture_scale_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace reference {
namespace {

using host::OutRect;
using host::PictureGeometry;

// One axis of the scale: output pixel o of the picture takes source pixel a with
// weight 256 - w and source pixel b with weight w.
struct Tap {
    int a = 0, b = 0;
    // Runs from 0 to 256 inclusive: a fraction just below 1 rounds up to 256, which takes b alone.
    int w = 0;
};

// Scales in two steps at once: each source pixel is repeated multiple times into a stage, and the
// stage is sampled smoothly to the final length. With n 350, multiple 2 and length 960 the stage
// is 700; output 2 falls at 1.32, between stage pixels 1 and 2, so it takes source 0 with weight
// 173 and source 1 with weight 83.
std::vector<Tap> Taps(int n, int length, int multiple) {
    std::vector<Tap> taps(static_cast<std::size_t>(length));
    const int stage = n * multiple;
    for (int o = 0; o < length; ++o) {
        Tap& t = taps[static_cast<std::size_t>(o)];
        if (stage == length) {
            t.a = t.b = o / multiple;
            continue;
        }
        // Pixel centres are matched, hence the two halves. When enlarging, the first outputs can
        // fall below 0 and the last beyond stage - 1; the clamps below make them repeat the edge
        // pixel.
        const double u = (o + 0.5) * stage / length - 0.5;
        int i0 = static_cast<int>(std::floor(u));
        double f = u - i0;
        if (i0 < 0) {
            i0 = 0;
            f = 0;
        }
        const int i1 = std::min(i0 + 1, stage - 1);
        i0 = std::min(i0, stage - 1);
        t.a = i0 / multiple;
        t.b = i1 / multiple;
        // Two stage pixels copied from the same source pixel need no mixing, so strokes stay solid
        // inside and blend only at their borders.
        t.w = t.a == t.b ? 0 : static_cast<int>(std::lround(f * 256));
    }
    return taps;
}

// The output range [from, to) whose taps touch source pixels [s1, s2).
void OutputRange(const std::vector<Tap>& taps, int s1, int s2, int& from, int& to) {
    // Starts as an empty range, which remains if no tap touches the part, as can happen when
    // shrinking skips source pixels. For 640 columns in 1440 with multiple 2, source [304, 336)
    // gives [683, 757): output 683 counts because its b is 304, though its a is 303.
    from = static_cast<int>(taps.size());
    to = 0;
    for (int o = 0; o < static_cast<int>(taps.size()); ++o) {
        const Tap& t = taps[static_cast<std::size_t>(o)];
        if ((t.a >= s1 && t.a < s2) || (t.b >= s1 && t.b < s2)) {
            from = std::min(from, o);
            to = o + 1;
        }
    }
}

// Adding 128 rounds to nearest: 170 and 255 at weight 64 give 49088 >> 8 = 191. The largest sum,
// 255 * 256 + 128, stays well within 32 bits.
std::uint32_t Blend(std::uint32_t p, std::uint32_t q, int w) {
    if (w == 0 || p == q) return p;
    const int v = 256 - w;
    const std::uint32_t r = (((p >> 16) & 255) * v + ((q >> 16) & 255) * w + 128) >> 8;
    const std::uint32_t g = (((p >> 8) & 255) * v + ((q >> 8) & 255) * w + 128) >> 8;
    const std::uint32_t b = ((p & 255) * v + (q & 255) * w + 128) >> 8;
    return (r << 16) | (g << 8) | b;
}

void FillBlack(std::uint32_t* out, int outPitch, int x, int y, int w, int h) {
    for (int row = y; row < y + h; ++row)
        std::fill_n(out + static_cast<std::ptrdiff_t>(row) * outPitch + x, w, 0u);
}

}  // namespace

OutRect ScalePicture(const std::uint32_t* src, int srcW, int srcH, int srcPitch, std::uint32_t* out,
                     int outW, int outH, int outPitch, const PictureGeometry& g, int x1, int y1,
                     int x2, int y2) {
    OutRect done;
    if (!src || !out || srcW <= 0 || srcH <= 0 || outW <= 0 || outH <= 0) return done;
    x1 = std::clamp(x1, 0, srcW);
    x2 = std::clamp(x2, 0, srcW);
    y1 = std::clamp(y1, 0, srcH);
    y2 = std::clamp(y2, 0, srcH);
    // Decided after clamping, so a part reaching past the source on all sides counts as whole and
    // paints the bars too.
    const bool whole = x1 == 0 && y1 == 0 && x2 == srcW && y2 == srcH;
    // The part of the picture rectangle inside the output.
    const int px1 = std::max(g.x, 0), py1 = std::max(g.y, 0);
    const int px2 = std::min(g.x + g.w, outW), py2 = std::min(g.y + g.h, outH);
    if (whole) {
        FillBlack(out, outPitch, 0, 0, outW, std::max(py1, 0));
        FillBlack(out, outPitch, 0, py2, outW, std::max(outH - py2, 0));
        FillBlack(out, outPitch, 0, py1, px1, std::max(py2 - py1, 0));
        FillBlack(out, outPitch, px2, py1, std::max(outW - px2, 0), std::max(py2 - py1, 0));
    }
    if (x1 >= x2 || y1 >= y2 || px1 >= px2 || py1 >= py2) return done;
    // Taps are built for the full picture even when a part is drawn, so a redrawn part gets the
    // same weights as in a whole frame.
    const std::vector<Tap> cols = Taps(srcW, g.w, g.multipleX);
    const std::vector<Tap> rows = Taps(srcH, g.h, g.multipleY);
    int c1 = 0, c2 = g.w, r1 = 0, r2 = g.h;
    if (!whole) {
        OutputRange(cols, x1, x2, c1, c2);
        OutputRange(rows, y1, y2, r1, r2);
    }
    // Ranges count from the picture's corner, not the output's. With a negative g.x this raises c1
    // to -g.x, which keeps o[c] inside the row.
    c1 = std::max(c1, px1 - g.x);
    c2 = std::min(c2, px2 - g.x);
    r1 = std::max(r1, py1 - g.y);
    r2 = std::min(r2, py2 - g.y);
    if (c1 >= c2 || r1 >= r2) return done;
    for (int r = r1; r < r2; ++r) {
        const Tap& tr = rows[static_cast<std::size_t>(r)];
        const std::uint32_t* ra = src + static_cast<std::ptrdiff_t>(tr.a) * srcPitch;
        const std::uint32_t* rb = src + static_cast<std::ptrdiff_t>(tr.b) * srcPitch;
        std::uint32_t* o = out + static_cast<std::ptrdiff_t>(g.y + r) * outPitch + g.x;
        for (int c = c1; c < c2; ++c) {
            const Tap& tc = cols[static_cast<std::size_t>(c)];
            // Across first, then down. Each blend rounds, so the other order could change a
            // channel slightly and break an exact comparison.
            const std::uint32_t top = Blend(ra[tc.a], ra[tc.b], tc.w);
            const std::uint32_t bottom = tr.w ? Blend(rb[tc.a], rb[tc.b], tc.w) : top;
            o[c] = Blend(top, bottom, tr.w);
        }
    }
    // Covers only the scaled pixels, not the bars painted for a whole frame.
    done.x = g.x + c1;
    done.y = g.y + r1;
    done.w = c2 - c1;
    done.h = r2 - r1;
    return done;
}

}  // namespace reference
