// Rectangle images of the graphics library: size, get and put in the planar image format.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "gdi/graph.h"
#include "gdi/graph_state.h"

namespace graph {
namespace {

using detail::S;

int PlaneCount() {
    switch (S().maxColour) {
        case 1:
            return 1;
        case 3:
            return 2;
        case 255:
            return 8;
        default:
            return 4;
    }
}

std::size_t RowBytes(int width) {
    return static_cast<std::size_t>(PlaneCount()) * static_cast<std::size_t>((width + 7) / 8);
}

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
int Get16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}

// d op v for the put operations other than CopyPut (NotPut = the inverted source, kept
// within the colour mask), on any number of pixels packed in a word.
inline std::uint64_t Apply(std::uint64_t d, std::uint64_t v, int op, std::uint64_t wideMask) {
    switch (op) {
        case XORPut:
            return d ^ v;
        case OrPut:
            return d | v;
        case AndPut:
            return d & v;
        default:
            return ~v & wideMask;
    }
}

// The eight pixels of group g of a 16-colour image row from its four plane bytes.
inline std::uint64_t UnpackGroup4(const std::uint8_t* in, int groups, int g) {
    return kSpread.v[in[g]] | kSpread.v[in[groups + g]] << 1 | kSpread.v[in[2 * groups + g]] << 2 |
           kSpread.v[in[3 * groups + g]] << 3;
}

// dst := dst op src for n pixels (XORPut, OrPut, AndPut, or NotPut = the inverted source),
// eight pixels at a time.
void Combine(std::uint8_t* dst, const std::uint8_t* src, int n, int op, std::uint8_t mask) {
    const std::uint64_t wideMask = 0x0101010101010101ull * mask;
    auto apply = [&](std::uint64_t d, std::uint64_t v) { return Apply(d, v, op, wideMask); };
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OPTIGRAD_IMAGE_SSSE3 1

// Pairs of groups (sixteen pixels) of a 16-colour row to plane bytes: the pixels of each
// group are reversed so that the leftmost lands in bit 7, and bit p of every pixel is
// gathered by one mask move. Gives the first group it did not pack.
__attribute__((target("ssse3"))) int PackPairsSsse3(const std::uint8_t* src, int first, int count,
                                                    std::uint8_t* out, int groups) {
    const __m128i reverse = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    int g = first;
    for (; g + 2 <= first + count; g += 2) {
        const __m128i v = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (g - first) * 8)), reverse);
        const auto b0 = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 7)));
        const auto b1 = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 6)));
        const auto b2 = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 5)));
        const auto b3 = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 4)));
        // Low byte: group g, high byte: group g + 1.
        out[g] = static_cast<std::uint8_t>(b0), out[g + 1] = static_cast<std::uint8_t>(b0 >> 8);
        out[groups + g] = static_cast<std::uint8_t>(b1),
                     out[groups + g + 1] = static_cast<std::uint8_t>(b1 >> 8);
        out[2 * groups + g] = static_cast<std::uint8_t>(b2),
                         out[2 * groups + g + 1] = static_cast<std::uint8_t>(b2 >> 8);
        out[3 * groups + g] = static_cast<std::uint8_t>(b3),
                         out[3 * groups + g + 1] = static_cast<std::uint8_t>(b3 >> 8);
    }
    return g;
}

// Eight groups (64 pixels) at a time with GFNI: one affine transform transposes the 8 x 8
// bit matrix of each group (pixels by bits) into its plane bytes and back, and one byte
// permutation moves the plane bytes between the groups' order and the planes' order.
#define OPTIGRAD_IMAGE_GFNI 1
constexpr long long kBitsToPlanes = 0x8040201008040201ll;  // byte i of a group := plane i
constexpr long long kPlanesToBits = 0x0102040810204080ll;  // pixel i := bit 7 - i of planes

// Byte p * 8 + g := plane p of group g (from the transposed groups, plane p of group g at
// g * 8 + p), for the four planes.
constexpr auto kPlanesOrder = [] {
    std::array<std::uint8_t, 64> idx{};
    for (int p = 0; p < 4; ++p)
        for (int g = 0; g < 8; ++g) idx[p * 8 + g] = static_cast<std::uint8_t>(g * 8 + p);
    return idx;
}();
// Group k's lane := 0 0 0 0 plane3 plane2 plane1 plane0 (from the planes' order), which the
// transform turns into its eight pixels.
constexpr auto kGroupsOrder = [] {
    std::array<std::uint8_t, 64> idx{};
    for (int k = 0; k < 8; ++k)
        for (int p = 0; p < 4; ++p) idx[k * 8 + 7 - p] = static_cast<std::uint8_t>(p * 8 + k);
    return idx;
}();

