// Presenting one frame: the 640x350 visual page converted from palette indices to
// the host's RGB pixels (with and without the cursor composed), against a plain
// memcpy of the same framebuffer, which is the limit the conversion can approach.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/host.h"
#include "platform/picture_scale.h"

namespace {

constexpr int kW = 640, kH = 350;

// Frame() hands out pointers into page and palette without copying, so a Fixture must outlive
// every frame taken from it. The pixels go into rgb, which the constructor has already
// zero-filled.
struct Fixture {
    std::vector<std::uint8_t> page;
    std::vector<std::uint32_t> rgb;
    host::Rgb palette[16];
    Fixture() : page(kW * kH), rgb(kW * kH) {
        // The mask keeps each index within the 16 palette entries: row 0 starts 0, 7, 14, 5. A row
        // advances i * 7 by 4480, a multiple of 16, so without i / kW all rows would be identical;
        // with it row 1 starts at 1.
        for (int i = 0; i < kW * kH; ++i)
            page[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + i / kW) & 15);
        // The factor 17 spreads 0..15 over the full byte range: entry 15 gives red 255, green 0,
        // blue 75, so nothing wraps in the casts.
        for (int i = 0; i < 16; ++i)
            palette[i] = host::Rgb{static_cast<std::uint8_t>(i * 17),
                                   static_cast<std::uint8_t>(255 - i * 17),
                                   static_cast<std::uint8_t>(i * 5)};
    }
    host::Frame Frame() const {
        host::Frame f;
        f.pixels = page.data();
        f.width = kW;
        f.height = kH;
        f.pitch = kW;
        f.palette = palette;
        return f;
    }
};

void BM_MemcpyFramebuffer(benchmark::State& state) {
    Fixture fx;
    std::vector<std::uint8_t> copy(fx.page.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), fx.page.data(), fx.page.size());
        // Passing the pointer out and clobbering memory makes the copied bytes count as observed;
        // otherwise the optimizer could drop the repeated copies.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH);
}
BENCHMARK(BM_MemcpyFramebuffer);

void BM_MemcpyRgbFrame(benchmark::State& state) {
    Fixture fx;
    std::vector<std::uint32_t> copy(fx.rgb.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), fx.rgb.data(), fx.rgb.size() * 4);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    // Counts pixels, 224000 a pass, although four times as many bytes are copied, so the rate
    // compares frame for frame with the other page benchmarks.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH);
}
BENCHMARK(BM_MemcpyRgbFrame);

void BM_PresentFrame(benchmark::State& state) {
    Fixture fx;
    const host::Frame frame = fx.Frame();
    for (auto _ : state) {
        host::ConvertFrame(frame, fx.rgb.data(), kW);
        benchmark::DoNotOptimize(fx.rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH);
}
BENCHMARK(BM_PresentFrame);

void BM_PresentFrameWithCursor(benchmark::State& state) {
    Fixture fx;
    const host::Frame frame = fx.Frame();
    host::CursorImage cursor;
    for (int r = 0; r < 16; ++r) {
        cursor.screenMask[r] = 0x00FF;
        cursor.cursorMask[r] = 0x7E00;
    }
    for (auto _ : state) {
        // Converting again on every pass overwrites the cursor left in rgb by the previous one, so
        // composing has to come second.
        host::ConvertFrame(frame, fx.rgb.data(), kW);
        host::ComposeCursor(frame, cursor, 320, 175, fx.rgb.data(), kW);
        benchmark::DoNotOptimize(fx.rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH);
}
BENCHMARK(BM_PresentFrameWithCursor);

// The window's picture: the RGB page scaled sharply into a 1280x960 window (every
// new frame), and the part a moved cursor touches (every pointer move).
constexpr int kOutW = 1280, kOutH = 960;

void BM_MemcpyWindowPicture(benchmark::State& state) {
    std::vector<std::uint32_t> from(kOutW * kOutH, 7), to(kOutW * kOutH);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyWindowPicture);

void BM_ScaleSharpPicture(benchmark::State& state) {
    Fixture fx;
    // Done once before the loop, so that only the scaling is timed.
    host::ConvertFrame(fx.Frame(), fx.rgb.data(), kW);
    std::vector<std::uint32_t> out(kOutW * kOutH);
    const host::PictureGeometry g = host::FitPicture(kW, kH, kOutW, kOutH, host::ScaleMode::Sharp);
    // Argument 0 scales the whole page; argument 1 only the 32x32 source pixels around (320, 175),
    // from 304 up to 336 and from 159 up to 191.
    const int x2 = state.range(0) ? 336 : kW, y2 = state.range(0) ? 191 : kH;
    const int x1 = state.range(0) ? 304 : 0, y1 = state.range(0) ? 159 : 0;
    for (auto _ : state) {
        host::ScalePicture(fx.rgb.data(), kW, kH, kW, out.data(), kOutW, kOutH, kOutW, g, x1, y1,
                           x2, y2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScaleSharpPicture)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
