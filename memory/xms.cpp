/*
 * Emulates an extended-memory driver inside ordinary host memory, so that callers can park blocks
 * under 16-bit handles and copy them back. XMSInit or XMSInitWith must run first, since the store
 * starts out absent and its operations then do nothing but report failure or zero. Allocation and
 * freeing keep a kilobyte budget in the shared store, and every copy goes through XMSMoveBlock,
 * which checks both ends before touching memory. Results come back as a bool, with the driver code
 * left in XMSError.
 */
#include "memory/xms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "support/error.h"
#include "support/exitchain.h"

bool XMSPresent = false;
// Zero after a successful operation. Calls made while XMSPresent is false leave it as it was, so a
// false result can come with an old code.
std::uint8_t XMSError = 0;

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
    std::map<std::uint16_t, std::vector<unsigned char>> blocks;
    // Memory of freed blocks kept for the next allocations: the manager allocates
    // and frees an XMS block at every move, and fresh host memory costs page faults.
    std::vector<std::vector<unsigned char>> spare;
    std::uint32_t capacityKB = 0;
    std::uint32_t usedKB = 0;
    std::uint16_t nextHandle = 1;
    std::uint32_t failMoveAfter = 0;
};

Store store;
constexpr std::size_t kSpareBlocks = 8;

std::uint32_t EnvNumber(const char* name, std::uint32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // The whole text must be a decimal number: "12K" gives the fallback, while "0" counts as a
    // real value.
    if (end == text || *end != '\0') return fallback;
    return static_cast<std::uint32_t>(value);
}

XmsErrorInfo ErrorInfo() {
    return {XMSError, XMSErrorText()};
}

// The bytes a move may touch at (handle, offset): the block's memory, or the
// conventional buffer at the address. Sets the driver's code on failure.
unsigned char* MoveEnd(std::uint16_t handle, std::uintptr_t offset, std::uint32_t length,
                       std::uint8_t badHandle, std::uint8_t badOffset) {
    // Handle 0 means conventional memory, where the offset is the address itself and no range can
    // be checked.
    if (handle == 0) return reinterpret_cast<unsigned char*>(offset);
    auto it = store.blocks.find(handle);
    if (it == store.blocks.end()) {
        XMSError = badHandle;
        return nullptr;
    }
    std::size_t size = it->second.size();
    // Tested before the length so that size - offset below cannot wrap. In a 1024-byte block,
    // offset 1000 accepts length 24, but 26 gives xeInvalidLength.
    if (offset > size) {
        XMSError = badOffset;
        return nullptr;
    }
    if (length > size - offset) {
        XMSError = xeInvalidLength;
        return nullptr;
    }
    return it->second.data() + offset;
}

}  // namespace

void XMSInitWith(std::uint16_t capacityKB) {
    NoteUnitStart("XMS");
    // Drops all blocks and spares and restarts handles at 1, so handles from before this call must
    // not be used again.
    store = Store{};
    store.capacityKB = capacityKB;
    XMSPresent = capacityKB != 0;
    XMSError = 0;
    SetXMSErrorTextFunc(&ErrorInfo);
}

void XMSInit() {
    std::uint32_t kb = EnvNumber("OPTIGRAD_XMS", DefaultXMSKilobytes);
    // Clamped because the cast alone would wrap: 65536 would become 0 and switch the store off.
    XMSInitWith(static_cast<std::uint16_t>(kb > 0xFFFF ? 0xFFFF : kb));
    // Has to follow XMSInitWith, which replaces the store and with it this counter.
    store.failMoveAfter = EnvNumber("OPTIGRAD_XMS_MOVE_FAIL", 0);
}

// Without a store both outputs stay untouched, so callers set them beforehand, as XMSFreeBytes
// does.
void XMSQueryFree(std::uint16_t& largest, std::uint16_t& total) {
    if (!XMSPresent) return;
    // The store does not fragment: the largest block is all that is free.
    auto freeKB = static_cast<std::uint16_t>(store.capacityKB - store.usedKB);
    largest = freeKB;
    total = freeKB;
    XMSError = 0;
}

std::uint32_t XMSFreeBytes() {
    if (!XMSPresent) return 0;
    std::uint16_t largest = 0, total = 0;
    XMSQueryFree(largest, total);
    return std::uint32_t{largest} * 1024;
}

