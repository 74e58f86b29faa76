// The demonstration player on any file: every whole record of the file comes
// back as a key in order, the player ends once with its end hook, and the
// virtual clock runs for the recorded delays, also across midnight.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "memory/heap.h"
#include "memory/start_memory.h"
#include "memory/vmm.h"
#include "memory/xms.h"
#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"

namespace {

using fuzz::Check;

int gEnds = 0;
void CountEnd() {
    ++gEnds;
}
void EndAsked() {
    fuzz::Fail("the player asked the program to end");
}

host::HeadlessHost* gHost = nullptr;

constexpr std::size_t kMaxRecords = 256;  // keeps the waits of one input short
constexpr double kSpeed = 0.01;           // recorded delays replayed a hundred times faster

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ExitChainInit();
    DosInit();
    ListsInit();
    FileUtilInit();
    StartMemory({.heapBytes = 256 * 1024, .xmsKilobytes = 0});
    host::InputInit();
    std::string error;
    auto h = host::HeadlessHost::Create(host::HeadlessOptions{}, error);
    if (!h) fuzz::Fail("no headless host: " + error);
    gHost = h.get();
    host::SetHost(std::move(h));
    gHost->OpenScreen(640, 350, error);
    MouseInit();
    KeyboardInit();
    host::SetEndHandler(&EndAsked);
    // The last file's keys live in heap-arena blocks; they go before the arena does.
    std::atexit([] { DemoStart("", 0); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Any time of day, midnight included.
    const std::int64_t origin = in.ConsumeIntegralInRange<std::int64_t>(0, 86400000 - 1);
    const std::string file = in.ConsumeRemainingBytesAsString();
    if (file.size() > kMaxRecords * 4 + 3) return -1;
    SetTimerOrigin(origin);
    const std::string path = fuzz::ScratchDir() + "play.dem";
    fuzz::WriteBytes(path, file);

    Keyboard().DemoEndHook = &CountEnd;
    Keyboard().DemoSpeed = kSpeed;
    Keyboard().KeyClick = false;
    gEnds = 0;
    Check(DemoStart(path, 2), "a readable demo file does not play");
    const std::size_t records = file.size() / 4;
    const std::string what = "a demo file of " + std::to_string(file.size()) + " bytes from " +
                             std::to_string(origin) + " ms of the day";
    Check(Keyboard().DemoCount == static_cast<std::int32_t>(records),
          what + " loaded " + std::to_string(Keyboard().DemoCount) + " records");

    std::int64_t wanted = 0;
    const std::uint64_t start = gHost->ClockMs();
    for (std::size_t i = 0; i < records; ++i) {
        Check(KeyAvailable(), what + " stopped after " + std::to_string(i) + " keys");
        const auto* r = reinterpret_cast<const unsigned char*>(file.data()) + 4 * i;
        const int key = static_cast<std::int16_t>(r[0] | (r[1] << 8));
        wanted += static_cast<std::int64_t>(static_cast<double>(r[2] | (r[3] << 8)) * kSpeed);
        const int got = GetKey();
        Check(got == key, what + ": key " + std::to_string(i + 1) + " is " + std::to_string(got) +
                              " instead of " + std::to_string(key));
    }
    const auto spent = static_cast<std::int64_t>(gHost->ClockMs() - start);
    // The timer reads hundredths of a second: each wait may end up to 10 ms late.
    Check(
        spent + 2 * static_cast<std::int64_t>(records) + 1 >= wanted &&
            spent <= wanted + 40 * static_cast<std::int64_t>(records) + 40,
        what + " played for " + std::to_string(spent) + " ms instead of " + std::to_string(wanted));
    Check(!KeyAvailable(), what + " has a key after its last record");
    Check(gEnds == 1 && Keyboard().DemoMode == 0, what + " ended " + std::to_string(gEnds) +
                                                      " times, mode " +
                                                      std::to_string(Keyboard().DemoMode));
    return 0;
}
