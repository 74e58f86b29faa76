/*
 * Checks the heap's allocation, release, free-space queries, pointer tests and start size from
 * outside, by comparing returned addresses and byte counts. The fixture gives a fresh 64 KB heap
 * with no HeapError function before each test, and some tests call HeapInit again for another
 * size. Requests that end the program run in a death-test child, where a terminate function prints
 * the code for the parent to match.
 */
#include "memory/heap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/exitchain.h"

namespace {

class HeapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ExitChainInit();
        // HeapError belongs to the heap's global state, not to the fixture, so a function left by
        // one test would otherwise answer the shortages of the next.
        Heap().HeapError = nullptr;
        HeapInit(64 * 1024);
    }
    void TearDown() override { Heap().HeapError = nullptr; }
};

// EXPECT_DEATH matches standard error and wants a nonzero status, so the code is printed there and
// the status is a plain 1. _Exit skips the atexit handlers inherited from the parent.
[[noreturn]] void ReportEnd(int code) {
    std::fprintf(stderr, "ended with %d\n", code);
    std::_Exit(1);
}

TEST_F(HeapTest, BlocksTakeWholeEightByteUnits) {
    struct Case {
        std::uint32_t size, taken;
    } const cases[] = {
        {1, 8}, {7, 8}, {8, 8}, {9, 16}, {65520, 65520}, {65521, 65528},
    };
    for (const Case& c : cases) {
        // The blocks are not freed, so a new heap for each size keeps one measurement from
        // depending on the last. Size 9 takes two units, 16 bytes; 65521 goes up to 8191 units,
        // 65528 bytes.
        HeapInit(256 * 1024);
        std::uint32_t before = MemAvail();
        void* p = GetMem(c.size);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(before - MemAvail(), c.taken) << "size " << c.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % HeapUnit, 0u);
    }
}

TEST_F(HeapTest, FirstFitReusesTheLowestHoleThatIsLargeEnough) {
    // The two 16-byte blocks keep the later holes at a and c from merging. The request for 200
    // passes over the 104 bytes at a; the one for 50 then takes a, although the rest of c's hole
    // would hold it too.
    void* a = GetMem(100);
    void* b = GetMem(16);
    void* c = GetMem(300);
    void* d = GetMem(16);
    ASSERT_TRUE(a && b && c && d);
    FreeMem(a, 100);
    FreeMem(c, 300);
    EXPECT_EQ(GetMem(200), c) << "the first hole (104 bytes) is too small";
    EXPECT_EQ(GetMem(50), a) << "the lowest hole that fits";
}

TEST_F(HeapTest, FreedNeighboursMergeBackIntoOneBlock) {
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(GetMem(1000));
    EXPECT_EQ(HeapBlockCount(), 8u);
    // Freeing 1, 3 and 5 leaves separate holes, and 7 touches the free tail. Then 0 joins one
    // neighbour, 2 and 6 join two each, and 4 closes the last gap, so merging is tried on both
    // sides.
    for (int i : {1, 3, 5, 7, 0, 2, 6, 4}) FreeMem(blocks[i], 1000);
    EXPECT_EQ(HeapBlockCount(), 0u);
    EXPECT_EQ(MaxAvail(), HeapSize());
    EXPECT_EQ(MemAvail(), HeapSize());
}

int answerNil(std::uint32_t);

TEST_F(HeapTest, MaxAvailIsTheLargestHoleAndMemAvailTheirSum) {
    void* a = GetMem(8000);
    void* b = GetMem(8);
    void* c = GetMem(16000);
    void* rest = GetMem(MaxAvail());
    ASSERT_TRUE(a && b && c && rest);
    EXPECT_EQ(MaxAvail(), 0u);
    FreeMem(a, 8000);
    FreeMem(c, 16000);
    EXPECT_EQ(MaxAvail(), 16000u);
    EXPECT_EQ(MemAvail(), 24000u);
    // With a function that answers 1, the shortage comes back as a null pointer instead of ending
    // the program. The request rounds up to 16008 bytes, just over the larger hole.
    Heap().HeapError = &answerNil;
    EXPECT_EQ(GetMem(16001), nullptr) << "two holes of 24000 bytes in all do not make one";
}

