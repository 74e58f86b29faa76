// The program's clock: the current host's, or a monotonic real one without a host.
#include "platform/clock.h"

#include <chrono>

#include "platform/host.h"

namespace host {
namespace {

// Milliseconds since the first reading without a host.
std::uint64_t RealMs() {
    using std::chrono::steady_clock;
    static const steady_clock::time_point origin = steady_clock::now();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - origin)
            .count());
}

}  // namespace

std::uint64_t NowMs() {
    if (Host* h = CurrentHost()) return h->ClockMs();
    return RealMs();
}

std::uint64_t MsSince(std::uint64_t since) {
    const std::uint64_t now = NowMs();
    return now > since ? now - since : 0;
}

void Waited(std::uint64_t ms) {
    if (Host* h = CurrentHost()) h->Waited(ms);
}

}  // namespace host