bool XMSAlloc(std::uint16_t kb, std::uint16_t& handle) {
    if (!XMSPresent) return false;
    handle = 0;
    if (kb > store.capacityKB - store.usedKB) {
        XMSError = xeOutOfMemory;
        return false;
    }
    // Blocks of 0 KB use up handles but no capacity, hence a separate limit. It also guarantees
    // that the search below finds one of the 65535 non-zero handles and ends.
    if (store.blocks.size() >= 0xFFFF) {
        XMSError = xeOutOfHandles;
        return false;
    }
    while (store.nextHandle == 0 || store.blocks.count(store.nextHandle) != 0) ++store.nextHandle;
    handle = store.nextHandle++;
    std::vector<unsigned char>& memory = store.blocks[handle];
    std::size_t bytes = std::size_t{kb} * 1024;
    // Takes the first spare with enough capacity, not the best fit. Spares do not count in usedKB.
    auto reuse =
        std::find_if(store.spare.begin(), store.spare.end(),
                     [&](const std::vector<unsigned char>& v) { return v.capacity() >= bytes; });
    if (reuse != store.spare.end()) {
        memory = std::move(*reuse);
        store.spare.erase(reuse);
    }
    // A reused block keeps what it held, as the driver's memory would: every caller
    // writes a block before it reads it, and zeroing it would cost another copy.
    memory.resize(bytes);
    store.usedKB += kb;
    XMSError = 0;
    return true;
}

bool XMSFree(std::uint16_t handle) {
    if (!XMSPresent) return false;
    auto it = store.blocks.find(handle);
    if (it == store.blocks.end()) {
        XMSError = xeInvalidHandle;
        return false;
    }
    // The size must be read before the vector is moved away. It is an exact multiple of 1024, so
    // this takes off just what XMSAlloc added.
    store.usedKB -= static_cast<std::uint32_t>(it->second.size() / 1024);
    if (store.spare.size() < kSpareBlocks) store.spare.push_back(std::move(it->second));
    store.blocks.erase(it);
    XMSError = 0;
    return true;
}

bool XMSMoveBlock(std::uint32_t length, std::uint16_t srcHandle, std::uintptr_t srcOffset,
                  std::uint16_t dstHandle, std::uintptr_t dstOffset) {
    if (!XMSPresent) return false;
    // A length of 5 becomes 6, so both ends need room for the rounded length.
    if (length % 2 != 0) ++length;  // the driver moves words
    // Counts down before the range checks, so rejected moves count too. With 3, two moves pass
    // here, the third fails with xeParity, and the counter then rests at 0, which disables it.
    if (store.failMoveAfter != 0 && --store.failMoveAfter == 0) {
        XMSError = xeParity;
        return false;
    }
    // The source is resolved first, so its code is the one reported when both ends are bad.
    unsigned char* src =
        MoveEnd(srcHandle, srcOffset, length, xeInvalidSrcHandle, xeInvalidSrcOffset);
    if (src == nullptr) return false;
    unsigned char* dst =
        MoveEnd(dstHandle, dstOffset, length, xeInvalidDstHandle, xeInvalidDstOffset);
    if (dst == nullptr) return false;
    // Both ends may lie in the same block and overlap, which memmove allows and memcpy does not.
    if (length != 0) std::memmove(dst, src, length);
    XMSError = 0;
    return true;
}

bool CopyToXMS(std::uint16_t size, const void* p, std::uint16_t handle, std::uint32_t offset) {
    return XMSMoveBlock(size, 0, reinterpret_cast<std::uintptr_t>(p), handle, offset);
}

bool CopyFromXMS(std::uint16_t size, void* p, std::uint16_t handle, std::uint32_t offset) {
    return XMSMoveBlock(size, handle, offset, 0, reinterpret_cast<std::uintptr_t>(p));
}

// Codes outside the table, including 0 for success, give the "Unknown" text.
std::string XMSErrorText() {
    const char* text = "Unknown XMS error";
    for (const ErrorEntry& e : kErrorTable)
        if (e.code == XMSError) text = e.text;
    return text;
}

// Counts live blocks only; spares kept for reuse are left out.
std::uint32_t XMSBlockCount() {
    return static_cast<std::uint32_t>(store.blocks.size());
}

// Here 1 makes the very next move fail, and 0 cancels a pending failure.
void XMSFailMoveAfter(std::uint32_t n) {
    store.failMoveAfter = n;
}
