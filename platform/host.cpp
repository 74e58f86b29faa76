// The installed host and the palette conversion shared by the hosts.
#include "platform/host.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace host {
namespace {

// What the accessors below read and SetHost writes, all through the one instance State() returns.
// Before the first SetHost the defaults already answer as a failed start: no host, a reason, and
// Device. The keep function is separate from the host, so installing another host leaves it in
// place.
struct HostState {
    std::unique_ptr<Host> current;
    std::string error = "no host installed";
    HostFailure failure = HostFailure::Device;
    KeepFunc keep = nullptr;
};

// A function-local static is built on the first call, so this also works when called from another
// file's static initialisation.
HostState& State() {
    static HostState state;
    return state;
}

}  // namespace

Host* CurrentHost() {
    return State().current.get();
}

const std::string& HostStartError() {
    return State().error;
}

HostFailure HostStartFailure() {
    return State().failure;
}

// Takes ownership and destroys the host installed before, so pointers got earlier from
// CurrentHost() dangle. The reason and failure count only when h is null; with a host they become
// an empty string and Device.
void SetHost(std::unique_ptr<Host> h, std::string whyNone, HostFailure failure) {
    HostState& s = State();
    s.current = std::move(h);
    if (s.current) whyNone.clear();
    s.error = std::move(whyNone);
    s.failure = s.current ? HostFailure::Device : failure;
}

void SetKeepFunc(KeepFunc func) {
    State().keep = func;
}

void RunKeepFunc() {
    if (KeepFunc keep = State().keep) keep();
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OPTIGRAD_HOST_SSSE3 1

// Sixteen pixels at a time: the palette index picks each channel's byte out of a
// 16-byte table in one shuffle, and the channels are interleaved into 0x00RRGGBB.
__attribute__((target("ssse3"))) void ConvertFrameSsse3(const Frame& frame,
                                                        const std::uint32_t* lut,
                                                        std::uint32_t* out, int outPitch) {
    // The aligned loads below need these tables on 16-byte boundaries.
    alignas(16) std::uint8_t red[16], green[16], blue[16];
    for (int i = 0; i < 16; ++i) {
        red[i] = frame.palette[i].r;
        green[i] = frame.palette[i].g;
        blue[i] = frame.palette[i].b;
    }
    const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(red));
    const __m128i g = _mm_load_si128(reinterpret_cast<const __m128i*>(green));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(blue));
    // The shuffle yields 0 for an index byte with bit 7 set, so the mask keeps just the low four
    // bits: 0x83 picks colour 3, as in the scalar tail.
    const __m128i low = _mm_set1_epi8(15), zero = _mm_setzero_si128();
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* src = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch;
        std::uint32_t* dst = out + static_cast<std::ptrdiff_t>(y) * outPitch;
        int x = 0;
        // Whole blocks only, so nothing is read or written past the row's width: 20 pixels make
        // one block and leave 4 to the tail.
        for (; x + 16 <= frame.width; x += 16) {
            const __m128i index =
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), low);
            const __m128i rs = _mm_shuffle_epi8(r, index), gs = _mm_shuffle_epi8(g, index),
                          bs = _mm_shuffle_epi8(b, index);
            // x86 is little-endian, so 0x00RRGGBB lies in memory as B, G, R, 0. Pairing B with G
            // and R with zero, then interleaving the 16-bit pairs, gives that order, four pixels
            // to a store.
            const __m128i bgLow = _mm_unpacklo_epi8(bs, gs), bgHigh = _mm_unpackhi_epi8(bs, gs);
            const __m128i r0Low = _mm_unpacklo_epi8(rs, zero), r0High = _mm_unpackhi_epi8(rs, zero);
            auto* d = reinterpret_cast<__m128i*>(dst + x);
            _mm_storeu_si128(d, _mm_unpacklo_epi16(bgLow, r0Low));
            _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(bgLow, r0Low));
            _mm_storeu_si128(d + 2, _mm_unpacklo_epi16(bgHigh, r0High));
            _mm_storeu_si128(d + 3, _mm_unpackhi_epi16(bgHigh, r0High));
        }
        for (; x < frame.width; ++x) dst[x] = lut[src[x] & 15];
    }
}
#endif

void ConvertFrame(const Frame& frame, std::uint32_t* out, int outPitch) {
    std::uint32_t lut[16];
    for (int i = 0; i < 16; ++i)
        lut[i] = (std::uint32_t{frame.palette[i].r} << 16) |
                 (std::uint32_t{frame.palette[i].g} << 8) | frame.palette[i].b;
#ifdef OPTIGRAD_HOST_SSSE3
    // Asked of the processor once; without SSSE3 the shuffle would be an illegal instruction, so
    // the table loop below serves instead.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        ConvertFrameSsse3(frame, lut, out, outPitch);
        return;
    }
#endif
    // Two pixels at a time through a table of pixel pairs.
    std::uint64_t pairs[256];
    // The left pixel must land at the lower address, which is the low half of the 64-bit value on
    // a little-endian machine and the high half otherwise.
    constexpr bool kLittle = std::endian::native == std::endian::little;
    for (int i = 0; i < 256; ++i) {
        const std::uint64_t first = lut[i & 15], second = lut[i >> 4];
        pairs[i] = kLittle ? first | (second << 32) : (first << 32) | second;
    }
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* src = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch;
        std::uint32_t* dst = out + static_cast<std::ptrdiff_t>(y) * outPitch;
        int x = 0;
        for (; x + 1 < frame.width; x += 2) {
            // The left pixel is the low nibble: indices 3 and 10 give entry 163, which holds
            // lut[3] then lut[10].
            const std::uint64_t two = pairs[(src[x] & 15) | ((src[x + 1] & 15) << 4)];
            std::memcpy(dst + x, &two, sizeof two);
        }
        // An odd width leaves one last pixel without a partner.
        if (x < frame.width) dst[x] = lut[src[x] & 15];
    }
}

// Colours come from the frame's indices, not from out, so this must run after ConvertFrame, which
// would overwrite the cursor. It does not look at frame.page; the caller decides whether the
// cursor shows.
void ComposeCursor(const Frame& frame, const CursorImage& cursor, int cursorX, int cursorY,
                   std::uint32_t* out, int outPitch) {
    // May be negative near an edge: cursorX 5 with hotX 7 gives left -2, and columns 0 and 1 are
    // skipped.
    const int left = cursorX - cursor.hotX, top = cursorY - cursor.hotY;
    for (int row = 0; row < 16; ++row) {
        const int y = top + row;
        if (y < 0 || y >= frame.height) continue;
        for (int col = 0; col < 16; ++col) {
            const int x = left + col;
            if (x < 0 || x >= frame.width) continue;
            const unsigned bit = 0x8000u >> col;
            unsigned index = frame.pixels[static_cast<std::ptrdiff_t>(y) * frame.pitch + x] & 15u;
            // AND comes before XOR: with the screen bit clear the pixel becomes 0, or 15 if the
            // cursor bit is set; with it set the pixel stays, or is inverted (3 becomes 12).
            if (!(cursor.screenMask[row] & bit)) index = 0;
            if (cursor.cursorMask[row] & bit) index ^= 15u;
            const Rgb& c = frame.palette[index];
            out[static_cast<std::ptrdiff_t>(y) * outPitch + x] =
                (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
    }
}

}  // namespace host
