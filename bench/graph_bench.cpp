// Speed of the graphics library against the limit of plain memory operations on the same
// framebuffer: each benchmark reports "ratio" = its time / the time of memset (drawing) or
// of memcpy there and back (images) of one 640x350 page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/graph.h"
#include "support/cp866.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace graph;

void OpenScreen() {
    GraphUnitInit();
    int driver = VGA, mode = VGAMed;
    InitGraph(driver, mode, "");
}

std::size_t PageBytes() {
    return static_cast<std::size_t>(GetMaxX() + 1) * static_cast<std::size_t>(GetMaxY() + 1);
}

// Best time of one call of op over several runs, in seconds.
template <class Op>
double BestTime(Op op) {
    double best = 1e9;
    for (int run = 0; run < 2000; ++run) {
        auto t0 = Clock::now();
        op();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

double MemsetTime() {
    static const double t = [] {
        std::vector<std::uint8_t> page(640 * 350);
        return BestTime([&] {
            std::memset(page.data(), 7, page.size());
            benchmark::DoNotOptimize(page.data());
        });
    }();
    return t;
}

double MemcpyBothWaysTime() {
    static const double t = [] {
        std::vector<std::uint8_t> page(640 * 350, 3), copy(page.size());
        return BestTime([&] {
            std::memcpy(copy.data(), page.data(), page.size());
            benchmark::DoNotOptimize(copy.data());
            std::memcpy(page.data(), copy.data(), page.size());
            benchmark::DoNotOptimize(page.data());
        });
    }();
    return t;
}

// Runs op in the benchmark loop and reports its best time against the baseline.
template <class Op>
void Measure(benchmark::State& state, double baseline, Op op) {
    double best = 1e9;
    for (auto _ : state) {
        auto t0 = Clock::now();
        op();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["ratio"] = best / baseline;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PageBytes()));
}

void BM_Memset(benchmark::State& state) {
    OpenScreen();
    std::vector<std::uint8_t> page(PageBytes());
    Measure(state, MemsetTime(), [&] {
        std::memset(page.data(), 7, page.size());
        benchmark::DoNotOptimize(page.data());
    });
}

void BM_FullScreenBar(benchmark::State& state) {
    OpenScreen();
    SetFillStyle(SolidFill, LightGray);
    Measure(state, MemsetTime(), [] { Bar(0, 0, GetMaxX(), GetMaxY()); });
}

void BM_FullScreenPatternBar(benchmark::State& state) {
    OpenScreen();
    const std::uint8_t pattern[8] = {0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE};
    SetFillPattern(pattern, DarkGray);
    Measure(state, MemsetTime(), [] { Bar(0, 0, GetMaxX(), GetMaxY()); });
}

// 43 lines of 80 characters of the 8x8 font: a full 640x344 text page.
void BM_BitmapTextPage(benchmark::State& state) {
    OpenScreen();
    std::string line;
    const std::string sample = "Градиентный метод: x1=1.25 x2=-3.5 ║ F=12.0625 ░▒▓ "_cp;
    while (line.size() < 80) line += sample;
    line.resize(80);
    SetColor(Yellow);
    Measure(state, MemsetTime(), [&] {
        for (int row = 0; row < 43; ++row) OutTextXY(0, row * 8, line);
    });
}

// The triplex font at the 640x350 scale of the menus, lines down the whole page.
void BM_StrokedTextPage(benchmark::State& state) {
    OpenScreen();
    SetTextStyle(TriplexFont, HorizDir, UserCharSize);
    SetUserCharSize(49, 100, 55, 100);
    std::string line;
    const std::string sample = "Градиентный метод, шаг h=0.5 "_cp;
    while (TextWidth(line + sample) < 640) line += sample;
    const int h = TextHeight(line);
    SetColor(White);
    Measure(state, MemsetTime(), [&] {
        for (int y = 0; y + h <= 350; y += h) OutTextXY(0, y, line);
    });
}

void BM_FullScreenGetPutImage(benchmark::State& state) {
    OpenScreen();
    for (int y = 0; y <= GetMaxY(); ++y)
        for (int x = 0; x <= GetMaxX(); ++x) PutPixel(x, y, (x / 8 + y / 4) & 15);
    std::vector<std::uint8_t> image(ImageBufferSize(0, 0, GetMaxX(), GetMaxY()));
    Measure(state, MemcpyBothWaysTime(), [&] {
        GetImage(0, 0, GetMaxX(), GetMaxY(), image.data());
        PutImage(0, 0, image.data(), CopyPut);
    });
}

void BM_FullScreenXorImage(benchmark::State& state) {
    OpenScreen();
    std::vector<std::uint8_t> image(ImageBufferSize(0, 0, GetMaxX(), GetMaxY()));
    GetImage(0, 0, GetMaxX(), GetMaxY(), image.data());
    Measure(state, MemcpyBothWaysTime(), [&] { PutImage(0, 0, image.data(), XORPut); });
}

BENCHMARK(BM_Memset);
BENCHMARK(BM_FullScreenBar);
BENCHMARK(BM_FullScreenPatternBar);
BENCHMARK(BM_BitmapTextPage);
BENCHMARK(BM_StrokedTextPage);
BENCHMARK(BM_FullScreenGetPutImage);
BENCHMARK(BM_FullScreenXorImage);

}  // namespace

BENCHMARK_MAIN();
