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
        for (int p = 0; p < planes; ++p) {
            for (int g = 0; g < groups; ++g) {
                std::uint64_t px;
                std::memcpy(&px, row.data() + g * 8, 8);
                *out++ = PlaneByte(px, p);
            }
        }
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
        for (int g = 0; g < groups; ++g) {
            std::uint64_t px = 0;
            for (int p = 0; p < planes; ++p) px |= kSpread.v[in[p * groups + g]] << p;
            std::memcpy(row.data() + g * 8, &px, 8);
        }
        std::uint8_t* dst = s.active + ty * s.width + (sx + from);
        const std::uint8_t* src = row.data() + from;
        const int n = to - from;
        switch (op) {
            case CopyPut: std::memcpy(dst, src, static_cast<std::size_t>(n)); break;
            case XORPut: for (int i = 0; i < n; ++i) dst[i] ^= src[i]; break;
            case OrPut: for (int i = 0; i < n; ++i) dst[i] |= src[i]; break;
            case AndPut: for (int i = 0; i < n; ++i) dst[i] &= src[i]; break;
            default: for (int i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(~src[i] & mask); break;
        }
    }
}

}  // namespace graph
