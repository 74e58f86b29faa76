/*
 * Drives the paged array through element reads and writes and checks where its pages end up in the
 * memory manager. The fixture starts the support units, heap, XMS and manager on a temporary
 * directory, and a test may call Start again for a smaller memory. Arrays live in a_, which
 * TearDown disposes of while the manager still runs. Page handles taken from the array's list let
 * the tests look at each page's size, tag, lock and store directly.
 */
#include "memory/larr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "memory/heap.h"
#include "memory/vmm.h"
#include "memory/xms.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void ReportEnd(int code) {
    std::fprintf(stderr, "ended with %d\n", code);
    std::_Exit(1);
}

int failCreates = 0;
// Fails as many swap-file creations as failCreates says and lets every other operation through by
// returning 0. The counter runs down, so a test that sets it to 1 loses just one page.
int FailCreates(SwapOp op, std::uint32_t) {
    if (op == SwapOp::Create && failCreates > 0) {
        --failCreates;
        return dosAccessDenied;
    }
    return 0;
}

class LArrTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(1024 * 1024, 1024, mmXMS); }

    void Start(std::uint32_t heap, std::uint16_t xmsKB, std::uint8_t mode) {
        if (started_) VMMDone();
        // mkdtemp writes the chosen name over the X characters, so it needs a writable array. A
        // second Start keeps the first directory.
        char pattern[] = "/tmp/larrtestXXXXXX";
        if (dir_.empty()) dir_ = mkdtemp(pattern);
        setenv("TEMP", dir_.c_str(), 1);
        ExitChainInit();
        DosInit();
        ListsInit();
        FileUtilInit();
        HeapInit(heap);
        XMSInitWith(xmsKB);
        // The settings are reset first, then overridden, and VMMInit comes last so that it starts
        // with the test's values.
        ResetVMMSettings();
        VMM().HaltOnMemError = false;
        VMM().MsgOnMemError = false;
        VMM().MemMode = mode;
        LArr().PageSize = 51200;
        VMMInit();
        SetSwapFaultFunc(&FailCreates);
        started_ = true;
    }

    // The array must go before VMMDone, since its pages are manager blocks. VMMError is cleared
    // because VMMDone leaves swap files in place after a failure.
    void TearDown() override {
        if (a_ != nullptr) LArrDispose(a_);
        VMM().VMMError = 0;
        VMMDone();
        fs::remove_all(dir_);
        unsetenv("TEMP");
    }

    // The list keeps the 32-bit handle itself in its data pointer, so the pointer's value is
    // converted back and never followed. Pages count from 1, and a page that could not be
    // allocated gives 0.
    std::uint32_t PageHandle(std::int32_t page) {
        return static_cast<std::uint32_t>(
            reinterpret_cast<std::uintptr_t>(ListData(a_->Pages, page)));
    }

    TLArr* a_ = nullptr;
    std::string dir_;
    bool started_ = false;
};

struct Page {
    std::uint16_t size;
    std::uint32_t tag;
    bool operator==(const Page&) const = default;
};

TEST_F(LArrTest, PagesAreLaidOutByPageSize) {
    // Whole elements go on a page: 51200 / 3 gives 17066, so a full page is 51198 bytes, and the
    // other 12934 of 30000 elements take 38802. An element larger than PageSize still gets a page
    // of its own.
    struct Case {
        std::uint32_t rows, cols;
        std::uint16_t elem, perPage;
        std::vector<Page> pages;
    } const cases[] = {
        {1, 9000, 4, 12800, {{36000, LArrLastTag}}},
        {1, 12800, 4, 12800, {{51200, LArrLastTag}}},
        {1, 20000, 4, 12800, {{51200, LArrTag}, {28800, LArrLastTag}}},
        {100, 300, 3, 17066, {{51198, LArrTag}, {38802, LArrLastTag}}},
        {2, 1, 60000, 1, {{60000, LArrTag}, {60000, LArrLastTag}}},
    };
    for (const Case& c : cases) {
        LArrNew(a_, c.rows, c.cols, c.elem);
        ASSERT_NE(a_, nullptr);
        EXPECT_EQ(a_->PerPage, c.perPage) << c.rows << "x" << c.cols << "x" << c.elem;
        std::vector<Page> pages;
        for (std::int32_t i = 1; i <= a_->Pages->Count; ++i) {
            std::uint32_t h = PageHandle(i);
            TMemDesc* d = FindVMM(h);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->NextBlock, 0u) << "a page is one block";
            pages.push_back({d->Size, d->Tag});
        }
        EXPECT_EQ(pages, c.pages) << c.rows << "x" << c.cols << "x" << c.elem;
        LArrDispose(a_);
        EXPECT_EQ(a_, nullptr);
    }
    EXPECT_TRUE(HandleList().empty()) << "disposal frees every page";
}

TEST_F(LArrTest, ElementsFindTheirPageAndSlot) {
    LArrNew(a_, 1, 20000, 4);
    struct Case {
        std::int64_t k;
        std::uint32_t page, slot;
    } const cases[] = {
        {1, 1, 1},
        {12800, 1, 12800},
        {12801, 2, 1},
        {20000, 2, 7200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LArrPageOf(a_, c.k), c.page) << c.k;
        EXPECT_EQ(LArrSlotOf(a_, c.k), c.slot) << c.k;
    }
}

