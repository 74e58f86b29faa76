// The window system's screen repairs on a 640x350 screen with ten overlapping
// windows: bringing the bottom one forward (the windows above are taken off and put
// back through their saved images), and repainting all ten through their draw
// procedures. Each reports the pixels it touched per call and the pixel rate, to be
// read against a plain copy of the framebuffer (the limit of the device).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "memory/heap.h"
#include "memory/start_memory.h"
#include "memory/vmm.h"
#include "memory/xms.h"
#include "platform/host.h"
#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "windows/saveimg.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace {

constexpr int kWindows = 10;
constexpr int kScreenW = 640, kScreenH = 350;

uint64_t gDrawnPixels = 0;  // pixels the draw procedures repainted

void StartScreen(uint32_t heapBytes) {
    ExitChainInit();
    DosInit();
    ListsInit();
    FileUtilInit();
    host::HeadlessOptions options;
    options.mouse = false;
    std::string error;
    host::SetHost(host::HeadlessHost::Create(options, error));
    host::InputInit();
    StartMemory({.heapBytes = heapBytes, .reportShortage = false});
    GrInit();
    int driver = graph::VGA, mode = graph::VGAMed;
    GrOpen(driver, mode, "");
    MouseInit();
    KeyboardInit();
    WindowsLInit();
    WinsManInit();
    WinsMan().SaveBack = true;
    WinsMan().ReDrawAll = false;
    WinsMan().UsePages = false;
}

void StopScreen() {
    WinCloseAll();
    VMM().VMMError = 0;
    VMMDone();
    ClearExitProcs();
}

// The frame and a fill in the window's colour (attachment slot 1).
void DrawFilled(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    WinRedrawFrame(core);
    graph::SetFillStyle(graph::SolidFill,
                        static_cast<int>(reinterpret_cast<intptr_t>(core.Data[0])));
    GrBar(0, 0, GrMaxViewX(), GrMaxViewY());
    const ScreenRec& o = core.OuterView;
    gDrawnPixels += static_cast<uint64_t>(o.x2 - o.x1 + 1) * static_cast<uint64_t>(o.y2 - o.y1 + 1);
}

// Ten 300 x 200 windows in a cascade; each overlaps all the others.
void OpenCascade(bool drawProcs) {
    for (int i = 0; i < kWindows; ++i) {
        const int16_t x = static_cast<int16_t>(20 + 28 * i), y = static_cast<int16_t>(10 + 12 * i);
        const uint32_t h = WinCreate(x, y, static_cast<int16_t>(x + 299),
                                     static_cast<int16_t>(y + 199), "Окно"_cp, "", wsClose);
        WinAddDraw(h, drawProcs ? DrawFilled : nullptr, nullptr);
        WinAttach(h, 1, reinterpret_cast<void*>(static_cast<intptr_t>(i % 14 + 1)), 0);
        WinOpen(h);
        graph::SetFillStyle(graph::SolidFill, i % 14 + 1);
        GrBar(0, 0, GrMaxViewX(), GrMaxViewY());
    }
}

void ReportPixels(benchmark::State& state, uint64_t pixels) {
    const double perCall = static_cast<double>(pixels) / static_cast<double>(state.iterations());
    state.counters["pixels_per_call"] = perCall;
    state.counters["pixels_per_s"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}

// heap in KB: the default arena keeps backgrounds moving to XMS, a large one keeps
// them all in the heap.
void BM_WinSelectBottomOfTen(benchmark::State& state) {
    StartScreen(static_cast<uint32_t>(state.range(0)) * 1024);
    OpenCascade(false);
    const uint64_t before = ImagePixelTraffic();
    for (auto _ : state) WinSelect(WinHandleAt(1));
    ReportPixels(state, ImagePixelTraffic() - before);
    StopScreen();
}
BENCHMARK(BM_WinSelectBottomOfTen)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_WinRedrawAllOfTen(benchmark::State& state) {
    StartScreen(4096 * 1024);
    OpenCascade(true);
    const uint64_t before = ImagePixelTraffic() + gDrawnPixels;
    for (auto _ : state) WinRedrawAll();
    ReportPixels(state, ImagePixelTraffic() + gDrawnPixels - before);
    StopScreen();
}
BENCHMARK(BM_WinRedrawAllOfTen)->Unit(benchmark::kMicrosecond);

// The limit: one copy of the whole framebuffer.
void BM_FramebufferCopy(benchmark::State& state) {
    std::vector<uint8_t> from(kScreenW * kScreenH, 7), to(kScreenW * kScreenH);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    ReportPixels(state, static_cast<uint64_t>(state.iterations()) * from.size());
}
BENCHMARK(BM_FramebufferCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
