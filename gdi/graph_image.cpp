// Rectangle images of the graphics library: size, get and put in the planar image format.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gdi/graph.h"
#include "gdi/graph_state.h"

namespace graph {
namespace {

using detail::S;

int PlaneCount() {
    switch (S().maxColor) {
        case 1: return 1;
        case 3: return 2;
        case 255: return 8;
        default: return 4;
    }
}

std::size_t RowBytes(int width) { return static_cast<std::size_t>(PlaneCount()) * static_cast<std::size_t>((width + 7) / 8); }

// Eight pixel values (one a byte, leftmost lowest) to the byte of one bit plane, bit 7 leftmost.
inline std::uint8_t PlaneByte(std::uint64_t pixels, int plane) {
    const std::uint64_t bits = (pixels >> plane) & 0x0101010101010101ull;
    return static_cast<std::uint8_t>((bits * 0x8040201008040201ull) >> 56);
}

// A plane byte spread to eight pixel bytes holding 0 or 1, leftmost lowest.
struct SpreadTable {
    std::uint64_t v[256];
    SpreadTable() {
        for (int b = 0; b < 256; ++b) {
            std::uint64_t x = 0;
            for (int k = 0; k < 8; ++k)
                if (b & (0x80 >> k)) x |= 1ull << (8 * k);
            v[b] = x;
        }
    }
};
const SpreadTable kSpread;

void Put16(std::uint8_t* p, int v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
int Get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// dst := dst op src for n pixels (XORPut, OrPut, AndPut, or NotPut = the inverted source),
// eight pixels at a time.
void Combine(std::uint8_t* dst, const std::uint8_t* src, int n, int op, std::uint8_t mask) {
    const std::uint64_t wideMask = 0x0101010101010101ull * mask;
    auto apply = [&](std::uint64_t d, std::uint64_t v) {
        switch (op) {
            case XORPut: return d ^ v;
            case OrPut: return d | v;
            case AndPut: return d & v;
            default: return ~v & wideMask;
        }
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t d, v;
        std::memcpy(&d, dst + i, 8);
        std::memcpy(&v, src + i, 8);
        d = apply(d, v);
        std::memcpy(dst + i, &d, 8);
    }
    for (; i < n; ++i) dst[i] = static_cast<std::uint8_t>(apply(dst[i], src[i]) & 0xFF);
}

}  // namespace

std::size_t ImageBufferSize(int x1, int y1, int x2, int y2) {
    if (x2 < x1 || y2 < y1) return 0;
    return RowBytes(x2 - x1 + 1) * static_cast<std::size_t>(y2 - y1 + 1) + 4;
}

unsigned ImageSize(int x1, int y1, int x2, int y2) {
    const std::size_t n = ImageBufferSize(x1, y1, x2, y2);
    if (n > 65535) {
        S().result = grError;
        return 65535;
    }
    return static_cast<unsigned>(n);
}

void GetImage(int x1, int y1, int x2, int y2, void* bitmap) {
    const detail::State& s = S();
    if (!s.open || x2 < x1 || y2 < y1) return;
    auto* out = static_cast<std::uint8_t*>(bitmap);
    const int w = x2 - x1 + 1, h = y2 - y1 + 1, planes = PlaneCount();
    const int groups = (w + 7) / 8;
    Put16(out, w - 1);
    Put16(out + 2, h - 1);
    out += 4;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(groups) * 8);
    const int sx = x1 + s.view.x1;
    const int from = std::max(0, -sx), to = std::min(w, s.width - sx);  // columns on screen
    for (int r = 0; r < h; ++r) {
        const int sy = y1 + s.view.y1 + r;
        std::fill(row.begin(), row.end(), 0);
        if (sy >= 0 && sy < s.height && from < to)
            std::memcpy(row.data() + from, s.active + sy * s.width + (sx + from), static_cast<std::size_t>(to - from));
        if (planes == 4) {
            std::uint8_t* __restrict p0 = out;
            std::uint8_t* __restrict p1 = out + groups;
            std::uint8_t* __restrict p2 = out + 2 * groups;
            std::uint8_t* __restrict p3 = out + 3 * groups;
            for (int g = 0; g < groups; ++g) {
                std::uint64_t px;
                std::memcpy(&px, row.data() + g * 8, 8);
                p0[g] = PlaneByte(px, 0), p1[g] = PlaneByte(px, 1), p2[g] = PlaneByte(px, 2), p3[g] = PlaneByte(px, 3);
            }
        } else {
            for (int g = 0; g < groups; ++g) {
                std::uint64_t px;
                std::memcpy(&px, row.data() + g * 8, 8);
                for (int p = 0; p < planes; ++p) out[p * groups + g] = PlaneByte(px, p);
            }
        }
        out += static_cast<std::size_t>(planes) * static_cast<std::size_t>(groups);
    }
}

void PutImage(int x, int y, const void* bitmap, int op) {
    const detail::State& s = S();
    if (!s.open || op < CopyPut || op > NotPut) return;
    const auto* in = static_cast<const std::uint8_t*>(bitmap);
    const int w = Get16(in) + 1, h = Get16(in + 2) + 1, planes = PlaneCount();
    const int groups = (w + 7) / 8;
    in += 4;
    const detail::Clip c = detail::DrawClip();
    const int sx = x + s.view.x1, sy = y + s.view.y1;
    const int from = std::max(0, c.x1 - sx), to = std::min(w, c.x2 - sx + 1);
    const std::uint8_t mask = static_cast<std::uint8_t>(s.maxColor);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(groups) * 8);
    for (int r = 0; r < h; ++r, in += static_cast<std::size_t>(planes) * static_cast<std::size_t>(groups)) {
        const int ty = sy + r;
        if (ty < c.y1 || ty > c.y2 || from >= to) continue;
        if (planes == 4) {
            for (int g = 0; g < groups; ++g) {
                const std::uint64_t px = kSpread.v[in[g]] | kSpread.v[in[groups + g]] << 1 |
                                         kSpread.v[in[2 * groups + g]] << 2 | kSpread.v[in[3 * groups + g]] << 3;
                std::memcpy(row.data() + g * 8, &px, 8);
            }
        } else {
            for (int g = 0; g < groups; ++g) {
                std::uint64_t px = 0;
                for (int p = 0; p < planes; ++p) px |= kSpread.v[in[p * groups + g]] << p;
                std::memcpy(row.data() + g * 8, &px, 8);
            }
        }
        std::uint8_t* dst = s.active + ty * s.width + (sx + from);
        const std::uint8_t* src = row.data() + from;
        const int n = to - from;
        if (op == CopyPut) std::memcpy(dst, src, static_cast<std::size_t>(n));
        else Combine(dst, src, n, op, mask);
    }
}

}  // namespace graph