// GCC 12's AVX-512 headers leave the pass-through operand of unmasked intrinsics undefined
// on purpose, which its own warning then reports.
#pragma GCC diagnostic push
#if !defined(__clang__)  // GCC's own warning; clang does not know it
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
// Groups [first, end) from src (group first at src) to plane bytes, while eight whole
// groups remain; gives the first group it did not pack.
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) int PackGroups8(const std::uint8_t* src,
                                                                            int first, int end,
                                                                            std::uint8_t* out,
                                                                            int groups) {
    const __m512i order = _mm512_loadu_si512(kPlanesOrder.data());
    const __m512i toPlanes = _mm512_set1_epi64(kBitsToPlanes);
    int g = first;
    for (; g + 8 <= end; g += 8) {
        const __m512i planes =
            _mm512_gf2p8affine_epi64_epi8(toPlanes, _mm512_loadu_si512(src + (g - first) * 8), 0);
        const __m512i v = _mm512_permutexvar_epi8(order, planes);
        const __m128i p01 = _mm512_castsi512_si128(v), p23 = _mm512_extracti32x4_epi32(v, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + g), p01);
        // The high halves through an unaligned 8-byte store: the planes start at any byte.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + groups + g),
                         _mm_unpackhi_epi64(p01, p01));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * groups + g), p23);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * groups + g),
                         _mm_unpackhi_epi64(p23, p23));
    }
    return g;
}

// Whole groups [0, count) of an image row onto the screen at dst with op, eight at a time;
// gives the first group it did not put.
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) int PutGroups8(
    const std::uint8_t* in, int groups, int count, std::uint8_t* dst, int op, std::uint8_t mask) {
    const __m512i order = _mm512_loadu_si512(kGroupsOrder.data());
    const __m512i toPixels = _mm512_set1_epi64(kPlanesToBits);
    const __m512i wideMask = _mm512_set1_epi8(static_cast<char>(mask));
    int g = 0;
    for (; g + 8 <= count; g += 8) {
        // Eight groups of each plane side by side, in registers (a wide load of narrow
        // stores would stall).
        auto plane = [&](int p) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + p * groups + g));
        };
        const __m128i p01 = _mm_unpacklo_epi64(plane(0), plane(1));
        const __m128i p23 = _mm_unpacklo_epi64(plane(2), plane(3));
        const __m512i planes =
            _mm512_zextsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(p01), p23, 1));
        const __m512i lanes = _mm512_maskz_permutexvar_epi8(0xF0F0F0F0F0F0F0F0ull, order, planes);
        __m512i px = _mm512_gf2p8affine_epi64_epi8(toPixels, lanes, 0);
        std::uint8_t* at = dst + g * 8;
        if (op != CopyPut) {
            const __m512i d = _mm512_loadu_si512(at);
            switch (op) {
                case XORPut:
                    px = _mm512_xor_si512(d, px);
                    break;
                case OrPut:
                    px = _mm512_or_si512(d, px);
                    break;
                case AndPut:
                    px = _mm512_and_si512(d, px);
                    break;
                default:
                    px = _mm512_andnot_si512(px, wideMask);
            }
        }
        _mm512_storeu_si512(at, px);
    }
    return g;
}
#pragma GCC diagnostic pop
#endif

// The eight-groups kernels when the processor has them; tests turn them off to check the
// portable code against them.
bool gGroups8 = [] {
#ifdef OPTIGRAD_IMAGE_GFNI
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni");
#else
    return false;
#endif
}();

}  // namespace

bool detail::UseImageGroups8(bool on) {
    const bool was = gGroups8;
#ifdef OPTIGRAD_IMAGE_GFNI
    gGroups8 = on && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni") &&
               __builtin_cpu_supports("avx512bw");
#else
    (void)on;
#endif
    return was;
}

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

