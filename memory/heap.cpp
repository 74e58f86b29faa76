/*
 * Hands out blocks from one fixed arena and keeps its books beside the memory, not in headers
 * inside it. Free stretches sit in a map sorted by address, while blockUnits holds each live
 * block's length at its first unit. GetMem cuts from the front of a free stretch; FreeMem checks
 * the block against blockUnits and joins it to its neighbours, so no two free stretches ever
 * touch. HeapInit replaces all of this state at once.
 */
#include "memory/heap.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "support/dos.h"
#include "support/exitchain.h"

#ifndef __EMSCRIPTEN__
// Bounds of the program's code, provided by the linker.
extern "C" const char __executable_start[];
extern "C" const char etext[];
#endif

HeapState& Heap() {
    static HeapState state;
    return state;
}

namespace {

struct ArenaDeleter {
    void operator()(std::byte* p) const { ::operator delete[](p, std::align_val_t(16)); }
};

// The arena's state. Offsets and lengths are in units of HeapUnit bytes.
struct Arena {
    std::unique_ptr<std::byte[], ArenaDeleter> memory;
    std::uint32_t units = 0;
    std::map<std::uint32_t, std::uint32_t> freeBlocks;  // start -> length, by address
    std::vector<std::uint32_t> blockUnits;              // at a block start: its length, else 0
    std::uint32_t freeUnits = 0;
    std::uint32_t blocks = 0;
    bool started = false;
};

// Made once and never destroyed: a clean-up that still frees a block at the process's
// end finds the arena whole, in whichever order the end runs.
Arena& S() {
    static Arena& arena = *new Arena;
    return arena;
}

// Rounds up to whole units, so 13 bytes take 2. The sum is 64-bit because a size near the 32-bit
// limit would otherwise wrap to a tiny count.
std::uint32_t UnitsFor(std::uint32_t size) {
    return static_cast<std::uint32_t>((std::uint64_t{size} + HeapUnit - 1) / HeapUnit);
}

std::uint32_t SizeFromEnvironment() {
    const char* text = std::getenv("OPTIGRAD_HEAP");
    if (text == nullptr || *text == '\0') return DefaultHeapSize;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    // Text without digits, with anything after them, or with a value above the limit gives the
    // default. A plain 0 passes and makes an arena with no units.
    if (end == text || *end != '\0' || value > 0xFFFFFFF0ull) return DefaultHeapSize;
    return static_cast<std::uint32_t>(value);
}

HeapStatus ArenaStatus() {
    return {MemAvail(), MaxAvail()};
}

// First fit: the lowest-addressed free block that is large enough.
void* TakeFirstFit(std::uint32_t units) {
    for (auto it = S().freeBlocks.begin(); it != S().freeBlocks.end(); ++it) {
        if (it->second < units) continue;
        std::uint32_t start = it->first;
        std::uint32_t rest = it->second - units;
        S().freeBlocks.erase(it);
        // The tail stays free: taking 2 units from a stretch of 10 at 4 leaves 8 at 6.
        if (rest != 0) S().freeBlocks.emplace(start + units, rest);
        S().blockUnits[start] = units;
        S().freeUnits -= units;
        ++S().blocks;
        return S().memory.get() + std::size_t{start} * HeapUnit;
    }
    return nullptr;
}

// Unit offset of p inside the arena, or -1.
std::int64_t UnitOf(const void* p) {
    if (S().memory == nullptr || p == nullptr) return -1;
    auto addr = reinterpret_cast<std::uintptr_t>(p);
    auto base = reinterpret_cast<std::uintptr_t>(S().memory.get());
    if (addr < base) return -1;
    std::uintptr_t offset = addr - base;
    // A unit boundary in the middle of a block passes too; callers compare blockUnits to tell a
    // real start.
    if (offset % HeapUnit != 0 || offset / HeapUnit >= S().units) return -1;
    return static_cast<std::int64_t>(offset / HeapUnit);
}

// Both ranges include their ends; they meet exactly when one's start lies within the other.
bool Overlaps(std::uintptr_t l, std::uintptr_t e, std::uintptr_t a, std::uintptr_t b) {
    return (l >= a && l <= b) || (a >= l && a <= e);
}

}  // namespace

