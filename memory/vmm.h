// The virtual memory manager: blocks of up to 65520 bytes under 32-bit handles,
// kept in the heap arena, in XMS or in swap files and moved between them on its
// own; the heap's out-of-memory function, the reserve block, the shortage report
// and the swap-file I/O protocol with its replaceable error hook.
//
// Environment (read by VMMInit), for whole-program runs of the failure paths:
//   OPTIGRAD_SWAP_FAIL  comma-separated rules "op:count[:code]": the next `count`
//                       swap-file operations of kind op (create, open, extend,
//                       read, write, close) fail with the I/O code (default 101
//                       for write and extend, 100 for read, 5 otherwise).
// The disk-full seam is support/dos.h's OPTIGRAD_DISK_FREE; the arena and the XMS
// store take OPTIGRAD_HEAP and OPTIGRAD_XMS (memory/heap.h, memory/xms.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/dos.h"
#include "support/lists.h"

inline constexpr std::uint32_t MaxVMMBlock = 65520;

// Where a block lives (TMemDesc::Kind).
inline constexpr std::uint8_t mkEmpty = 0, mkHeap = 1, mkDisk = 3, mkXMS = 4;
// Placement modes (MemMode).
inline constexpr std::uint8_t mmNoXMS = 2, mmXMS = 9;

// Codes in VMMError (other non-zero values are I/O codes of swap files).
inline constexpr std::uint16_t vmeNothingToMove = 1000;
inline constexpr std::uint16_t vmeOutOfMemory = 1020;
inline constexpr std::uint16_t vmeInternalNil = 1023;
inline constexpr std::uint16_t vmeNil = 1024;
inline constexpr std::uint16_t vmeBadHandle = 1030;
inline constexpr std::uint16_t vmeBadKind = 1031;
inline constexpr std::uint16_t vmeXMS = 1050;

