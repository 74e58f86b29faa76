/*
 * Passes the caller's memory settings to the starts of the heap, XMS and the manager.
 */
#include "memory/start_memory.h"

#include "memory/heap.h"
#include "memory/vmm.h"
#include "memory/xms.h"

namespace unitstart {

void Heap(const UnitStart& start) {
    HeapInit(start.memory.heapBytes);
}

void XMS(const UnitStart& start) {
    // Zero counts as a given size; only a negative one selects XMSInit.
    if (start.memory.xmsKilobytes < 0)
        XMSInit();
    else
        XMSInitWith(static_cast<std::uint16_t>(start.memory.xmsKilobytes));
}

void VMM(const UnitStart& start) {
    // This sets both error switches to true, so it must precede the caller's choice.
    ResetVMMSettings();
    VMMState& vmm = ::VMM();
    vmm.MsgOnMemError = vmm.HaltOnMemError = start.memory.reportShortage;
    vmm.MemWaitProc = start.memory.wait;
    // VMMInit takes its reserve from the heap, which must already be started.
    VMMInit();
}

}  // namespace unitstart

void StartMemory(const MemoryStart& start) {
    StartUnits<LayerAlone(Layer::Memory)>({.memory = start});
}
