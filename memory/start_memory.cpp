/*
 * Builds the arena first, since VMMInit takes its reserve from it, and applies the settings before
 * VMMInit reads them.
 */
#include "memory/start_memory.h"

#include "memory/heap.h"
#include "memory/xms.h"

void StartMemory(const MemoryStart& start) {
    HeapInit(start.heapBytes);
    if (start.xmsKilobytes < 0)
        XMSInit();
    else
        XMSInitWith(static_cast<std::uint16_t>(start.xmsKilobytes));
    ResetVMMSettings();
    MsgOnMemError = HaltOnMemError = start.reportShortage;
    MemWaitProc = start.wait;
    VMMInit();
}
