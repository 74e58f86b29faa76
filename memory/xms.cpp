/*
 * Plays the extended-memory driver in ordinary host memory: a map holds the blocks by handle, and
 * a kilobyte count limits what may be allocated. One static record holds the store and the public
 * state, and initialisation must come first, because until then no driver counts as present and
 * allocations, frees and moves return false. Both copy functions go through the one move routine,
 * which resolves each end to a plain pointer before it copies. Failures leave a driver code in
 * XMSError, which the error text is looked up from.
 */
#include "memory/xms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "support/error.h"
#include "support/exitchain.h"

namespace {

struct ErrorEntry {
    std::uint8_t code;
    const char* text;
};

constexpr ErrorEntry kErrorTable[27] = {
    {0x80, "Function not implemented"},
    {0x81, "VDISK device detected"},
    {0x82, "A20 Error occured"},
    {0x8E, "General driver error"},
    {0x8F, "Fatal driver error"},
    {0x90, "HMA does not exist"},
    {0x91, "HMA is already in use"},
    {0x92, "Size is < /HMAMIN= parameter"},
    {0x93, "HMA not allocated"},
    {0x94, "A20 line still enabled"},
    {0xA0, "No more free extended memory"},
    {0xA1, "No more XMS handles"},
    {0xA2, "Invalid handle"},
    {0xA3, "Invalid source handle"},
    {0xA4, "Invalid source offset"},
    {0xA5, "Invalid destination handle"},
    {0xA6, "Invalid destination offset"},
    {0xA7, "Invalid length"},
    {0xA8, "Move resulted in overlap"},
    {0xA9, "Parity error"},
    {0xAA, "Block not locked"},
    {0xAB, "Block locked"},
    {0xAC, "Block lock count overflow"},
    {0xAD, "Lock failure"},
    {0xB0, "Smaller UMB available"},
    {0xB1, "No UMBs available"},
    {0xB2, "Invalid UMB segment number"},
};

// The store: blocks by handle, the capacity and what is in use, in kilobytes.
struct Store {
    // The size of each vector is its block's exact length in bytes; the bounds checks and the
    // accounting on release rely on it.
    std::map<std::uint16_t, std::vector<unsigned char>> blocks;
    // Memory of freed blocks kept for the next allocations: the manager allocates
    // and frees an XMS block at every move, and fresh host memory costs page faults.
    std::vector<std::vector<unsigned char>> spare;
    // usedKB never exceeds capacityKB, so their difference can be taken unsigned. Spare memory is
    // not counted in usedKB.
    std::uint32_t capacityKB = 0;
    std::uint32_t usedKB = 0;
    std::uint16_t nextHandle = 1;
    // Moves left until the one that is made to fail; 0 means none will.
    std::uint32_t failMoveAfter = 0;
};

// The unit's state: what the rest of the system reads, and the store.
struct XMSRecord {
    XMSState pub;
    Store store;
};

XMSRecord& S() {
    static XMSRecord record;
    return record;
}
constexpr std::size_t kSpareBlocks = 8;

// Takes the value only when the whole text is a decimal number: "8k" stops the parse at the k and
// gives the fallback. An explicit "0" is kept, which is how a capacity of 0 differs from an unset
// variable.
std::uint32_t EnvNumber(const char* name, std::uint32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0') return fallback;
    return static_cast<std::uint32_t>(value);
}

XmsErrorInfo ErrorInfo() {
    return {XMS().XMSError, XMSErrorText()};
}

// The bytes a move may touch at (handle, offset): the block's memory, or the
// conventional buffer at the address. Sets the driver's code on failure.
unsigned char* MoveEnd(std::uint16_t handle, std::uintptr_t offset, std::uint32_t length,
                       std::uint8_t badHandle, std::uint8_t badOffset) {
    // Conventional memory has no known size here, so no range is checked; the caller answers for
    // it.
    if (handle == 0) return reinterpret_cast<unsigned char*>(offset);
    auto it = S().store.blocks.find(handle);
    if (it == S().store.blocks.end()) {
        XMS().XMSError = badHandle;
        return nullptr;
    }
    std::size_t size = it->second.size();
    // Must come before the length check, where size - offset would otherwise wrap. In a block of
    // 1024 bytes, offset 1000 leaves 24: a length of 24 passes, 26 gives xeInvalidLength.
    if (offset > size) {
        XMS().XMSError = badOffset;
        return nullptr;
    }
    if (length > size - offset) {
        XMS().XMSError = xeInvalidLength;
        return nullptr;
    }
    return it->second.data() + offset;
}

}  // namespace

XMSState& XMS() {
    return S().pub;
}

void XMSInitWith(std::uint16_t capacityKB) {
    NoteUnitStart("XMS");
    // Drops blocks, spares, error code and move countdown together. Numbering restarts at 1, so a
    // handle kept from before may later name a different block.
    S() = XMSRecord{};
    S().store.capacityKB = capacityKB;
    XMS().XMSPresent = capacityKB != 0;
    SetXMSErrorTextFunc(&ErrorInfo);
}

void XMSInit() {
    std::uint32_t kb = EnvNumber("OPTIGRAD_XMS", DefaultXMSKilobytes);
    // Clamped before the cast: 70000 becomes 65535, where the cast alone would give 4464.
    XMSInitWith(static_cast<std::uint16_t>(kb > 0xFFFF ? 0xFFFF : kb));
    // Set after XMSInitWith, which resets the whole record and would clear it.
    S().store.failMoveAfter = EnvNumber("OPTIGRAD_XMS_MOVE_FAIL", 0);
}

