/*
 * Runs the extended-memory calls against a pool measured in kilobytes: blocks are allocated and
 * freed by handle, and bytes are copied in, out and between blocks. The fixture starts a pool of
 * 64 KB before each test; a test that needs another size, or no driver, initialises again itself.
 * The driver state is shared behind XMS(), and its XMSError is overwritten by later calls, so a
 * test reads it straight after the call it checks.
 */
#include "memory/xms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/cp866.h"
#include "support/error.h"

namespace {

class XmsTest : public ::testing::Test {
  protected:
    void SetUp() override { XMSInitWith(64); }
};

TEST_F(XmsTest, WithoutADriverEverythingFailsAndTheErrorStays) {
    XMSInitWith(0);
    EXPECT_FALSE(XMS().XMSPresent);
    // A code planted beforehand shows that none of the five calls below writes the error when
    // there is no driver; the odd output values do the same for XMSQueryFree.
    XMS().XMSError = 0x55;
    std::uint16_t handle = 7, largest = 11, total = 12;
    EXPECT_EQ(XMSFreeBytes(), 0u);
    EXPECT_FALSE(XMSAlloc(1, handle));
    EXPECT_FALSE(XMSFree(1));
    char buf[4] = {};
    EXPECT_FALSE(CopyToXMS(4, buf, 1, 0));
    XMSQueryFree(largest, total);
    EXPECT_EQ(largest, 11);
    EXPECT_EQ(total, 12);
    EXPECT_EQ(XMS().XMSError, 0x55);
}

TEST_F(XmsTest, ErrorTextComesFromTheTable) {
    struct Case {
        std::uint8_t code;
        const char* text;
    } const cases[] = {
        {0xA0, "No more free extended memory"},
        {0x80, "Function not implemented"},
        {0x92, "Size is < /HMAMIN= parameter"},
        {0xA7, "Invalid length"},
        {0xB2, "Invalid UMB segment number"},
        {0x00, "Unknown XMS error"},
        {0x83, "Unknown XMS error"},
        {0xFF, "Unknown XMS error"},
    };
    for (const Case& c : cases) {
        // The text depends only on the stored code. Codes without an entry, 0x83 between known
        // ones and 0 included, share one fallback.
        XMS().XMSError = c.code;
        EXPECT_EQ(XMSErrorText(), c.text) << std::hex << int{c.code};
    }
}

TEST_F(XmsTest, AllocationIsInKilobytesOfTheCapacity) {
    std::uint16_t a = 0, b = 0, c = 0, largest = 0, total = 0;
    ASSERT_TRUE(XMSAlloc(10, a));
    ASSERT_TRUE(XMSAlloc(50, b));
    XMSQueryFree(largest, total);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(XMSFreeBytes(), 4u * 1024);
    // 64 - 10 - 50 leaves 4 KB, so a request for 5 fails and the handle stays 0.
    EXPECT_FALSE(XMSAlloc(5, c));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(XMS().XMSError, xeOutOfMemory);
    EXPECT_TRUE(XMSFree(a));
    EXPECT_EQ(XMS().XMSError, 0) << "stored after a successful call too";
    // Freeing the first block gives 4 + 10 = 14 KB, and one block may take it all, though the
    // second block is still held.
    EXPECT_TRUE(XMSAlloc(14, c));
    EXPECT_NE(c, 0);
    EXPECT_NE(c, b);
    EXPECT_EQ(XMSFreeBytes(), 0u);
}

TEST_F(XmsTest, AnOddCopyMovesOneByteMore) {
    std::uint16_t h = 0;
    ASSERT_TRUE(XMSAlloc(1, h));
    const char source[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    // A length of 5 is rounded up to 6, so F goes along; G and H stay behind and the block still
    // reads as zeros there.
    ASSERT_TRUE(CopyToXMS(5, source, h, 0));
    char back[8] = {};
    ASSERT_TRUE(CopyFromXMS(8, back, h, 0));
    EXPECT_EQ(std::string(back, 8), std::string("ABCDEF\0\0", 8));
}

TEST_F(XmsTest, MovesOutsideABlockFailWithTheDriverCodes) {
    std::uint16_t h = 0;
    ASSERT_TRUE(XMSAlloc(1, h));
    char buf[2048] = {};
    EXPECT_FALSE(CopyToXMS(2, buf, 999, 0));
    EXPECT_EQ(XMS().XMSError, xeInvalidDstHandle);
    EXPECT_FALSE(CopyFromXMS(2, buf, 999, 0));
    EXPECT_EQ(XMS().XMSError, xeInvalidSrcHandle);
    // Offset 2 plus 1024 bytes ends 2 bytes past the block, which is a length error; a start at
    // 1026 is already outside and gives the offset error instead.
    EXPECT_FALSE(CopyToXMS(1024, buf, h, 2));
    EXPECT_EQ(XMS().XMSError, xeInvalidLength);
    EXPECT_FALSE(CopyFromXMS(2, buf, h, 1026));
    EXPECT_EQ(XMS().XMSError, xeInvalidSrcOffset);
    EXPECT_FALSE(XMSFree(999));
    EXPECT_EQ(XMS().XMSError, xeInvalidHandle);
    EXPECT_TRUE(CopyToXMS(1024, buf, h, 0)) << "a whole kilobyte fits";
}

TEST_F(XmsTest, BlocksBetweenHandlesKeepTheirBytes) {
    std::uint16_t a = 0, b = 0;
    ASSERT_TRUE(XMSAlloc(2, a));
    ASSERT_TRUE(XMSAlloc(2, b));
    char text[16] = "extended bytes";
    ASSERT_TRUE(CopyToXMS(16, text, a, 100));
    ASSERT_TRUE(XMSMoveBlock(16, a, 100, b, 2000));
    char back[16] = {};
    ASSERT_TRUE(CopyFromXMS(16, back, b, 2000));
    EXPECT_STREQ(back, "extended bytes");
}

TEST_F(XmsTest, TheMoveFaultSeamFailsTheChosenMove) {
    std::uint16_t h = 0;
    ASSERT_TRUE(XMSAlloc(1, h));
    char buf[4] = {};
    // The count includes the failing move: the first passes, the second fails, and the third
    // passes again because the fault fires once.
    XMSFailMoveAfter(2);
    EXPECT_TRUE(CopyToXMS(4, buf, h, 0));
    EXPECT_FALSE(CopyToXMS(4, buf, h, 0));
    EXPECT_EQ(XMS().XMSError, xeParity);
    EXPECT_TRUE(CopyToXMS(4, buf, h, 0));
}

TEST_F(XmsTest, EnvironmentSetsCapacityOrRemovesTheDriver) {
    setenv("OPTIGRAD_XMS", "0", 1);
    XMSInit();
    EXPECT_FALSE(XMS().XMSPresent);
    setenv("OPTIGRAD_XMS", "300", 1);
    XMSInit();
    EXPECT_TRUE(XMS().XMSPresent);
    EXPECT_EQ(XMSFreeBytes(), 300u * 1024);
    unsetenv("OPTIGRAD_XMS");
    XMSInit();
    EXPECT_EQ(XMSFreeBytes(), std::uint32_t{DefaultXMSKilobytes} * 1024);
}

TEST_F(XmsTest, TheErrorUnitAppendsTheDriverTextToCode1050) {
    XMS().XMSError = 0xA0;
    EXPECT_EQ(ErrorText(1050), std::string("Ошибка XMS в VMM (No more free extended memory)"_cp));
    XMS().XMSError = 0;
    EXPECT_EQ(ErrorText(1050), std::string("Ошибка XMS в VMM"_cp));
}

}  // namespace
