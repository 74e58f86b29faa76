// The extended-memory driver: blocks of whole kilobytes under 16-bit handles,
// moves of even length between them and conventional memory, the free-space
// query, the driver's last error code and the texts of its error codes. The
// driver is an in-process store; its capacity comes from the environment.
//
// Environment (read by XMSInit):
//   OPTIGRAD_XMS            capacity in kilobytes (at most 65535); 0 = no driver.
//                           Default DefaultXMSKilobytes.
//   OPTIGRAD_XMS_MOVE_FAIL  n > 0: the n-th move from start fails (parity error),
//                           for whole-program runs of the failed-copy path.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint16_t DefaultXMSKilobytes = 8192;

// Driver error codes (the byte the driver leaves in BL).
enum XMSErrorCode : std::uint8_t {
    xeNotImplemented = 0x80,
    xeOutOfMemory = 0xA0,
    xeOutOfHandles = 0xA1,
    xeInvalidHandle = 0xA2,
    xeInvalidSrcHandle = 0xA3,
    xeInvalidSrcOffset = 0xA4,
    xeInvalidDstHandle = 0xA5,
    xeInvalidDstOffset = 0xA6,
    xeInvalidLength = 0xA7,
    xeParity = 0xA9,
};

// What the rest of the system reads of the driver.
struct XMSState {
    bool XMSPresent = false;    // a driver answered at start
    std::uint8_t XMSError = 0;  // stored after every allocation, free, move and query
};
XMSState& XMS();

// Starts fresh from the environment (see above): every block is gone,
// XMSError := 0. Installs XMSErrorText as the error unit's suffix of code 1050.
void XMSInit();
// The same with an explicit capacity in kilobytes; 0 = no driver.
void XMSInitWith(std::uint16_t capacityKB);

// Largest free block and total free, in kilobytes. Without a driver the
// arguments are left unchanged.
void XMSQueryFree(std::uint16_t& largest, std::uint16_t& total);
// Largest free block in bytes; 0 without a driver.
std::uint32_t XMSFreeBytes();
// A block of kb kilobytes; Handle := its handle (1..65535), 0 on failure.
bool XMSAlloc(std::uint16_t kb, std::uint16_t& handle);
bool XMSFree(std::uint16_t handle);
// Moves Length bytes (an odd length moves one byte more). A handle of 0 means
// conventional memory and its offset is then the buffer's address.
bool XMSMoveBlock(std::uint32_t length, std::uint16_t srcHandle, std::uintptr_t srcOffset,
                  std::uint16_t dstHandle, std::uintptr_t dstOffset);
// Conventional memory at P to/from an extended block. P must have a spare byte
// after an odd Size (heap blocks have it).
bool CopyToXMS(std::uint16_t size, const void* p, std::uint16_t handle, std::uint32_t offset);
bool CopyFromXMS(std::uint16_t size, void* p, std::uint16_t handle, std::uint32_t offset);

// Text of XMSError, or "Unknown XMS error".
std::string XMSErrorText();

// Seams for tests.
std::uint32_t XMSBlockCount();  // blocks allocated and not freed
// n > 0: the n-th move from now fails with xeParity; 0 switches this off.
void XMSFailMoveAfter(std::uint32_t n);
