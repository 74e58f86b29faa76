// The memory layer's start: the heap arena, the XMS store and the memory manager,
// each fresh, in that order. The support layer must be started first.
#pragma once

#include <cstdint>

#include "memory/vmm.h"

struct MemoryStart {
    std::uint32_t heapBytes = 0;  // 0: OPTIGRAD_HEAP or the default size
    int xmsKilobytes = -1;        // below 0: OPTIGRAD_XMS (and its fault switch) or the default
    bool reportShortage = true;   // MsgOnMemError and HaltOnMemError
    TMemWaitProc wait = nullptr;  // how the shortage report waits for Enter
};

// The manager's settings are reset to their defaults before it starts.
void StartMemory(const MemoryStart& start = {});
