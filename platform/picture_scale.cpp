// The sharp picture: integer repetition, then a smooth fit to 4:3.
#include "platform/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sharp_scale.h"

namespace host {
namespace {

// Integer mode: the whole factors whose picture is nearest 4:3, the larger picture
// when two are as near.
void WholeFactors(int srcW, int srcH, int outW, int outH, int& kx, int& ky) {
    // At least 1, so the loops run even when the output is smaller than the source.
    const int maxX = std::max(1, outW / srcW), maxY = std::max(1, outH / srcH);
    double best = 1e9;
    kx = ky = 1;
    for (int a = 1; a <= maxX; ++a)
        for (int b = 1; b <= maxY; ++b) {
            // For 320x200 in 1280x960, factors 4 by 4 score about 0.182 - 0.139 = 0.044, and 3 by
            // 4 about 0.105 - 0.124 = -0.019. The lower score wins, giving 960x800.
            const double aspect = static_cast<double>(a * srcW) / (b * srcH);
            // Nearness to 4:3 first; a small part for the size breaks near ties.
            const double score = std::fabs(std::log(aspect * 3.0 / 4.0)) -
                                 0.05 * std::log(static_cast<double>(a) * b);
            // On an exact tie the pair found first stays.
            if (score < best) {
                best = score;
                kx = a;
                ky = b;
            }
        }
}

// One axis of the scale: output pixel o of the picture takes source pixel a with
// weight 256 - w and source pixel b with weight w.
struct Tap {
    int a = 0, b = 0;
    // From 0 to 256; 0 takes pixel a alone.
    int w = 0;
};

// Each of n source pixels is thought of as repeated `multiple` times, and that stage is then
// fitted to `length` by linear blending. `multiple` must be at least 1, as it is a divisor.
std::vector<Tap> Taps(int n, int length, int multiple) {
    std::vector<Tap> taps(static_cast<std::size_t>(length));
    const int stage = n * multiple;
    for (int o = 0; o < length; ++o) {
        Tap& t = taps[static_cast<std::size_t>(o)];
        // The repetition fills the length exactly: no blending, w stays 0.
        if (stage == length) {
            t.a = t.b = o / multiple;
            continue;
        }
        // Maps pixel centres onto each other. With n 2, multiple 2 and length 5, output 2 lands at
        // 2.5 * 4 / 5 - 0.5 = 1.5, between stage pixels 1 and 2, which belong to source pixels 0
        // and 1: w is 128.
        const double u = (o + 0.5) * stage / length - 0.5;
        int i0 = static_cast<int>(std::floor(u));
        double f = u - i0;
        // The first output pixels can fall before the first stage centre; they take the edge pixel
        // unblended.
        if (i0 < 0) {
            i0 = 0;
            f = 0;
        }
        const int i1 = std::min(i0 + 1, stage - 1);
        i0 = std::min(i0, stage - 1);
        t.a = i0 / multiple;
        t.b = i1 / multiple;
        // Two stage pixels from the same source pixel need no blend. This keeps the inside of each
        // enlarged pixel flat and leaves the smoothing to its edges.
        t.w = t.a == t.b ? 0 : static_cast<int>(std::lround(f * 256));
    }
    return taps;
}

// The output range [from, to) whose taps touch source pixels [s1, s2).
void OutputRange(const std::vector<Tap>& taps, int s1, int s2, int& from, int& to) {
    // Starts as an empty range, so when nothing matches, from is not below to and the caller draws
    // nothing.
    from = static_cast<int>(taps.size());
    to = 0;
    for (int o = 0; o < static_cast<int>(taps.size()); ++o) {
        const Tap& t = taps[static_cast<std::size_t>(o)];
        // Either tap counts, because a blended pixel on the border changes when only one of its
        // two neighbours does.
        if ((t.a >= s1 && t.a < s2) || (t.b >= s1 && t.b < s2)) {
            from = std::min(from, o);
            to = o + 1;
        }
    }
}

std::uint32_t Blend(std::uint32_t p, std::uint32_t q, int w) {
    // Returns p untouched, top byte included; a real blend leaves the top byte 0.
    if (w == 0 || p == q) return p;
    const int v = 256 - w;
    // The weights add up to 256 and 128 rounds to nearest: 0 and 255 at w 128 give 32768 >> 8 =
    // 128. The largest sum, 255 * 256 + 128, still gives 255.
    const std::uint32_t r = (((p >> 16) & 255) * v + ((q >> 16) & 255) * w + 128) >> 8;
    const std::uint32_t g = (((p >> 8) & 255) * v + ((q >> 8) & 255) * w + 128) >> 8;
    const std::uint32_t b = ((p & 255) * v + (q & 255) * w + 128) >> 8;
    return (r << 16) | (g << 8) | b;
}

// Source row `row` scaled across for `count` picture columns whose taps start at `cols`.
void ScaleAcross(const std::uint32_t* row, const Tap* cols, int count, std::uint32_t* out) {
    for (int c = 0; c < count; ++c) out[c] = Blend(row[cols[c].a], row[cols[c].b], cols[c].w);
}

// Blend (p, q, w) for 0 < w < 256 of two rows, pixel by pixel, four pixels a step: each
// of the three colour bytes is (p * (256 - w) + q * w + 128) / 256 in 16-bit lanes,
// and a pixel whose two sides are equal stays as it is.
void BlendRows(const std::uint32_t* top, const std::uint32_t* bottom, int w, int count,
               std::uint32_t* out) {
    typedef std::uint8_t Bytes __attribute__((vector_size(16)));
    typedef std::uint16_t Lanes __attribute__((vector_size(32)));
    typedef std::uint32_t Pixels __attribute__((vector_size(16)));
    const auto wq = static_cast<std::uint16_t>(w), wp = static_cast<std::uint16_t>(256 - w);
    const Pixels colours = {0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu};
    int c = 0;
    for (; c + 4 <= count; c += 4) {
        Pixels p, q;
        std::memcpy(&p, top + c, sizeof p);
        std::memcpy(&q, bottom + c, sizeof q);
        Bytes pb, qb;
        std::memcpy(&pb, &p, sizeof pb);
        std::memcpy(&qb, &q, sizeof qb);
        const Lanes mixed = (__builtin_convertvector(pb, Lanes) * wp +
                             __builtin_convertvector(qb, Lanes) * wq + 128) >>
                            8;
        const Bytes mb = __builtin_convertvector(mixed, Bytes);
        Pixels m;
        std::memcpy(&m, &mb, sizeof m);
        m &= colours;
        const Pixels same = p == q;  // all ones where the pixels are equal
        const Pixels result = (p & same) | (m & ~same);
        std::memcpy(out + c, &result, sizeof result);
    }
    for (; c < count; ++c) out[c] = Blend(top[c], bottom[c], w);
}

// The pitch counts pixels, not bytes. A height of zero or less draws nothing.
void FillBlack(std::uint32_t* out, int outPitch, int x, int y, int w, int h) {
    for (int row = y; row < y + h; ++row)
        std::fill_n(out + static_cast<std::ptrdiff_t>(row) * outPitch + x, w, 0u);
}

}  // namespace

PictureGeometry FitPicture(int srcW, int srcH, int outW, int outH, ScaleMode mode) {
    // Sizes of zero or less become 1, so the divisions below have a valid divisor.
    srcW = std::max(srcW, 1);
    srcH = std::max(srcH, 1);
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    PictureGeometry g;
    // Whole factors start at one pixel a pixel: a smaller window gets the sharp fit,
    // so that the whole screen is seen, not its middle.
    if (mode == ScaleMode::Integer && outW >= srcW && outH >= srcH) {
        WholeFactors(srcW, srcH, outW, outH, g.multipleX, g.multipleY);
        g.w = srcW * g.multipleX;
        g.h = srcH * g.multipleY;
        // Centred; an odd leftover pixel goes to the right, and likewise to the bottom. A 960x800
        // picture in 1280x960 starts at 160, 80.
        g.x = (outW - g.w) / 2;
        g.y = (outH - g.h) / 2;
        return g;
    }
    const SharpScale s = SharpScaleFor(srcW, srcH, outW, outH);
    g.x = s.x;
    g.y = s.y;
    g.w = s.width;
    g.h = s.height;
    // Taps needs the repeat count, which is the intermediate size divided by the source size.
    g.multipleX = s.stepWidth / srcW;
    g.multipleY = s.stepHeight / srcH;
    return g;
}

void SourceToOutput(const PictureGeometry& g, int srcW, int srcH, int sx, int sy, int& ox,
                    int& oy) {
    // Aims at the middle of the enlarged pixel: at three times the size, source 0 maps to 1.5, cut
    // to 1, the centre of 0..2.
    ox = g.x + static_cast<int>((sx + 0.5) * g.w / std::max(srcW, 1));
    oy = g.y + static_cast<int>((sy + 0.5) * g.h / std::max(srcH, 1));
}

void OutputToSource(const PictureGeometry& g, int srcW, int srcH, int ox, int oy, int& sx,
                    int& sy) {
    const double rx = ox - g.x, ry = oy - g.y;
    // A point on the black border is clamped to the nearest edge pixel, so the result is a valid
    // source position for any pointer place.
    sx = std::clamp(static_cast<int>(std::floor(rx * srcW / std::max(g.w, 1))), 0,
                    std::max(srcW - 1, 0));
    sy = std::clamp(static_cast<int>(std::floor(ry * srcH / std::max(g.h, 1))), 0,
                    std::max(srcH - 1, 0));
}

OutRect ScalePicture(const std::uint32_t* src, int srcW, int srcH, int srcPitch, std::uint32_t* out,
                     int outW, int outH, int outPitch, const PictureGeometry& g, int x1, int y1,
                     int x2, int y2) {
    OutRect done;
    if (!src || !out || srcW <= 0 || srcH <= 0 || outW <= 0 || outH <= 0) return done;
    x1 = std::clamp(x1, 0, srcW);
    x2 = std::clamp(x2, 0, srcW);
    y1 = std::clamp(y1, 0, srcH);
    y2 = std::clamp(y2, 0, srcH);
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
    const std::vector<Tap> cols = Taps(srcW, g.w, g.multipleX);
    const std::vector<Tap> rows = Taps(srcH, g.h, g.multipleY);
    int c1 = 0, c2 = g.w, r1 = 0, r2 = g.h;
    if (!whole) {
        OutputRange(cols, x1, x2, c1, c2);
        OutputRange(rows, y1, y2, r1, r2);
    }
    c1 = std::max(c1, px1 - g.x);
    c2 = std::min(c2, px2 - g.x);
    r1 = std::max(r1, py1 - g.y);
    r2 = std::min(r2, py2 - g.y);
    if (c1 >= c2 || r1 >= r2) return done;
    // Each source row is scaled across once into one of two rows kept for the
    // rows of the picture that blend it; every picture row is then two of them
    // blended down (or one copied, where the row takes a single source row).
    const int count = c2 - c1;
    std::vector<std::uint32_t> across(static_cast<std::size_t>(count) * 2);
    int keptRow[2] = {-1, -1};
    auto acrossRow = [&](int sourceRow) -> const std::uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (keptRow[k] == sourceRow)
                return across.data() + static_cast<std::ptrdiff_t>(k) * count;
        // Rows only move down: the row kept longer ago is no longer needed.
        const int k = keptRow[0] < keptRow[1] ? 0 : 1;
        keptRow[k] = sourceRow;
        std::uint32_t* into = across.data() + static_cast<std::ptrdiff_t>(k) * count;
        ScaleAcross(src + static_cast<std::ptrdiff_t>(sourceRow) * srcPitch, cols.data() + c1,
                    count, into);
        return into;
    };
    for (int r = r1; r < r2; ++r) {
        const Tap& tr = rows[static_cast<std::size_t>(r)];
        std::uint32_t* o = out + static_cast<std::ptrdiff_t>(g.y + r) * outPitch + g.x + c1;
        const std::uint32_t* top = acrossRow(tr.a);
        if (tr.w == 0) {
            std::memcpy(o, top, static_cast<std::size_t>(count) * sizeof *o);
            continue;
        }
        const std::uint32_t* bottom = acrossRow(tr.b);
        BlendRows(top, bottom, tr.w, count, o);
    }
    done.x = g.x + c1;
    done.y = g.y + r1;
    done.w = c2 - c1;
    done.h = r2 - r1;
    return done;
}

}  // namespace host