// An owner's tag from four characters: "Imge", "LArr" (first character lowest).
constexpr std::uint32_t MakeTag(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// One live block. The record itself lives in the heap arena.
struct TMemDesc {
    std::uint8_t Kind = mkEmpty;
    // mkHeap: the address; mkXMS: the XMS handle; mkDisk: index in SwapDirs.
    std::uintptr_t Data = 0;
    std::uint16_t Size = 0;
    std::uint32_t Handle = 0;
    std::uint32_t NextBlock = 0;  // next block of a chain, 0 at its end
    // Hash of the content the swap file holds (SwapDir), 0 when there is none. A 64-bit
    // hash of every byte rather than a word sum, so that no change (swapped words,
    // the last byte of an odd size) is mistaken for "unchanged".
    std::uint64_t Checksum = 0;
    std::uint32_t SwapDir = 0;  // index in SwapDirs of a file holding the content; 0 none
    std::uint8_t Flags = 0;     // bit 0: unlocked (may be moved out)
    std::uint32_t Tag = 0;      // the owner's; never interpreted
};

// ---- State -------------------------------------------------------------------------
// The live blocks in order of allocation; searched from the newest.
const std::vector<TMemDesc*>& HandleList();

// ---- Settings (written to section "VMM" of the configuration file) -------------------
inline constexpr std::uint16_t DefaultMinReserve = 4096;
inline constexpr std::uint32_t DefaultReservedMemory = 65520;
void ResetVMMSettings();  // the settings' defaults (MinReserve … MemMode below)

// ---- Hooks ---------------------------------------------------------------------------
// After every swap-file operation: -1 no error, 1 ignore it, 2 retry, 0 give up
// (run-time error VMMError). The function reads (and clears) the pending I/O result.
using TMemIOErrorFunc = int (*)();
// The manager's own: VMMError := the pending I/O result; 0 gives -1, otherwise the
// error is logged and the result is 1.
int VMMIOErrorFunc();
// Called with true before and false after a swap-file transfer (the mouse layer
// shows the hourglass); nullptr = nothing.
using TMemBusyProc = void (*)(bool busy);
// How OutOfMemory waits for Enter, set by whoever starts the manager; nullptr (the
// default) = no wait.
using TMemWaitProc = void (*)();

// What the rest of the system reads and sets of the manager: its state, its settings
// (written to section "VMM" of the configuration file) and its hooks.
struct VMMState {
    std::uint32_t LastHandle = 0;  // raised by every allocation attempt, also a failed one
    std::uint16_t VMMError = 0;    // result of the last operation (0 = success)
    // Swap directories (strings); new swap files go to entry SwapDirIndex (from 1).
    TListHead* SwapDirs = nullptr;
    std::uint32_t SwapDirIndex = 0;
    void* ReserveBlock = nullptr;  // nil when it could not be allocated at start
    bool ReserveInUse = false;     // a block occupies the reserve

    std::uint16_t MinReserve = DefaultMinReserve;          // heap bytes that must stay free
    std::uint32_t ReservedMemory = DefaultReservedMemory;  // reserve block size (low 16 bits used)
    bool HaltOnMemError = true;                            // halt after the shortage message
    bool MsgOnMemError = true;                             // show the shortage message at all
    std::uint8_t MemMode = mmXMS;                          // mmXMS (9) or mmNoXMS (2)

    TMemIOErrorFunc MemIOErrorFunc = &VMMIOErrorFunc;
    TMemBusyProc MemBusyProc = nullptr;
    TMemWaitProc MemWaitProc = nullptr;
};
VMMState& VMM();

// The wait of a program with a person at the terminal: reads a line from standard
// input when it is a terminal.
void WaitForEnterOnTerminal();

// ---- Start and end -----------------------------------------------------------------
// Starts fresh (the heap arena and the XMS store must be started first): installs
// MemIOErrorFunc and the heap's out-of-memory function, takes the reserve block,
// SwapDirs := {GetTempDir()}, puts VMMDone first on the exit chain. Earlier state
// is dropped without being released. Settings are left as they are.
void VMMInit();
// The exit step: every chain released (heap blocks, XMS blocks and swap files),
// the lists disposed and the reserve given back. After a memory-manager failure
// (exit code 1000..1099, or VMMError holding a store failure: 1020, 1050 or an I/O
// code) everything is left in place for inspection.
void VMMDone();

// ---- Blocks --------------------------------------------------------------------------
// A new block of Size bytes, placed by MemMode; h = 0 on failure. Content undefined.
void AllocVMM(std::uint32_t& h, std::uint16_t size, std::uint32_t tag);
// Size bytes as a chain of blocks of at most 65520; h = its first block, 0 on
// failure (then nothing of the chain stays allocated).
void AllocChainVMM(std::uint32_t& h, std::uint32_t size, std::uint32_t tag);
// Appends block `added` at the end of the chain starting at head.
void LinkVMM(std::uint32_t head, std::uint32_t added);
void FreeVMM(std::uint32_t& h);       // h := 0
void FreeChainVMM(std::uint32_t& h);  // every block of the chain; h := 0
void LoadVMM(std::uint32_t h);        // into the heap
void UnloadVMM(std::uint32_t h);      // an unlocked heap block out to XMS or disk
void UnloadAllVMM();                  // every unlocked heap block out, oldest first
// LoadVMM, then p := the block's address, nil on failure. The address stays valid
// while the block is locked, or until the next heap allocation.
void GetPtrVMM(void*& p, std::uint32_t h);
// 0 on success; 1023 for an invalid handle or a heap block inside the reserve.
std::uint16_t LockVMM(std::uint32_t h);
void UnlockVMM(std::uint32_t h);
bool IsUnlockedVMM(std::uint32_t h);  // false for an invalid handle
// The descriptor, nil when not found (then h := 0 and VMMError := 1030).
TMemDesc* FindVMM(std::uint32_t& h);

// ---- Heap with the reserve -------------------------------------------------------------
// A heap block, or the reserve block when the heap is short of MinReserve + Size.
void GetMemVMM(void*& p, std::uint16_t size);
// Gives back what GetMemVMM gave; p := nil. A pointer that is not a heap block is
// reported ("Invalid Ptr in FreeMemVMM!") and not freed.
void FreeMemVMM(void*& p, std::uint16_t size);
std::uint32_t MaxAvailVMM();  // largest heap block, counting a free reserve
// The heap's out-of-memory function: everything unlocked goes out; 2 (try again)
// when that made room, else the shortage report and 1 (nil).
int HeapErrorVMM(std::uint32_t size);
// The shortage report: VMMError := 1020; with MsgOnMemError the console lines, the
// log entry, the wait for Enter and, with HaltOnMemError, Halt(0).
void OutOfMemory(std::uint32_t need);

// ---- Swap files ------------------------------------------------------------------------
// Full path of the swap file of handle h in SwapDirs[dirIndex] ("12.mem").
std::string SwapFileName(std::uint32_t h, std::uint32_t dirIndex);
// Makes an open file occupy size bytes at once; the result (0, 101 disk full, 103
// not open, or the DOS code) is also left as the pending I/O result.
int ExtendFile(DosFile& f, std::uint32_t size);

// Fault seam: called before each swap-file operation; a non-zero result is the I/O
// code the operation fails with instead of running.
enum class SwapOp { Create, Open, Extend, Read, Write, Close };
using TSwapFaultFunc = int (*)(SwapOp op, std::uint32_t handle);
void SetSwapFaultFunc(TSwapFaultFunc func);  // nullptr: operations run normally
// Parses OPTIGRAD_SWAP_FAIL-style rules and installs them; false when malformed.
bool SetSwapFaultRules(std::string_view rules);

// The hash by which a block's swap file is known to hold its content, with the
// processor's wide registers when `wide` and it has them, else lane by lane
// (the same value either way). For tests.
std::uint64_t BlockContentHash(const void* p, std::size_t size, bool wide);
