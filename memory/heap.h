// The conventional heap: a bounded arena that the virtual memory manager and every
// size threshold of "the heap" work with. First-fit allocation in 8-byte units,
// the largest free block, the total free, an out-of-memory function, and the
// pointer checks that tell the arena's blocks from anything else.
#pragma once

#include <cstddef>
#include <cstdint>

// Default arena size, 512 KB. A full 640x350 screen saved as an image takes
// 112 004 bytes (two blocks). With the memory manager's reserve block (65 520)
// and its placement rule (a new block stays in the heap only while a further
// ReservedMemory bytes remain free), three full-screen backgrounds stay in the
// heap and a fourth goes to XMS or disk: large enough for the usual stack of
// open windows, small enough that blocks really move out (the memory manager's
// tests measure exactly this). It is near the free heap a 640 KB machine left.
// The environment variable OPTIGRAD_HEAP (bytes) overrides it.
inline constexpr std::uint32_t DefaultHeapSize = 512 * 1024;
// The allocation unit: every block occupies a multiple of 8 bytes, so a block of
// odd size always has a spare byte after its end.
inline constexpr std::uint32_t HeapUnit = 8;

// What the out-of-memory function tells the arena (Size = the failed request):
// 0 stop the program with run-time error 203, 1 return nil, 2 try again.
using HeapErrorFunc = int (*)(std::uint32_t size);
struct HeapState {
    HeapErrorFunc HeapError = nullptr;  // nullptr behaves as a function returning 0
};
HeapState& Heap();

// Starts a fresh arena of `size` bytes (rounded down to whole units); 0 takes
// OPTIGRAD_HEAP from the environment, else DefaultHeapSize. Every earlier block
// is gone. HeapError is left as it is. Installs the arena's figures as the
// system's heap status (support/dos.h).
void HeapInit(std::uint32_t size = 0);
std::uint32_t HeapSize();  // bytes in the arena

// A block of `size` bytes (nil for 0); the first call before HeapInit starts the
// default arena. When no free block is large enough the
// out-of-memory function decides (see HeapErrorFunc).
void* GetMem(std::uint32_t size);
// Gives back a block from GetMem with the size it was requested with; anything
// else stops the program with run-time error 204 (invalid pointer operation).
// Nil is ignored.
void FreeMem(void* p, std::uint32_t size);

std::uint32_t MaxAvail();        // largest free block in bytes
std::uint32_t MemAvail();        // total free bytes
std::uint32_t HeapBlockCount();  // blocks handed out and not given back

// Pointer checks. LinearAddr is the address as a number. InSystemArea is true
// when [P, P + Size] overlaps the program's code or the lowest 1024 addresses
// (where the interrupt table lay; there is no overlay buffer). IsHeapBlock is
// true exactly for a block the arena handed out with this size (rounded to units)
// and has not taken back, and never for a system area.
std::uintptr_t LinearAddr(const void* p);
bool InSystemArea(const void* p, std::uint32_t size);
bool IsHeapBlock(const void* p, std::uint32_t size);
