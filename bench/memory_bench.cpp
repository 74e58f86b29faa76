// Moving a full 640x350 screen (112 000 bytes, a chain of two blocks) out of the
// heap and back, to XMS and to a swap file, against a plain copy of the bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "memory/heap.h"
#include "memory/vmm.h"
#include "memory/xms.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"

namespace {

constexpr std::uint32_t kScreenBytes = 112000;

std::string swapDir;

std::string StartManager(std::uint8_t mode) {
    std::string& dir = swapDir;
    if (dir.empty()) {
        char pattern[] = "/tmp/vmmbenchXXXXXX";
        dir = mkdtemp(pattern);
        setenv("TEMP", dir.c_str(), 1);
    }
    ExitChainInit();
    DosInit();
    ListsInit();
    FileUtilInit();
    HeapInit(2 * 1024 * 1024);
    XMSInitWith(4096);
    ResetVMMSettings();
    VMM().HaltOnMemError = false;
    VMM().MemMode = mode;
    VMMInit();
    return dir;
}

std::vector<std::uint32_t> Blocks(std::uint32_t head) {
    std::vector<std::uint32_t> blocks;
    for (std::uint32_t b = head; b != 0;) {
        blocks.push_back(b);
        std::uint32_t v = b;
        b = FindVMM(v)->NextBlock;
    }
    return blocks;
}

void Touch(std::uint32_t h, unsigned char value) {
    void* p = nullptr;
    GetPtrVMM(p, h);
    static_cast<unsigned char*>(p)[0] = value;
}

void BM_PlainCopy(benchmark::State& state) {
    std::vector<unsigned char> from(kScreenBytes, 7), to(kScreenBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kScreenBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kScreenBytes);
}
BENCHMARK(BM_PlainCopy);

// A round trip moves the bytes twice: out of the heap and back into it.
void BM_PlainCopyThereAndBack(benchmark::State& state) {
    std::vector<unsigned char> from(kScreenBytes, 7), to(kScreenBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kScreenBytes);
        benchmark::ClobberMemory();
        std::memcpy(from.data(), to.data(), kScreenBytes);
        benchmark::DoNotOptimize(from.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kScreenBytes);
}
BENCHMARK(BM_PlainCopyThereAndBack);

// One round: every block of the screen out, then every block back in.
void RoundTrip(benchmark::State& state, std::uint8_t mode, bool change) {
    StartManager(mode);
    std::uint32_t head = 0;
    AllocChainVMM(head, kScreenBytes, MakeTag("Imge"));
    std::vector<std::uint32_t> blocks = Blocks(head);
    unsigned char round = 0;
    for (auto _ : state) {
        if (change)
            for (std::uint32_t b : blocks) Touch(b, ++round);  // forces the rewrite
        for (std::uint32_t b : blocks) UnloadVMM(b);
        for (std::uint32_t b : blocks) LoadVMM(b);
    }
    if (VMM().VMMError != 0) state.SkipWithError("the manager reported an error");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kScreenBytes);
    FreeChainVMM(head);
    VMMDone();
}

void BM_ScreenToXMSAndBack(benchmark::State& state) {
    RoundTrip(state, mmXMS, false);
}
BENCHMARK(BM_ScreenToXMSAndBack);

void BM_ScreenToSwapFileAndBack(benchmark::State& state) {
    RoundTrip(state, mmNoXMS, true);
}
BENCHMARK(BM_ScreenToSwapFileAndBack);

// An unchanged screen is not written again: only the reads remain.
void BM_UnchangedScreenToSwapFileAndBack(benchmark::State& state) {
    RoundTrip(state, mmNoXMS, false);
}
BENCHMARK(BM_UnchangedScreenToSwapFileAndBack);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!swapDir.empty()) std::filesystem::remove_all(swapDir);
    return 0;
}