void XMSQueryFree(std::uint16_t& largest, std::uint16_t& total) {
    if (!XMS().XMSPresent) return;
    // The store does not fragment: the largest block is all that is free.
    auto freeKB = static_cast<std::uint16_t>(S().store.capacityKB - S().store.usedKB);
    largest = freeKB;
    total = freeKB;
    XMS().XMSError = 0;
}

// Goes through XMSQueryFree and so clears XMSError; read an earlier failure's code first.
std::uint32_t XMSFreeBytes() {
    if (!XMS().XMSPresent) return 0;
    std::uint16_t largest = 0, total = 0;
    XMSQueryFree(largest, total);
    return std::uint32_t{largest} * 1024;
}

bool XMSAlloc(std::uint16_t kb, std::uint16_t& handle) {
    if (!XMS().XMSPresent) return false;
    handle = 0;
    if (kb > S().store.capacityKB - S().store.usedKB) {
        XMS().XMSError = xeOutOfMemory;
        return false;
    }
    // With all 65535 non-zero handles taken, the search below would never end.
    if (S().store.blocks.size() >= 0xFFFF) {
        XMS().XMSError = xeOutOfHandles;
        return false;
    }
    // The counter wraps from 65535 to 0, which means conventional memory and is skipped, as are
    // handles still in use.
    while (S().store.nextHandle == 0 || S().store.blocks.count(S().store.nextHandle) != 0)
        ++S().store.nextHandle;
    handle = S().store.nextHandle++;
    std::vector<unsigned char>& memory = S().store.blocks[handle];
    std::size_t bytes = std::size_t{kb} * 1024;
    // First fit by capacity, not size: a spare of 64 KB may serve a request for 4 KB, and only the
    // 4 KB are charged to usedKB.
    auto reuse =
        std::find_if(S().store.spare.begin(), S().store.spare.end(),
                     [&](const std::vector<unsigned char>& v) { return v.capacity() >= bytes; });
    if (reuse != S().store.spare.end()) {
        memory = std::move(*reuse);
        S().store.spare.erase(reuse);
    }
    // A reused block keeps what it held, as the driver's memory would: every caller
    // writes a block before it reads it, and zeroing it would cost another copy.
    memory.resize(bytes);
    S().store.usedKB += kb;
    XMS().XMSError = 0;
    return true;
}

bool XMSFree(std::uint16_t handle) {
    if (!XMS().XMSPresent) return false;
    auto it = S().store.blocks.find(handle);
    if (it == S().store.blocks.end()) {
        XMS().XMSError = xeInvalidHandle;
        return false;
    }
    // Read the size before the vector is moved to the spares, which leaves it empty.
    S().store.usedKB -= static_cast<std::uint32_t>(it->second.size() / 1024);
    if (S().store.spare.size() < kSpareBlocks) S().store.spare.push_back(std::move(it->second));
    S().store.blocks.erase(it);
    XMS().XMSError = 0;
    return true;
}

bool XMSMoveBlock(std::uint32_t length, std::uint16_t srcHandle, std::uintptr_t srcOffset,
                  std::uint16_t dstHandle, std::uintptr_t dstOffset) {
    if (!XMS().XMSPresent) return false;
    // Rounded before the bounds checks, so the extra byte is checked too: 5 bytes need room for 6
    // in a block.
    if (length % 2 != 0) ++length;  // the driver moves words
    // With 3 set, two moves count down to 1 and the third reaches 0 and fails before anything is
    // copied. The counter then stays 0, so later moves run normally.
    if (S().store.failMoveAfter != 0 && --S().store.failMoveAfter == 0) {
        XMS().XMSError = xeParity;
        return false;
    }
    unsigned char* src =
        MoveEnd(srcHandle, srcOffset, length, xeInvalidSrcHandle, xeInvalidSrcOffset);
    if (src == nullptr) return false;
    unsigned char* dst =
        MoveEnd(dstHandle, dstOffset, length, xeInvalidDstHandle, xeInvalidDstOffset);
    if (dst == nullptr) return false;
    // memmove, since both ends may lie in the same block and overlap.
    if (length != 0) std::memmove(dst, src, length);
    XMS().XMSError = 0;
    return true;
}

bool CopyToXMS(std::uint16_t size, const void* p, std::uint16_t handle, std::uint32_t offset) {
    return XMSMoveBlock(size, 0, reinterpret_cast<std::uintptr_t>(p), handle, offset);
}

bool CopyFromXMS(std::uint16_t size, void* p, std::uint16_t handle, std::uint32_t offset) {
    return XMSMoveBlock(size, handle, offset, 0, reinterpret_cast<std::uintptr_t>(p));
}

std::string XMSErrorText() {
    const char* text = "Unknown XMS error";
    for (const ErrorEntry& e : kErrorTable)
        if (e.code == XMS().XMSError) text = e.text;
    return text;
}

std::uint32_t XMSBlockCount() {
    return static_cast<std::uint32_t>(S().store.blocks.size());
}

void XMSFailMoveAfter(std::uint32_t n) {
    S().store.failMoveAfter = n;
}