void HeapInit(std::uint32_t size) {
    NoteUnitStart("Heap");
    if (size == 0) size = SizeFromEnvironment();
    std::uint32_t units = size / HeapUnit;
    S().memory.reset(units == 0 ? nullptr
                                : static_cast<std::byte*>(::operator new[](
                                      std::size_t{units} * HeapUnit, std::align_val_t(16))));
    S().units = units;
    S().freeBlocks.clear();
    if (units != 0) S().freeBlocks.emplace(0, units);
    S().blockUnits.assign(units, 0);
    S().freeUnits = units;
    S().blocks = 0;
    S().started = true;
    SetHeapStatusFunc(&ArenaStatus);
}

std::uint32_t HeapSize() {
    return S().units * HeapUnit;
}

void* GetMem(std::uint32_t size) {
    if (size == 0) return nullptr;
    if (!S().started) HeapInit();  // a unit used before start-up gets the default arena
    std::uint32_t units = UnitsFor(size);
    for (;;) {
        if (void* p = TakeFirstFit(units)) return p;
        // The function gets the size in bytes as requested. Answer 2 repeats the search, so it
        // must have freed enough by then or it is asked again.
        int answer = Heap().HeapError != nullptr ? Heap().HeapError(size) : 0;
        if (answer == 1) return nullptr;
        if (answer != 2) RunError(203);
    }
}

void FreeMem(void* p, std::uint32_t size) {
    if (p == nullptr) return;
    std::int64_t unit = UnitOf(p);
    std::uint32_t units = UnitsFor(size);
    // Freed units and units inside a block hold 0, so a second free or an interior pointer fails
    // here. The sign is tested first because unit then indexes the vector.
    if (unit < 0 || units == 0 || S().blockUnits[unit] != units) RunError(204);
    auto start = static_cast<std::uint32_t>(unit);
    S().blockUnits[start] = 0;
    S().freeUnits += units;
    --S().blocks;
    // Merge with the free neighbours on both sides.
    std::uint32_t length = units;
    // Example: freeing 2 units at 4, with 0 to 3 and 6 to 15 free, first absorbs the later stretch
    // (length 12), then grows the earlier one to 16 in place.
    auto next = S().freeBlocks.lower_bound(start);
    if (next != S().freeBlocks.end() && next->first == start + length) {
        length += next->second;
        next = S().freeBlocks.erase(next);
    }
    if (next != S().freeBlocks.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            prev->second += length;
            return;
        }
    }
    S().freeBlocks.emplace(start, length);
}

std::uint32_t MaxAvail() {
    std::uint32_t largest = 0;
    for (const auto& [start, length] : S().freeBlocks)
        if (length > largest) largest = length;
    return largest * HeapUnit;
}

std::uint32_t MemAvail() {
    return S().freeUnits * HeapUnit;
}

std::uint32_t HeapBlockCount() {
    return S().blocks;
}

std::uintptr_t LinearAddr(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

bool InSystemArea(const void* p, std::uint32_t size) {
    std::uintptr_t l = LinearAddr(p);
    std::uintptr_t e = l + size;
#ifdef __EMSCRIPTEN__
    // WebAssembly code lies outside the addressable memory: only the low area counts.
    return Overlaps(l, e, 0, 1023);
#else
    auto codeStart = reinterpret_cast<std::uintptr_t>(__executable_start);
    // etext lies just past the code and Overlaps counts both ends, hence the minus one.
    auto codeEnd = reinterpret_cast<std::uintptr_t>(etext) - 1;
    return Overlaps(l, e, 0, 1023) || Overlaps(l, e, codeStart, codeEnd);
#endif
}

bool IsHeapBlock(const void* p, std::uint32_t size) {
    std::int64_t unit = UnitOf(p);
    // Size 0 is refused because its 0 units would match the 0 stored where no block starts.
    if (unit < 0 || size == 0 || S().blockUnits[unit] != UnitsFor(size)) return false;
    return !InSystemArea(p, size);
}