int answerNil(std::uint32_t) {
    return 1;
}

void* spare = nullptr;
int calls = 0;
// Answer 2 makes GetMem search again, which can succeed here because the spare 32 KB have just
// been released.
int freeSpareAndRetry(std::uint32_t) {
    ++calls;
    FreeMem(spare, 32 * 1024);
    spare = nullptr;
    return 2;
}

TEST_F(HeapTest, OutOfMemoryFunctionAnswersNilOrTryAgain) {
    Heap().HeapError = &answerNil;
    EXPECT_EQ(GetMem(HeapSize() + 8), nullptr);

    spare = GetMem(32 * 1024);
    // Taking the largest remaining hole means the later 20000 bytes can come only from the spare
    // block.
    void* other = GetMem(MaxAvail());
    ASSERT_TRUE(spare && other);
    calls = 0;
    Heap().HeapError = &freeSpareAndRetry;
    void* p = GetMem(20000);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(HeapTest, WithoutAnAnswerExhaustionIsRunTimeError203) {
    EXPECT_DEATH(
        {
            SetTerminateFunc(&ReportEnd);
            GetMem(HeapSize() + 8);
        },
        "ended with 203");
}

TEST_F(HeapTest, FreeingSomethingThatIsNotABlockIsRunTimeError204) {
    void* p = GetMem(64);
    EXPECT_DEATH(
        {
            SetTerminateFunc(&ReportEnd);
            FreeMem(static_cast<char*>(p) + 8, 56);
        },
        "ended with 204");
    // The first check ran in a child process, so p is still allocated here. This one has the right
    // address but the wrong size, where the first had an address inside the block.
    EXPECT_DEATH(
        {
            SetTerminateFunc(&ReportEnd);
            FreeMem(p, 128);
        },
        "ended with 204");
}

TEST_F(HeapTest, IsHeapBlockAcceptsExactlyTheBlocksHandedOut) {
    char* p = static_cast<char*>(GetMem(100));
    void* gone = GetMem(40);
    // A freed address still lies inside the heap, so its row shows that range alone does not make
    // a block.
    FreeMem(gone, 40);
    int onStack = 0;
    struct Case {
        const char* what;
        const void* ptr;
        std::uint32_t size;
        bool expected;
    } const cases[] = {
        {"block with its size", p, 100, true},
        {"same units (97..104)", p, 104, true},
        {"another size", p, 200, false},
        {"inside the block", p + 8, 92, false},
        {"freed block", gone, 40, false},
        {"nil", nullptr, 8, false},
        {"stack", &onStack, 4, false},
        {"code", reinterpret_cast<const void*>(&GetMem), 8, false},
        {"size 0", p, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsHeapBlock(c.ptr, c.size), c.expected) << c.what;
}

TEST_F(HeapTest, SystemAreasAreTheProgramCodeAndTheLowestKilobyte) {
    void* p = GetMem(100);
    struct Case {
        const char* what;
        const void* ptr;
        std::uint32_t size;
        bool expected;
    } const cases[] = {
        {"code", reinterpret_cast<const void*>(&HeapInit), 4, true},
        {"interrupt table", reinterpret_cast<const void*>(std::uintptr_t{1000}), 4, true},
        {"reaching into it from 0", nullptr, 2000, true},
        {"just above it", reinterpret_cast<const void*>(std::uintptr_t{1024}), 4, false},
        {"heap block", p, 100, false},
    };
    for (const Case& c : cases) EXPECT_EQ(InSystemArea(c.ptr, c.size), c.expected) << c.what;
    EXPECT_EQ(LinearAddr(p), reinterpret_cast<std::uintptr_t>(p));
}

TEST_F(HeapTest, EnvironmentSetsTheDefaultSize) {
    setenv("OPTIGRAD_HEAP", "200000", 1);
    HeapInit();
    EXPECT_EQ(HeapSize(), 200000u);
    unsetenv("OPTIGRAD_HEAP");
    HeapInit();
    EXPECT_EQ(HeapSize(), DefaultHeapSize);
}

}  // namespace