namespace {

// Groups [first, first + count) of eight pixels at src (group first at src) to the plane
// bytes of one image row: plane p of group g goes to out[p * groups + g].
void PackGroups(const std::uint8_t* src, int first, int count, std::uint8_t* out, int groups,
                int planes) {
    int g = first;
    const int end = first + count;
    if (planes == 4) {
#ifdef OPTIGRAD_IMAGE_GFNI
        if (gGroups8) g = PackGroups8(src, first, end, out, groups);
#endif
#ifdef OPTIGRAD_IMAGE_SSSE3
        static const bool ssse3 = __builtin_cpu_supports("ssse3");
        if (ssse3) g = PackPairsSsse3(src + (g - first) * 8, g, end - g, out, groups);
#endif
        std::uint8_t* __restrict p0 = out;
        std::uint8_t* __restrict p1 = out + groups;
        std::uint8_t* __restrict p2 = out + 2 * groups;
        std::uint8_t* __restrict p3 = out + 3 * groups;
        for (; g < end; ++g) {
            std::uint64_t px;
            std::memcpy(&px, src + (g - first) * 8, 8);
            p0[g] = PlaneByte(px, 0), p1[g] = PlaneByte(px, 1), p2[g] = PlaneByte(px, 2),
            p3[g] = PlaneByte(px, 3);
        }
        return;
    }
    for (; g < end; ++g) {
        std::uint64_t px;
        std::memcpy(&px, src + (g - first) * 8, 8);
        for (int p = 0; p < planes; ++p) out[p * groups + g] = PlaneByte(px, p);
    }
}

}  // namespace

void GetImage(int x1, int y1, int x2, int y2, void* bitmap) {
    const detail::State& s = S();
    if (!s.open || x2 < x1 || y2 < y1) return;
    auto* out = static_cast<std::uint8_t*>(bitmap);
    const int w = x2 - x1 + 1, h = y2 - y1 + 1, planes = PlaneCount();
    const int groups = (w + 7) / 8, wholeGroups = w / 8;
    Put16(out, w - 1);
    Put16(out + 2, h - 1);
    out += 4;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(groups) * 8);
    const int sx = x1 + s.view.x1;
    const int from = std::max(0, -sx), to = std::min(w, s.width - sx);  // columns on screen
    for (int r = 0; r < h; ++r) {
        const int sy = y1 + s.view.y1 + r;
        const bool onScreen = sy >= 0 && sy < s.height && from < to;
        if (onScreen && from == 0 && to == w) {
            // The whole row is on the screen: its full groups straight from there, the
            // last part group with the pixels past the rectangle as 0.
            const std::uint8_t* src = s.active + sy * s.width + sx;
            PackGroups(src, 0, wholeGroups, out, groups, planes);
            if (wholeGroups < groups) {
                std::uint8_t last[8] = {};
                std::memcpy(last, src + wholeGroups * 8,
                            static_cast<std::size_t>(w - wholeGroups * 8));
                PackGroups(last, wholeGroups, 1, out, groups, planes);
            }
        } else {
            std::fill(row.begin(), row.end(), 0);
            if (onScreen)
                std::memcpy(row.data() + from, s.active + sy * s.width + (sx + from),
                            static_cast<std::size_t>(to - from));
            PackGroups(row.data(), 0, groups, out, groups, planes);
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
    const std::uint8_t mask = static_cast<std::uint8_t>(s.maxColour);
    const std::uint64_t wideMask = 0x0101010101010101ull * mask;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(groups) * 8);
    for (int r = 0; r < h;
         ++r, in += static_cast<std::size_t>(planes) * static_cast<std::size_t>(groups)) {
        const int ty = sy + r;
        if (ty < c.y1 || ty > c.y2 || from >= to) continue;
        if (planes == 4 && from == 0 && to == w) {
            // The whole row is inside the clip: its full groups go straight to the
            // screen, the last part group through the row.
            std::uint8_t* dst = s.active + ty * s.width + sx;
            const int whole = w / 8;
            int g = 0;
#ifdef OPTIGRAD_IMAGE_GFNI
            if (gGroups8) {
                g = PutGroups8(in, groups, whole, dst, op, mask);
                dst += g * 8;
            }
#endif
            for (; g < whole; ++g, dst += 8) {
                std::uint64_t px = UnpackGroup4(in, groups, g);
                if (op != CopyPut) {
                    std::uint64_t d;
                    std::memcpy(&d, dst, 8);
                    px = Apply(d, px, op, wideMask);
                }
                std::memcpy(dst, &px, 8);
            }
            if (whole < groups) {
                const std::uint64_t px = UnpackGroup4(in, groups, whole);
                std::memcpy(row.data(), &px, 8);
                const int n = w - whole * 8;
                if (op == CopyPut)
                    std::memcpy(dst, row.data(), static_cast<std::size_t>(n));
                else
                    Combine(dst, row.data(), n, op, mask);
            }
            continue;
        }
        if (planes == 4) {
            for (int g = 0; g < groups; ++g) {
                const std::uint64_t px = UnpackGroup4(in, groups, g);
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
        if (op == CopyPut)
            std::memcpy(dst, src, static_cast<std::size_t>(n));
        else
            Combine(dst, src, n, op, mask);
    }
}

}  // namespace graph