TEST_F(LArrTest, ValuesComeBackFromEveryPageEvenWhenPagesAreSwappedOut) {
    Start(96 * 1024, 64, mmXMS);  // room for one page in the heap; the rest in XMS or on disk
    LArrNew(a_, 50, 1000, 4);     // 200 000 bytes in 4 pages
    ASSERT_NE(a_, nullptr);
    for (std::int32_t r = 1; r <= 50; ++r)
        for (std::int32_t c = 1; c <= 1000; ++c) {
            // Columns stay below 100000, so each element has a value of its own, and one read from
            // the wrong page or slot cannot match by chance.
            std::int32_t v = r * 100000 + c;
            LArrPut(a_, r, c, &v);
        }
    for (std::int32_t r = 50; r >= 1; --r)
        for (std::int32_t c = 1000; c >= 1; c -= 7) {
            std::int32_t v = 0;
            LArrGet(a_, r, c, &v);
            ASSERT_EQ(v, r * 100000 + c) << r << "," << c;
        }
}

TEST_F(LArrTest, ColumnZeroOfARowIsTheLastElementOfThePreviousRow) {
    LArrNew(a_, 3, 10, 2);
    std::int16_t v = 1234, back = 0;
    // Row and column become one running number, (row - 1) * 10 + column, so (1, 10) and (2, 0)
    // both name element 10.
    LArrPut(a_, 1, 10, &v);
    LArrGet(a_, 2, 0, &back);
    EXPECT_EQ(back, 1234);
}

TEST_F(LArrTest, AnIndexBeyondTheArrayIsRunTimeError201) {
    LArrNew(a_, 1, 9000, 4);
    std::int32_t v = 0;
    // What counts is the running number, which must lie in 1 to 9000. These four give 9001, 9001,
    // 0 and -8995.
    struct Case {
        std::int32_t row, col;
    } const cases[] = {{1, 9001}, {2, 1}, {1, 0}, {0, 5}};
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                SetTerminateFunc(&ReportEnd);
                LArrGet(a_, c.row, c.col, &v);
            },
            "ended with 201")
            << c.row << "," << c.col;
    }
    EXPECT_DEATH(
        {
            SetTerminateFunc(&ReportEnd);
            LArrPut(a_, 1, 9001, &v);
        },
        "ended with 201");
}

// Moving to another page unlocks the cached one and locks the new one, so an array pins one page
// at a time and the manager may swap out the rest.
TEST_F(LArrTest, OnlyThePageInUseIsLocked) {
    LArrNew(a_, 1, 20000, 4);
    std::uint32_t first = PageHandle(1), second = PageHandle(2);
    std::int32_t v = 0;
    struct Step {
        std::int32_t col;
        std::uint32_t cached;
        bool firstUnlocked, secondUnlocked;
    } const steps[] = {
        {1, 1, false, true},
        {12801, 2, true, false},
        {5, 1, false, true},
        {20000, 2, true, false},
    };
    for (const Step& s : steps) {
        LArrGet(a_, 1, s.col, &v);
        EXPECT_EQ(a_->CachePage, s.cached) << s.col;
        EXPECT_EQ(IsUnlockedVMM(first), s.firstUnlocked) << s.col;
        EXPECT_EQ(IsUnlockedVMM(second), s.secondUnlocked) << s.col;
    }
    UnloadAllVMM();
    // FindVMM takes the handle by reference and zeroes it when there is no such block, so a copy
    // is passed.
    std::uint32_t h = second;
    EXPECT_EQ(FindVMM(h)->Kind, mkHeap) << "the locked page stays in the heap";
    h = first;
    EXPECT_NE(FindVMM(h)->Kind, mkHeap);
}

TEST_F(LArrTest, APageThatCouldNotBeAllocatedReadsZerosAndTakesNoWrites) {
    Start(80 * 1024, 0, mmNoXMS);  // every page goes to disk
    // The first page's creation fails and the second's succeeds, which leaves a hole in the array
    // rather than no array.
    failCreates = 1;
    LArrNew(a_, 1, 20000, 4);
    ASSERT_NE(a_, nullptr);
    EXPECT_EQ(PageHandle(1), 0u);
    EXPECT_NE(PageHandle(2), 0u);
    // Both start values are nonzero, so the 0 read back must have been written by LArrGet. Element
    // 12805 lies on page 2, which exists, and keeps its value.
    std::int32_t v = 77, back = 5;
    LArrPut(a_, 1, 3, &v);
    LArrGet(a_, 1, 3, &back);
    EXPECT_EQ(back, 0);
    LArrPut(a_, 1, 12805, &v);
    LArrGet(a_, 1, 12805, &back);
    EXPECT_EQ(back, 77);
}

using LArrDeathTest = LArrTest;

// Elements of no size are a contract break; a release build makes an array without
// pages, whose reads give nothing and whose writes go nowhere.
TEST_F(LArrDeathTest, ElementsOfNoSizeAreAContractBreak) {
    // A debug build runs the call in a child that dies. With NDEBUG it runs in this process, which
    // is why a_ is set for the checks below.
    EXPECT_DEBUG_DEATH(LArrNew(a_, 2, 10, 0), "contract broken: LArrNew: the element size is 0");
#ifdef NDEBUG
    ASSERT_NE(a_, nullptr);
    EXPECT_EQ(a_->Pages->Count, 0);
    std::int32_t v = 7;
    LArrPut(a_, 2, 10, &v);
    LArrGet(a_, 1, 1, &v);
    EXPECT_EQ(v, 7) << "nothing to copy";
    EXPECT_TRUE(HandleList().empty());
#endif
}

TEST_F(LArrTest, MemSizeCountsHeaderListAndPages) {
    LArrNew(a_, 1, 20000, 4);
    // The list costs 28 bytes plus 14 for each of the two pages, and each page adds 34 to its
    // data. With the header's 26 the sum is 80150.
    EXPECT_EQ(LArrMemSize(a_), 26u + (28 + 2 * 14) + (51200 + 34) + (28800 + 34));
    EXPECT_TRUE(LArrValid(a_));
    EXPECT_FALSE(LArrValid(nullptr));
    EXPECT_EQ(LArrMemSize(nullptr), 0u);
}

}  // namespace
