/*
 * Tests a memory manager whose blocks are known by handle and move between the heap, XMS and swap
 * files. Each fixture test starts the whole stack on a temporary directory with a chosen Layout,
 * then allocates, fills, moves and reads blocks while checking the descriptors and the files on
 * disk. Swap failures are injected through a fault function, and the manager's error function
 * decides between retry, ignore and giving up. Cases that end the program run in child processes.
 * Randomized runs near the end compare every block with a model after each completed step, and a
 * separate test covers the content hash.
 */
#include "memory/vmm.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "memory/heap.h"
#include "memory/xms.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"

namespace fs = std::filesystem;

namespace {

// Used with EXPECT_STREQ so that a wrong placement is reported by name rather than as a small
// number.
const char* KindName(std::uint8_t kind) {
    switch (kind) {
        case mkEmpty:
            return "mkEmpty";
        case mkHeap:
            return "mkHeap";
        case mkDisk:
            return "mkDisk";
        case mkXMS:
            return "mkXMS";
        default:
            return "?";
    }
}

// Codes such as 1050 do not fit in a process status, so the code travels as text on standard error
// and the status is just 1.
[[noreturn]] void ReportEnd(int code) {
    std::fprintf(stderr, "ended with %d\n", code);
    std::_Exit(1);
}

// Swap-file operations seen by the fault seam; a test may make some fail.
struct SwapLog {
    int writes = 0;
    int creates = 0;
    std::map<SwapOp, int> failNext;  // operations of this kind that fail next
    int failCode = ioDiskWrite;
};
SwapLog swapLog;

// Returning 0 lets the operation go on; another value is taken as its I/O error. Attempts are
// counted before the decision, so a failed write counts too, and each retry uses up one more of
// the planned failures.
int LoggingFault(SwapOp op, std::uint32_t) {
    if (op == SwapOp::Write) ++swapLog.writes;
    if (op == SwapOp::Create) ++swapLog.creates;
    auto it = swapLog.failNext.find(op);
    if (it != swapLog.failNext.end() && it->second > 0) {
        --it->second;
        return swapLog.failCode;
    }
    return 0;
}

int waits = 0;
// Takes the place of the wait for Enter, so a shortage message cannot block the run and the tests
// can count the waits.
void CountWait() {
    ++waits;
}

// Sizes for one start of the stack. The reserve is taken out of the heap, so a 100 KB heap with
// the default 65520 bytes reserved leaves at most 36880 for everything else.
struct Layout {
    std::uint32_t heap = 1024 * 1024;
    std::uint16_t xmsKB = 1024;
    std::uint32_t reserved = 65520;
    std::uint16_t minReserve = 4096;
    std::uint8_t mode = mmXMS;
};

class VmmTest : public ::testing::Test {
  public:
    void SetUp() override { Start(Layout{}); }

    // May be called again within a test: the running manager is ended first, while its heap and
    // XMS still exist, and the directory is kept. Anything a test changed in the settings, the log
    // or the fault function is set anew.
    void Start(const Layout& layout) {
        if (started_) VMMDone();
        char pattern[] = "/tmp/vmmtestXXXXXX";
        if (dir_.empty()) dir_ = mkdtemp(pattern);
        setenv("TEMP", dir_.c_str(), 1);
        ExitChainInit();
        DosInit();
        ListsInit();
        FileUtilInit();
        HeapInit(layout.heap);
        XMSInitWith(layout.xmsKB);
        // The defaults come first, the layout's values over them, and VMMInit last, because it
        // already allocates the reserve from these settings.
        ResetVMMSettings();
        VMM().HaltOnMemError = false;
        VMM().ReservedMemory = layout.reserved;
        VMM().MinReserve = layout.minReserve;
        VMM().MemMode = layout.mode;
        VMM().MemWaitProc = &CountWait;
        waits = 0;
        VMMInit();
        swapLog = SwapLog{};
        SetSwapFaultFunc(&LoggingFault);
        started_ = true;
    }

    void TearDown() override {
        // VMMDone treats a recorded manager failure as a reason to keep the swap files, so the
        // codes that tests provoke are cleared before it.
        VMM().VMMError = 0;
        VMMDone();
        started_ = false;
        // Tests install error functions of their own, and a fatal assertion can leave a test
        // before it puts the default back.
        VMM().MemIOErrorFunc = &VMMIOErrorFunc;
        fs::remove_all(dir_);
        unsetenv("TEMP");
    }

    std::vector<std::string> SwapFiles() const {
        std::vector<std::string> names;
        // The search goes into subfolders because the manager keeps its files in a folder of its
        // own below the temporary directory.
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (e.path().extension() == ".mem") names.push_back(e.path().filename().string());
        return names;
    }

    // The parameter is a copy on purpose: FindVMM zeroes an unknown handle through its reference.
    // Such a handle reads as mkEmpty here, and the lookup sets VMMError.
    std::uint8_t KindOf(std::uint32_t h) {
        TMemDesc* d = FindVMM(h);
        return d != nullptr ? d->Kind : mkEmpty;
    }

    // Writes a pattern that depends on seed and position: seed 1 gives 1, 8, 15 and so on modulo
    // 256. GetPtrVMM loads the block first, so it is in memory afterwards, and a test that wants
    // it elsewhere must unload it.
    static void Fill(std::uint32_t h, unsigned char seed) {
        void* p = nullptr;
        GetPtrVMM(p, h);
        ASSERT_NE(p, nullptr);
        std::uint32_t hh = h;
        std::uint16_t size = FindVMM(hh)->Size;
        for (std::uint16_t i = 0; i < size; ++i)
            static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(seed + i * 7);
    }
    // Loads the block like Fill does, so the kind has to be checked before this call, not after
    // it. A block that cannot be loaded counts as not holding its content.
    static bool Holds(std::uint32_t h, unsigned char seed) {
        void* p = nullptr;
        GetPtrVMM(p, h);
        if (p == nullptr) return false;
        std::uint32_t hh = h;
        std::uint16_t size = FindVMM(hh)->Size;
        for (std::uint16_t i = 0; i < size; ++i)
            if (static_cast<unsigned char*>(p)[i] != static_cast<unsigned char>(seed + i * 7))
                return false;
        return true;
    }

    // Fills the heap so that only `left` bytes stay free (in one block).
    void LeaveFree(std::uint32_t left) {
        // left must not exceed MaxAvail, or the unsigned subtraction wraps. The filler is rounded
        // up to 8-byte units, so asking for 500 leaves 496. It is a plain heap block, which the
        // manager cannot swap out.
        std::uint32_t take = MaxAvail() - left;
        filler_ = GetMem(take);
        fillerSize_ = take;
    }

    std::string dir_;
    bool started_ = false;
    void* filler_ = nullptr;
    std::uint32_t fillerSize_ = 0;
};

// ---- Placement -------------------------------------------------------------------------

TEST_F(VmmTest, PlacementFollowsMemMode) {
    // The rows follow the order of choice: heap, then XMS if the mode allows it, then disk. The
    // comparison with free XMS is strict: 16 KB are 16384 bytes, so a block of exactly that size
    // goes to disk.
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::uint32_t heap;
        std::uint16_t xmsKB;
        std::uint16_t size;
        std::uint8_t kind;
    } const cases[] = {
        {"room in the heap", mmXMS, 1024 * 1024, 1024, 30000, mkHeap},
        {"heap short, XMS has room", mmXMS, 100 * 1024, 1024, 30000, mkXMS},
        {"heap short, XMS too small", mmXMS, 100 * 1024, 16, 30000, mkDisk},
        {"size equal to the free XMS is not below it", mmXMS, 100 * 1024, 16, 16384, mkDisk},
        {"heap short, no XMS", mmXMS, 100 * 1024, 0, 30000, mkDisk},
        {"mode 2 never uses XMS", mmNoXMS, 100 * 1024, 1024, 30000, mkDisk},
        {"mode 2 with room in the heap", mmNoXMS, 1024 * 1024, 1024, 30000, mkHeap},
    };
    for (const Case& c : cases) {
        Layout layout;
        layout.mode = c.mode;
        layout.heap = c.heap;
        layout.xmsKB = c.xmsKB;
        Start(layout);
        std::uint32_t h = 0;
        AllocVMM(h, c.size, MakeTag("Test"));
        ASSERT_NE(h, 0u) << c.what;
        EXPECT_STREQ(KindName(KindOf(h)), KindName(c.kind)) << c.what;
        EXPECT_EQ(VMM().VMMError, 0) << c.what;
    }
}

// Two copies of the program share the temporary directory; each must keep its own
// "<handle>.mem" files, or the second copy's block 1 overwrites the first one's.
TEST_F(VmmTest, TwoCopiesSharingTheTemporaryDirectoryKeepTheirOwnSwapFiles) {
    Layout layout;
    layout.heap = 100 * 1024;
    layout.mode = mmNoXMS;
    Start(layout);
    std::uint32_t mine = 0;
    AllocVMM(mine, 40001, 0);
    ASSERT_EQ(KindOf(mine), mkDisk);
    // The block is written with pattern 1 before the fork, so the parent's file already exists
    // while the child writes pattern 2 under the same handle number.
    Fill(mine, 1);
    UnloadVMM(mine);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A second copy: fresh units, the same TEMP, the same first handle.
        HeapInit(100 * 1024);
        // Starting again in the child resets the handle count and makes a swap folder of its own.
        // Without that the test could not produce the same handle in both processes.
        VMMInit();
        std::uint32_t theirs = 0;
        AllocVMM(theirs, 40001, 0);
        Fill(theirs, 2);
        UnloadVMM(theirs);
        // Status 0 needs both the equal handle and intact content. _exit keeps the child from
        // running the test framework's ending and the inherited atexit steps.
        _exit(theirs == mine && Holds(theirs, 2) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Only now is the parent's file read back; had the child shared it, pattern 2 would show up
    // here.
    EXPECT_TRUE(Holds(mine, 1));
}

// The folder of the swap files goes with the manager however it ends: at a second start
// without an end, and at the end of a process that never ran the exit chain; a forked
// copy that ends leaves its parent's folder in place.
TEST_F(VmmTest, TheSwapFolderGoesAtASecondStartAndAtTheEndOfTheProcess) {
    auto folders = [this] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir_)) n += e.is_directory() ? 1 : 0;
        return n;
    };
    ASSERT_EQ(1u, folders());
    // Two more starts without VMMDone between them: each has to remove the folder of the one
    // before it, so the count stays at one.
    VMMInit();
    VMMInit();
    EXPECT_EQ(1u, folders()) << "a start without an end left its folder behind";

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) std::exit(0);  // the atexit step runs in the child
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(1u, folders()) << "a forked copy removed its parent's folder";

    // The child makes its own folder and leaves through std::exit without calling VMMDone, so the
    // atexit step has to remove it. The parent's folder must be the one left.
    EXPECT_EXIT(
        {
            VMMInit();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(1u, folders()) << "the death-test copy's folder stayed";
}

TEST_F(VmmTest, ADiskBlockHasItsSwapFileAtFullSizeFromTheStart) {
    Layout layout;
    layout.heap = 100 * 1024;
    layout.mode = mmNoXMS;
    Start(layout);
    std::uint32_t h = 0;
    AllocVMM(h, 40001, 0);
    ASSERT_EQ(KindOf(h), mkDisk);
    const std::string swapDir = ListGetStr(VMM().SwapDirs, 1);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(swapDir.rfind(AddSlash(dir_), 0), 0u) << swapDir;  // inside the temporary directory
    fs::path file = fs::path(swapDir) / (std::to_string(h) + ".mem");
    ASSERT_TRUE(fs::exists(file));
    // The file has its full 40001 bytes although nothing was unloaded yet, so lack of disk space
    // shows at allocation and not at a later swap-out.
    EXPECT_EQ(fs::file_size(file), 40001u);
    EXPECT_EQ(SwapFileName(h, 1), swapDir + std::to_string(h) + ".mem");
}

TEST_F(VmmTest, AFullDiskShowsAtAllocationAndLeavesNothing) {
    Layout layout;
    layout.heap = 100 * 1024;
    layout.mode = mmNoXMS;
    Start(layout);
    // 40000 bytes cannot fit into 1000, so the allocation fails while the file is brought to its
    // size. The half-made file and the descriptor must both be gone.
    SetDiskFreeLimit(1000);
    std::uint32_t h = 0;
    AllocVMM(h, 40000, 0);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(VMM().VMMError, ioDiskWrite);
    EXPECT_TRUE(SwapFiles().empty());
    EXPECT_TRUE(HandleList().empty());
    // Start does not touch this limit, so the test has to put it back for the tests that follow.
    SetDiskFreeLimit(-1);
}

// ---- XMS --------------------------------------------------------------------------------

TEST_F(VmmTest, ABlockInXMSTakesWholeKilobytes) {
    struct Case {
        std::uint16_t size;
        std::uint16_t kb;
    } const cases[] = {
        {65520, 64},
        {1, 1},
        {1024, 1},
        {1025, 2},
    };
    for (const Case& c : cases) {
        std::uint32_t h = 0;
        AllocVMM(h, c.size, 0);
        ASSERT_EQ(KindOf(h), mkHeap);
        // Measured while the block is still in the heap, so the difference is the XMS block alone.
        // A size of 1025 takes 2 KB, and 65520 takes 64 KB.
        std::uint32_t before = XMSFreeBytes();
        UnloadVMM(h);
        EXPECT_EQ(KindOf(h), mkXMS) << c.size;
        EXPECT_EQ(before - XMSFreeBytes(), c.kb * 1024u) << c.size;
        LoadVMM(h);
        EXPECT_EQ(XMSFreeBytes(), before) << "a load frees the XMS block";
        FreeVMM(h);
    }
}

TEST_F(VmmTest, ContentSurvivesTheTripToXMSAndBack) {
    std::uint32_t h = 0;
    // An odd size, so that a copy that handles whole words only would lose or change the last
    // byte.
    AllocVMM(h, 999, 0);
    Fill(h, 3);
    UnloadVMM(h);
    ASSERT_EQ(KindOf(h), mkXMS);
    EXPECT_TRUE(Holds(h, 3));
    EXPECT_EQ(KindOf(h), mkHeap);
}

TEST_F(VmmTest, AFailedXMSCopyIsRunTimeError1050) {
    std::uint32_t out = 0, back = 0;
    AllocVMM(out, 100, 0);
    AllocVMM(back, 100, 0);
    // This block has to be in XMS before the failure is armed, so that the second check fails on
    // the way back. Arming takes place inside each child and does not carry over to the parent.
    UnloadVMM(back);
    ASSERT_EQ(KindOf(back), mkXMS);
    EXPECT_DEATH(
        {
            SetTerminateFunc(&ReportEnd);
            XMSFailMoveAfter(1);
            UnloadVMM(out);
        },
        "ended with 1050");
    EXPECT_DEATH(
        {
            SetTerminateFunc(&ReportEnd);
            XMSFailMoveAfter(1);
            LoadVMM(back);
        },
        "ended with 1050");
}

// ---- Swap files and the checksum -----------------------------------------------------------

TEST_F(VmmTest, AnUnchangedBlockIsNotWrittenAgainAndAChangedOneIs) {
    // The mode is read when a block moves, so changing it after the start is enough: the block
    // begins in the roomy heap and UnloadVMM then sends it to disk.
    VMM().MemMode = mmNoXMS;
    std::uint32_t h = 0;
    AllocVMM(h, 5001, 0);
    Fill(h, 1);
    UnloadVMM(h);
    ASSERT_EQ(KindOf(h), mkDisk);
    ASSERT_EQ(swapLog.writes, 1);

    // A loaded block keeps its swap file. Unloading compares the content with what was written and
    // skips the write when nothing changed.
    LoadVMM(h);
    UnloadVMM(h);
    EXPECT_EQ(KindOf(h), mkDisk);
    EXPECT_EQ(swapLog.writes, 1) << "loaded and put back unchanged: nothing written";

    // Changes that a weak checksum would miss: two exchanged words leave a plain word sum as it
    // was, and byte 5000 of 5001 has no partner in a 16-bit word.
    struct Change {
        const char* what;
        void (*apply)(unsigned char* p, std::uint16_t size);
    } const changes[] = {
        {"one byte", [](unsigned char* p, std::uint16_t) { p[100] ^= 1; }},
        {"two words swapped (same word sum)",
         [](unsigned char* p, std::uint16_t) {
             std::swap(p[0], p[2]);
             std::swap(p[1], p[3]);
         }},
        {"the last byte of an odd size",
         [](unsigned char* p, std::uint16_t size) { p[size - 1] ^= 0x80; }},
    };
    for (const Change& c : changes) {
        void* p = nullptr;
        GetPtrVMM(p, h);
        ASSERT_NE(p, nullptr);
        // The change is made on a copy that then goes into the block, so the expected bytes do not
        // depend on what the manager later stores or loads.
        std::vector<unsigned char> expected(static_cast<unsigned char*>(p),
                                            static_cast<unsigned char*>(p) + 5001);
        c.apply(expected.data(), 5001);
        std::memcpy(p, expected.data(), 5001);
        int before = swapLog.writes;
        UnloadVMM(h);
        EXPECT_EQ(swapLog.writes, before + 1) << c.what;
        // The block has left the heap, so the old p is stale and a new pointer must be asked for.
        GetPtrVMM(p, h);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::memcmp(p, expected.data(), 5001), 0) << c.what;
    }
}

// The file stays while the block is in the heap, because an unchanged block can go back to it
// without a write. FreeVMM is then responsible for removing it.
TEST_F(VmmTest, ALoadedDiskBlockKeepsItsSwapFileUntilFreed) {
    VMM().MemMode = mmNoXMS;
    std::uint32_t h = 0;
    AllocVMM(h, 300, 0);
    Fill(h, 9);
    UnloadVMM(h);
    LoadVMM(h);
    EXPECT_EQ(KindOf(h), mkHeap);
    EXPECT_EQ(SwapFiles().size(), 1u);
    FreeVMM(h);
    EXPECT_TRUE(SwapFiles().empty());
}

// The block goes to disk, back to the heap and on to XMS, so its kind says XMS while a file from
// the first trip is still there. Freeing by kind alone would leave that file behind.
TEST_F(VmmTest, FreeingABlockInXMSAlsoRemovesItsOlderSwapFile) {
    VMM().MemMode = mmNoXMS;
    std::uint32_t h = 0;
    AllocVMM(h, 300, 0);
    UnloadVMM(h);
    LoadVMM(h);
    VMM().MemMode = mmXMS;
    UnloadVMM(h);
    ASSERT_EQ(KindOf(h), mkXMS);
    ASSERT_EQ(SwapFiles().size(), 1u);
    FreeVMM(h);
    EXPECT_TRUE(SwapFiles().empty());
    EXPECT_EQ(XMSBlockCount(), 0u);
}

// ---- The I/O protocol ---------------------------------------------------------------------

int answer = -1;
// An error function fetches the pending I/O code, records it in VMMError and answers -1 when there
// was no error. Otherwise 0 gives up, 1 ignores and 2 tries again.
int AnswerFunc() {
    int code = IOResult();
    VMM().VMMError = static_cast<std::uint16_t>(code);
    return code == 0 ? -1 : answer;
}

TEST_F(VmmTest, SwapWriteFailuresAreRetriedOrKeepTheBlockInTheHeap) {
    struct Case {
        const char* what;
        int answer;
        std::uint8_t kind;
    } const cases[] = {
        {"retry", 2, mkDisk},
        {"ignore", 1, mkHeap},
    };
    for (const Case& c : cases) {
        Start(Layout{});
        VMM().MemMode = mmNoXMS;
        VMM().MemIOErrorFunc = &AnswerFunc;
        answer = c.answer;
        std::uint32_t h = 0;
        AllocVMM(h, 2000, 0);
        Fill(h, 5);
        // With retry the first three writes fail and the fourth succeeds. With ignore the first
        // failure settles it, and the block stays in the heap as the only valid copy.
        swapLog.failNext[SwapOp::Write] = 3;
        UnloadVMM(h);
        EXPECT_STREQ(KindName(KindOf(h)), KindName(c.kind)) << c.what;
        EXPECT_TRUE(Holds(h, 5)) << c.what;
        if (c.answer == 1) {
            EXPECT_TRUE(SwapFiles().empty()) << "a half-written file is not kept";
        }
        VMM().MemIOErrorFunc = &VMMIOErrorFunc;
    }
}

// The failed load returns null and leaves descriptor and file alone. The planned failure is used
// up by then, so the next load succeeds and proves that the content was still there.
TEST_F(VmmTest, AReadFailureThatIsIgnoredLeavesTheBlockOnDisk) {
    VMM().MemMode = mmNoXMS;
    std::uint32_t h = 0;
    AllocVMM(h, 2000, 0);
    Fill(h, 8);
    UnloadVMM(h);
    swapLog.failNext[SwapOp::Read] = 1;
    swapLog.failCode = ioDiskRead;
    void* p = nullptr;
    GetPtrVMM(p, h);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(VMM().VMMError, ioDiskRead);
    EXPECT_EQ(KindOf(h), mkDisk);
    EXPECT_TRUE(Holds(h, 8)) << "the next load reads the file again";
}

TEST_F(VmmTest, GivingUpOnASwapFailureIsARunTimeErrorWithItsCode) {
    VMM().MemMode = mmNoXMS;
    std::uint32_t h = 0;
    AllocVMM(h, 2000, 0);
    // Answer 0 ends the program with the I/O code itself: the fault function returns its default
    // ioDiskWrite, which arrives here as 101.
    EXPECT_DEATH(
        {
            SetTerminateFunc(&ReportEnd);
            VMM().MemIOErrorFunc = &AnswerFunc;
            answer = 0;
            swapLog.failNext[SwapOp::Write] = 1;
            UnloadVMM(h);
        },
        "ended with 101");
}

// An error function that works like the frame's disk-error box: its window saves
// the screen behind it in blocks of its own, and the heap it needs may push every
// unlocked block out (the stand-in is UnloadAllVMM), before it answers "retry".
std::vector<std::uint32_t> boxBlocks;
// Runs in the middle of a failed swap operation and calls back into the manager, so handles,
// descriptors and heap blocks may change before the interrupted operation goes on. Callers must
// not rely on what they looked up before the call.
int BoxLikeRetryFunc() {
    int code = IOResult();
    VMM().VMMError = static_cast<std::uint16_t>(code);
    if (code == 0) return -1;
    const TMemIOErrorFunc previous = VMM().MemIOErrorFunc;
    // The default function takes over for the allocations below, so a failure among them cannot
    // enter this function again.
    VMM().MemIOErrorFunc = &VMMIOErrorFunc;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t h = 0;
        AllocVMM(h, 600, 0);
        boxBlocks.push_back(h);
    }
    UnloadAllVMM();
    void* screen = GetMem(2000);
    if (screen != nullptr) {
        // Overwrites heap memory that the swap-out may just have released, so a caller that still
        // uses an old pointer stores 0xEE bytes and the later content check fails.
        std::memset(screen, 0xEE, 2000);
        FreeMem(screen, 2000);
    }
    // Goes by reference because FreeVMM zeroes the handle it is given. The list is emptied
    // afterwards, since the function may run again.
    for (std::uint32_t& h : boxBlocks) FreeVMM(h);
    boxBlocks.clear();
    VMM().MemIOErrorFunc = previous;
    // The box's own work may have left an I/O code and changed VMMError. The pending code is
    // dropped and the original failure put back, so the retry starts from the state the caller
    // knows.
    IOResult();
    VMM().VMMError = static_cast<std::uint16_t>(code);
    return 2;
}

TEST_F(VmmTest, ADiskBlockCreatedWhileTheErrorBoxAllocatesKeepsItsOwnHandleAndFile) {
    VMM().MemMode = mmNoXMS;
    LeaveFree(500);  // new blocks go to disk
    VMM().MemIOErrorFunc = &BoxLikeRetryFunc;
    // The creation fails once, and during the retry the box allocates three blocks with newer
    // handles. The interrupted block must still get the file named after its own handle, not after
    // the latest one.
    swapLog.failNext[SwapOp::Create] = 1;
    std::uint32_t h = 0;
    AllocVMM(h, 1000, 0);
    VMM().MemIOErrorFunc = &VMMIOErrorFunc;
    ASSERT_NE(h, 0u);
    ASSERT_EQ(KindOf(h), mkDisk);
    EXPECT_EQ(SwapFiles(), std::vector<std::string>{std::to_string(h) + ".mem"});
    Fill(h, 4);
    UnloadVMM(h);
    EXPECT_TRUE(Holds(h, 4));
    FreeVMM(h);
    EXPECT_TRUE(SwapFiles().empty()) << "a swap file outlived its block";
}

TEST_F(VmmTest, ABlockPushedOutWhileItsOwnWriteIsRetriedKeepsItsContentAndFreesOnce) {
    VMM().MemMode = mmNoXMS;
    std::uint32_t h = 0;
    AllocVMM(h, 2000, 0);
    Fill(h, 6);
    // Taken with the block in the heap, so one correct release raises it by exactly 2000 bytes,
    // which are 250 whole units.
    const std::uint32_t freeBefore = MemAvail();
    VMM().MemIOErrorFunc = &BoxLikeRetryFunc;
    swapLog.failNext[SwapOp::Write] = 1;
    testing::internal::CaptureStdout();
    // The write fails, and the box's UnloadAllVMM then pushes this same block out and frees its
    // memory. When the retry returns, the outer call has to notice that the block is already on
    // disk; a second release would print "Invalid Ptr".
    UnloadVMM(h);
    const std::string console = testing::internal::GetCapturedStdout();
    VMM().MemIOErrorFunc = &VMMIOErrorFunc;
    EXPECT_EQ(console.find("Invalid Ptr"), std::string::npos) << console;
    EXPECT_EQ(KindOf(h), mkDisk);
    EXPECT_EQ(MemAvail(), freeBefore + 2000) << "the block's memory was not freed exactly once";
    EXPECT_TRUE(Holds(h, 6)) << "the swap file holds what the box wrote";
}

int asked = 0;
// Would retry whenever asked, so the count shows whether the manager consulted it at all.
int CountingRetryFunc() {
    int code = IOResult();
    VMM().VMMError = static_cast<std::uint16_t>(code);
    if (code == 0) return -1;
    ++asked;
    return 2;
}

TEST_F(VmmTest, WhileTheProgramEndsASwapFailureIsNotPutToTheUser) {
    VMM().MemMode = mmNoXMS;
    std::uint32_t h = 0;
    AllocVMM(h, 2000, 0);
    Fill(h, 9);
    VMM().MemIOErrorFunc = &CountingRetryFunc;
    asked = 0;
    swapLog.failNext[SwapOp::Write] = 1;
    // Sets the flag that marks the exit chain as running, without running it. It is cleared right
    // after the call so that the content check and TearDown work under normal conditions.
    Exit().Running = true;
    UnloadVMM(h);
    Exit().Running = false;
    VMM().MemIOErrorFunc = &VMMIOErrorFunc;
    EXPECT_EQ(asked, 0) << "the user was asked while the program ended";
    EXPECT_EQ(VMM().VMMError, ioDiskWrite);
    EXPECT_EQ(KindOf(h), mkHeap) << "the ignored failure keeps the block in the heap";
    EXPECT_TRUE(Holds(h, 9));
}

TEST_F(VmmTest, EnvironmentRulesMakeSwapOperationsFail) {
    // A rule needs an operation it knows and a count: "write" has no count and "paint" is no
    // operation. In "create:1:3" one creation fails with code 3, which is reported as
    // dosPathNotFound.
    EXPECT_FALSE(SetSwapFaultRules("write"));
    EXPECT_FALSE(SetSwapFaultRules("paint:1"));
    ASSERT_TRUE(SetSwapFaultRules("create:1:3"));
    VMM().MemMode = mmNoXMS;
    // With 1024 bytes left the 2000-byte block cannot go into the heap, so the allocation has to
    // create a swap file and meets the rule.
    LeaveFree(1024);
    std::uint32_t h = 0;
    AllocVMM(h, 2000, 0);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(VMM().VMMError, dosPathNotFound);
    AllocVMM(h, 2000, 0);
    EXPECT_NE(h, 0u) << "the rule was used up";
}

// ---- Handles -------------------------------------------------------------------------------

TEST_F(VmmTest, HandlesCountEveryAttemptAndAreNeverReused) {
    std::uint32_t a = 0, b = 0, c = 0;
    AllocVMM(a, 100, 0);
    EXPECT_EQ(a, 1u);
    VMM().MemMode = mmNoXMS;
    LeaveFree(1024);
    swapLog.failNext[SwapOp::Create] = 1;
    AllocVMM(b, 100, 0);
    EXPECT_EQ(b, 0u) << "the swap file could not be created";
    // The failed attempt used up handle 2 although b came back as 0. The next block therefore gets
    // 3, and the freed handle 1 is not given out again, so an old handle cannot come to mean a new
    // block.
    EXPECT_EQ(VMM().LastHandle, 2u);
    FreeVMM(a);
    AllocVMM(c, 100, 0);
    EXPECT_EQ(c, 3u);
}

TEST_F(VmmTest, InvalidHandlesGiveNilAndTheirCodes) {
    std::uint32_t live = 0, gone = 0;
    AllocVMM(live, 10, 0);
    AllocVMM(gone, 10, 0);
    FreeVMM(gone);
    // Written as a number because FreeVMM has already zeroed gone; the second allocation after a
    // start has handle 2. The three values are no handle, a freed one and one never given out.
    std::uint32_t freedHandle = 2;
    for (std::uint32_t h : {0u, freedHandle, 77u}) {
        // Starts as a valid address so that the null has to come from GetPtrVMM. The calls below
        // report different codes for the same bad handle.
        void* p = &live;
        GetPtrVMM(p, h);
        EXPECT_EQ(p, nullptr) << h;
        EXPECT_EQ(VMM().VMMError, vmeNil) << h;
        std::uint32_t v = h;
        EXPECT_EQ(FindVMM(v), nullptr);
        EXPECT_EQ(v, 0u);
        EXPECT_EQ(VMM().VMMError, vmeBadHandle);
        // The lookup above zeroed v, so the handle is put back before the next call.
        v = h;
        FreeVMM(v);
        EXPECT_EQ(VMM().VMMError, vmeInternalNil);
        UnloadVMM(h);
        EXPECT_EQ(VMM().VMMError, vmeNothingToMove);
        EXPECT_EQ(LockVMM(h), vmeInternalNil);
        EXPECT_FALSE(IsUnlockedVMM(h));
    }
}

// ---- Locks and the reserve ----------------------------------------------------------------------

TEST_F(VmmTest, ALockedBlockStaysWhenEverythingElseGoesOut) {
    std::uint32_t a = 0, b = 0;
    AllocVMM(a, 1000, 0);
    AllocVMM(b, 1000, 0);
    EXPECT_TRUE(IsUnlockedVMM(a));
    EXPECT_EQ(LockVMM(a), 0);
    EXPECT_FALSE(IsUnlockedVMM(a));
    // The lock on a holds it in the heap while b moves to XMS. After the unlock the same call
    // takes a out as well.
    UnloadAllVMM();
    EXPECT_EQ(KindOf(a), mkHeap);
    EXPECT_EQ(KindOf(b), mkXMS);
    UnlockVMM(a);
    UnloadAllVMM();
    EXPECT_EQ(KindOf(a), mkXMS);
}

TEST_F(VmmTest, ABlockLoadedIntoTheReserveCannotBeLocked) {
    Layout layout;
    // 72 KB are 73728 bytes, and the reserve leaves at most 8208 of them. A 10000-byte block
    // therefore starts on disk and can be loaded only into the reserve.
    layout.heap = 72 * 1024;
    layout.mode = mmNoXMS;
    Start(layout);
    ASSERT_NE(VMM().ReserveBlock, nullptr);
    std::uint32_t h = 0;
    AllocVMM(h, 10000, 0);
    ASSERT_EQ(KindOf(h), mkDisk);
    void* p = nullptr;
    GetPtrVMM(p, h);
    ASSERT_EQ(p, VMM().ReserveBlock) << "the heap had less than MinReserve + Size";
    EXPECT_TRUE(VMM().ReserveInUse);
    // The reserve is kept for emergencies, and a lock would tie it up, so locking is refused and
    // the block still counts as unlocked.
    EXPECT_EQ(LockVMM(h), vmeInternalNil);
    EXPECT_TRUE(IsUnlockedVMM(h));
    UnloadVMM(h);
    EXPECT_FALSE(VMM().ReserveInUse) << "leaving the reserve frees it for the next emergency";
}

TEST_F(VmmTest, MaxAvailCountsAFreeReserve) {
    Layout layout;
    layout.heap = 80 * 1024;
    Start(layout);
    // At most 81920 - 65520 = 16400 bytes are left outside the reserve. The 20000 bytes below
    // cannot come from there, so GetMemVMM hands out the reserve itself, and the maximum falls
    // back to this value.
    std::uint32_t heapFree = MaxAvail();
    ASSERT_LT(heapFree, 65520u);
    EXPECT_EQ(MaxAvailVMM(), 65520u);
    void* p = nullptr;
    GetMemVMM(p, 20000);
    EXPECT_EQ(p, VMM().ReserveBlock);
    EXPECT_EQ(MaxAvailVMM(), heapFree);
    // Giving back the reserve only clears its in-use mark and the caller's pointer; the memory
    // stays with the manager.
    FreeMemVMM(p, 20000);
    EXPECT_EQ(p, nullptr);
    EXPECT_FALSE(VMM().ReserveInUse);
    EXPECT_NE(VMM().ReserveBlock, nullptr) << "the reserve stays allocated";
}

TEST_F(VmmTest, AHeapTooSmallForTheReserveIsReportedAtStart) {
    Layout layout;
    // 61440 bytes cannot hold the 65520-byte reserve. The manager still starts, but without a
    // reserve, and the output has to be captured around Start because the message appears there.
    layout.heap = 60 * 1024;
    testing::internal::CaptureStdout();
    Start(layout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(VMM().ReserveBlock, nullptr);
    EXPECT_EQ(VMM().VMMError, vmeOutOfMemory);
    EXPECT_NE(out.find("Требуется еще"), std::string::npos) << out;
    EXPECT_EQ(MaxAvailVMM(), MaxAvail()) << "no reserve to count";
}

TEST_F(VmmTest, ABlockTooLargeForTheHeapStaysWhereItIs) {
    Layout layout;
    layout.heap = 100 * 1024;
    layout.mode = mmNoXMS;
    Start(layout);
    VMM().MsgOnMemError = false;
    std::uint32_t h = 0;
    AllocVMM(h, 65520, 0);
    ASSERT_EQ(KindOf(h), mkDisk);
    LeaveFree(1024);
    // Begins as a valid address, so the null must come from GetPtrVMM. The failed load must leave
    // the block on disk, where its content is.
    void* p = &h;
    GetPtrVMM(p, h);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(VMM().VMMError, vmeOutOfMemory);
    EXPECT_EQ(KindOf(h), mkDisk);
}

// A stack address is reported and not released, yet the caller's pointer is set to null as it is
// after a normal release.
TEST_F(VmmTest, FreeMemVMMRefusesWhatIsNotAHeapBlock) {
    int local = 0;
    void* p = &local;
    testing::internal::CaptureStdout();
    FreeMemVMM(p, sizeof local);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Invalid Ptr in FreeMemVMM!"), std::string::npos);
    EXPECT_EQ(p, nullptr);
}

// ---- Heap exhaustion ------------------------------------------------------------------------

TEST_F(VmmTest, AShortHeapSwapsUnlockedBlocksOutAndTriesAgain) {
    Layout layout;
    layout.heap = 200 * 1024;
    Start(layout);
    std::vector<std::uint32_t> blocks(3);
    for (std::uint32_t& h : blocks) {
        AllocVMM(h, 10000, 0);
        Fill(h, static_cast<unsigned char>(h));
    }
    // The filler is not a manager block, so the room for 5000 bytes can come only from swapping
    // out the three handles. A plain GetMem triggers this, because the manager answers the heap's
    // shortages.
    LeaveFree(2000);
    void* p = GetMem(5000);  // with MinReserve it needs a hole that only a swap-out makes
    EXPECT_NE(p, nullptr);
    for (std::uint32_t h : blocks) EXPECT_EQ(KindOf(h), mkXMS) << h;
    FreeMem(p, 5000);
    for (std::uint32_t h : blocks) EXPECT_TRUE(Holds(h, static_cast<unsigned char>(h))) << h;
}

TEST_F(VmmTest, AShortageWithMessagesOffIsSilent) {
    VMM().MsgOnMemError = false;
    // With messages off the request returns null even though halting is on. The whole heap size
    // can never be had here, since the reserve takes part of it.
    VMM().HaltOnMemError = true;
    testing::internal::CaptureStdout();
    void* p = GetMem(HeapSize());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(VMM().VMMError, vmeOutOfMemory);
    EXPECT_EQ(out, "");
    EXPECT_EQ(waits, 0);
}

TEST_F(VmmTest, AShortageIsReportedOnTheConsoleAndWaitsForEnter) {
    testing::internal::CaptureStdout();
    // Called directly to check the text: a byte count is printed for 12345 and left out for 0.
    // Without the counting function the call would wait for Enter.
    OutOfMemory(12345);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(VMM().VMMError, vmeOutOfMemory);
    EXPECT_NE(out.find("Недостаточно памяти для работы модуля VMM!"), std::string::npos) << out;
    EXPECT_NE(out.find("Требуется еще 12345 байт"), std::string::npos) << out;
    EXPECT_NE(out.find("Нажмите <ВВОД> ..."), std::string::npos) << out;
    EXPECT_EQ(waits, 1);
    testing::internal::CaptureStdout();
    OutOfMemory(0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Требуется"), std::string::npos) << "no byte count for 0";
}

// A shortage that stops the program is a failure: it ends with the manager's code
// (1020, which a process status holds as 1020 mod 256 without the error unit).
TEST_F(VmmTest, AShortageHaltsWithTheOutOfMemoryCodeWhenHaltOnMemErrorIsOn) {
    EXPECT_EXIT(
        {
            VMM().HaltOnMemError = true;
            OutOfMemory(10);
        },
        testing::ExitedWithCode(vmeOutOfMemory % 256), "");
}

// ---- Chains -----------------------------------------------------------------------------------

TEST_F(VmmTest, AChainIsCutIntoBlocksAndFreedWhole) {
    std::uint32_t before = HeapBlockCount();
    std::uint32_t h = 0;
    // 131140 bytes become two blocks of the largest size, 65520, and a last one of 100. The tag is
    // repeated on each block, and NextBlock links them until it reaches 0.
    AllocChainVMM(h, 65520 * 2 + 100, MakeTag("Imge"));
    ASSERT_NE(h, 0u);
    std::vector<std::uint16_t> sizes;
    for (std::uint32_t b = h; b != 0;) {
        std::uint32_t v = b;
        TMemDesc* d = FindVMM(v);
        ASSERT_NE(d, nullptr);
        sizes.push_back(d->Size);
        EXPECT_EQ(d->Tag, MakeTag("Imge"));
        b = d->NextBlock;
    }
    EXPECT_EQ(sizes, (std::vector<std::uint16_t>{65520, 65520, 100}));
    // Moves the blocks out of the heap first, so FreeChainVMM has to release whatever store each
    // of them is in, and not only heap memory.
    UnloadAllVMM();
    FreeChainVMM(h);
    EXPECT_EQ(h, 0u);
    EXPECT_TRUE(HandleList().empty());
    EXPECT_EQ(HeapBlockCount(), before);
    EXPECT_EQ(XMSBlockCount(), 0u);
    EXPECT_TRUE(SwapFiles().empty());
}

TEST_F(VmmTest, LinkVMMAppendsAtTheEndAndDropsLinksToNoBlock) {
    std::uint32_t a = 0, b = 0, c = 0;
    AllocVMM(a, 10, 0);
    AllocVMM(b, 10, 0);
    AllocVMM(c, 10, 0);
    // LinkVMM follows the chain from a to its last block. The invented link 999 names no block, so
    // b counts as the end and its link is replaced by c.
    LinkVMM(a, b);
    std::uint32_t v = b;
    FindVMM(v)->NextBlock = 999;  // a stale link
    LinkVMM(a, c);
    v = b;
    EXPECT_EQ(FindVMM(v)->NextBlock, c);
    std::uint32_t head = a;
    FreeChainVMM(head);
    EXPECT_TRUE(HandleList().empty());
}

TEST_F(VmmTest, AFailedChainLeavesNoBlockBehind) {
    Layout layout;
    layout.heap = 100 * 1024;
    layout.xmsKB = 0;
    layout.mode = mmNoXMS;
    Start(layout);
    // The chain needs four blocks, three of 65520 bytes and one of 3440. When one creation fails,
    // the blocks already made are freed and h is 0, so the caller has nothing to clean up.
    swapLog.failNext[SwapOp::Create] = 1;
    swapLog.failCode = dosAccessDenied;
    // The first block goes to the heap or disk, the second fails at its swap file.
    std::uint32_t h = 0;
    AllocChainVMM(h, 200000, 0);
    EXPECT_EQ(h, 0u);
    EXPECT_NE(VMM().VMMError, 0);
    EXPECT_TRUE(HandleList().empty());
    EXPECT_TRUE(SwapFiles().empty());
}

// ---- The exit step ------------------------------------------------------------------------------

TEST_F(VmmTest, ANormalEndLeavesNoBlockAndNoSwapFile) {
    std::uint32_t h = 0;
    AllocChainVMM(h, 150000, 0);
    // Changing the mode between the steps spreads the blocks: the chain and d go to disk, x goes
    // to XMS. The end then has to clear both stores as well as the heap.
    VMM().MemMode = mmNoXMS;
    std::uint32_t d = 0;
    AllocVMM(d, 3000, 0);
    UnloadAllVMM();
    VMM().MemMode = mmXMS;
    std::uint32_t x = 0;
    AllocVMM(x, 3000, 0);
    UnloadVMM(x);
    ASSERT_FALSE(SwapFiles().empty());
    // The lookup leaves a bad-handle code in VMMError. VMMDone must not take that for a failure of
    // the manager, or the swap files would stay.
    std::uint32_t bad = 12345;
    FindVMM(bad);  // a failed lookup is not a failure of the manager
    VMMDone();
    EXPECT_TRUE(SwapFiles().empty());
    EXPECT_EQ(HeapBlockCount(), 0u);
    EXPECT_EQ(XMSBlockCount(), 0u);
}

TEST_F(VmmTest, AMemoryManagerFailureLeavesTheSwapFilesInPlace) {
    struct Case {
        const char* what;
        int exitCode;
        std::uint16_t vmmError;
    } const cases[] = {
        {"run-time error 1050", 1050, vmeXMS},
        {"a manager code as exit code", 1031, 0},
        {"halt after a shortage", 0, vmeOutOfMemory},
        {"swap-file I/O given up", 101, ioDiskWrite},
    };
    for (const Case& c : cases) {
        Start(Layout{});
        VMM().MemMode = mmNoXMS;
        std::uint32_t h = 0;
        AllocVMM(h, 3000, 0);
        UnloadVMM(h);
        // Either the exit code or VMMError alone can mark the end as a manager failure, and the
        // rows try both. The files are then kept.
        Exit().ExitCode = c.exitCode;
        VMM().VMMError = c.vmmError;
        VMMDone();
        EXPECT_EQ(SwapFiles().size(), 1u) << c.what;
        Exit().ExitCode = 0;
        // VMMDone left its files on purpose, so the test removes them. The directory is made again
        // because TEMP still names it and the next Start does not create another.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
}

TEST_F(VmmTest, TheExitStepRunsLastOnTheExitChain) {
    std::uint32_t h = 0;
    VMM().MemMode = mmNoXMS;
    AllocVMM(h, 3000, 0);
    UnloadVMM(h);
    // The step is given as a lambda without captures, so it reaches the fixture and reports its
    // result through static variables.
    static VmmTest* self = this;
    static bool sawFiles = false;
    // Added after the manager's own step but run before it, so the swap files still exist here.
    // They are gone once RunExitProcs returns.
    AddExitProc([] { sawFiles = !self->SwapFiles().empty(); });
    RunExitProcs();
    EXPECT_TRUE(sawFiles) << "a later unit still sees its blocks";
    EXPECT_TRUE(SwapFiles().empty());
}

// ---- The default arena
// ----------------------------------------------------------------------------

TEST_F(VmmTest, TheDefaultArenaKeepsThreeFullScreensInTheHeapAndMovesTheFourthOut) {
    Layout layout;
    layout.heap = DefaultHeapSize;
    Start(layout);
    // That is 112004 bytes, so each image is a chain of two blocks, 65520 and 46484.
    const std::uint32_t screen = 4 + 80 * 4 * 350;  // a saved 640x350 screen
    std::vector<std::uint32_t> images(4);
    for (std::uint32_t& h : images) AllocChainVMM(h, screen, MakeTag("Imge"));
    // True only if the whole chain is in the heap; one block elsewhere or a broken link makes it
    // false.
    auto inHeap = [&](std::uint32_t head) {
        for (std::uint32_t b = head; b != 0;) {
            std::uint32_t v = b;
            TMemDesc* d = FindVMM(v);
            if (d == nullptr || d->Kind != mkHeap) return false;
            b = d->NextBlock;
        }
        return true;
    };
    EXPECT_TRUE(inHeap(images[0]));
    EXPECT_TRUE(inHeap(images[1]));
    EXPECT_TRUE(inHeap(images[2]));
    EXPECT_FALSE(inHeap(images[3]));
}

// ---- Nothing is lost
// -------------------------------------------------------------------------------

std::mt19937 faultRandom;
int injectedFaults = 0;
// Fails about one operation in five. The generator is seeded by the test, so the same build
// repeats the same faults.
int RandomFault(SwapOp, std::uint32_t) {
    if (std::uniform_int_distribution<int>(0, 4)(faultRandom) != 0) return 0;
    ++injectedFaults;
    return ioDiskWrite;
}
int RetryFunc() {
    int code = IOResult();
    VMM().VMMError = static_cast<std::uint16_t>(code);
    return code == 0 ? -1 : 2;
}

// Reads a block from wherever it is, without moving it.
std::vector<unsigned char> Peek(const TMemDesc& d) {
    // One spare byte leaves room for a length rounded up to even, as XMS moves take even lengths;
    // resize drops it again.
    std::vector<unsigned char> bytes(d.Size + 1u);
    switch (d.Kind) {
        case mkHeap:
            std::memcpy(bytes.data(), reinterpret_cast<const void*>(d.Data), d.Size);
            break;
        case mkXMS:
            CopyFromXMS(d.Size, bytes.data(), static_cast<std::uint16_t>(d.Data), 0);
            break;
        case mkDisk: {
            std::ifstream in(SwapFileName(d.Handle, static_cast<std::uint32_t>(d.Data)),
                             std::ios::binary);
            in.read(reinterpret_cast<char*>(bytes.data()), d.Size);
            break;
        }
    }
    bytes.resize(d.Size);
    return bytes;
}

// Applies random operations to the manager and keeps the expected content in model. After each
// step that is not cut short by a failed allocation, the manager must list exactly the model's
// blocks with the model's bytes, wherever they are.
void RandomWorkload(VmmTest* t, unsigned seed, int steps) {
    std::mt19937 rnd(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd); };
    std::map<std::uint32_t, std::vector<unsigned char>> model;
    std::map<std::uint8_t, int> kindsSeen;
    // Needs a model that is not empty: the first branch below runs while there are fewer than four
    // blocks, so the others have some to pick from.
    auto anyLive = [&] {
        auto it = model.begin();
        std::advance(it, pick(static_cast<int>(model.size())));
        return it->first;
    };
    for (int step = 0; step < steps; ++step) {
        int op = pick(10);
        if (model.size() < 4 || op < 3) {
            // One block in four may have any size up to 65520 and the others stay within 12000, so
            // large blocks keep pushing the small ones around.
            std::uint16_t size =
                static_cast<std::uint16_t>(pick(4) == 0 ? 1 + pick(65520) : 1 + pick(12000));
            std::uint32_t h = 0;
            AllocVMM(h, size, 0);
            // An allocation may fail under injected faults or short memory. It leaves no block, so
            // the model stays as it is.
            if (h == 0) continue;
            void* p = nullptr;
            GetPtrVMM(p, h);
            if (p == nullptr) {
                // The block exists but could not be loaded to be filled. It is freed, or the
                // manager would list a block that the model does not know.
                FreeVMM(h);
                continue;
            }
            std::vector<unsigned char> bytes(size);
            for (auto& b : bytes) b = static_cast<unsigned char>(rnd());
            std::memcpy(p, bytes.data(), size);
            model[h] = std::move(bytes);
        } else if (op == 3 && model.size() > 20) {
            std::uint32_t h = anyLive();
            // Erased first, because FreeVMM zeroes h and the key would be lost.
            model.erase(h);
            FreeVMM(h);
            ASSERT_EQ(h, 0u);
        } else if (op == 4) {
            std::uint32_t h = anyLive();
            void* p = nullptr;
            GetPtrVMM(p, h);
            if (p != nullptr) {
                auto& bytes = model[h];
                std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(bytes.size())));
                // Adds 1 to 255, which modulo 256 always gives a different byte. If the change
                // were missed at the next swap-out, the old file would come back and fail the
                // comparison.
                bytes[at] = static_cast<unsigned char>(bytes[at] + 1 + pick(255));
                static_cast<unsigned char*>(p)[at] = bytes[at];
            }
        } else if (op == 5) {
            LoadVMM(anyLive());
        } else if (op == 6) {
            UnloadVMM(anyLive());
        } else if (op == 7 && pick(8) == 0) {
            UnloadAllVMM();
        } else if (op == 8) {
            std::uint32_t h = anyLive();
            // Locks are not recorded in the model, since they may affect where a block is but
            // never what it holds.
            if (pick(2) == 0)
                LockVMM(h);
            else
                UnlockVMM(h);
        } else {
            std::uint32_t h = anyLive();
            void* p = nullptr;
            GetPtrVMM(p, h);
            if (p != nullptr) {
                ASSERT_EQ(std::memcmp(p, model[h].data(), model[h].size()), 0) << "step " << step;
            }
        }
        ASSERT_EQ(HandleList().size(), model.size()) << "step " << step;
        // Checking all blocks, not just the one used, catches damage to a neighbour at the step
        // that caused it.
        for (const TMemDesc* d : HandleList()) {
            ++kindsSeen[d->Kind];
            auto it = model.find(d->Handle);
            ASSERT_NE(it, model.end()) << "step " << step;
            ASSERT_TRUE(Peek(*d) == it->second)
                << "block " << d->Handle << " (" << KindName(d->Kind) << ") changed at step "
                << step;
        }
    }
    (void)t;
    // The workload is only worth something when every store took part.
    EXPECT_GT(kindsSeen[mkHeap], 0);
    EXPECT_GT(kindsSeen[mkXMS], 0);
    EXPECT_GT(kindsSeen[mkDisk], 0);
    std::printf("block states seen: heap %d, XMS %d, disk %d\n", kindsSeen[mkHeap],
                kindsSeen[mkXMS], kindsSeen[mkDisk]);
}

TEST_F(VmmTest, RandomWorkLosesNoByte) {
    Layout layout;
    // Small stores are chosen so that the workload overflows the heap into XMS and XMS into swap
    // files. RandomWorkload fails if one of the three was not used.
    layout.heap = 160 * 1024;
    layout.xmsKB = 192;
    layout.reserved = 16384;
    layout.minReserve = 1024;
    Start(layout);
    VMM().MsgOnMemError = false;
    RandomWorkload(this, 1, 3000);
}

// The counterpart of RetryFunc: it answers 1, so a failed swap-out leaves the block where it was
// and a failed load returns null, which the workload accepts.
int IgnoreFunc() {
    int code = IOResult();
    VMM().VMMError = static_cast<std::uint16_t>(code);
    return code == 0 ? -1 : 1;
}

TEST_F(VmmTest, RandomWorkWithSwapFailuresAnsweredRetryOrIgnoreLosesNoByte) {
    struct Case {
        const char* what;
        TMemIOErrorFunc func;
    } const cases[] = {
        {"retry", &RetryFunc},
        {"ignore", &IgnoreFunc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout;
        layout.heap = 160 * 1024;
        layout.xmsKB = 128;
        layout.reserved = 16384;
        layout.minReserve = 1024;
        Start(layout);
        VMM().MsgOnMemError = false;
        faultRandom.seed(7);
        // Has to follow Start, which installs the logging function. The fault generator is seeded
        // again for each row, so both answers begin with the same series of random draws.
        SetSwapFaultFunc(&RandomFault);
        VMM().MemIOErrorFunc = c.func;
        injectedFaults = 0;
        RandomWorkload(this, 2, 2000);
        // Makes sure that the faults really happened; without them the run would only repeat the
        // plain workload.
        EXPECT_GT(injectedFaults, 100);
        VMM().MemIOErrorFunc = &VMMIOErrorFunc;
    }
}

}  // namespace

// The swap files' content hash gives the same value in the wide registers as lane by
// lane, for every length around the 64-byte groups and for contents that differ in one
// byte anywhere.
TEST(BlockContentHash, WideAndLaneByLaneAgreeAndSeeEveryChangedByte) {
    std::vector<unsigned char> block(1200);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 131 + 7);
    // The lengths lie just below, at and above 64, 128 and 512 bytes, where whole groups end and a
    // remainder begins, and 0 covers the empty block.
    for (std::size_t size : {0, 1, 7, 8, 63, 64, 65, 127, 128, 200, 511, 512, 513, 1000, 1200}) {
        const std::uint64_t h = BlockContentHash(block.data(), size, false);
        EXPECT_EQ(BlockContentHash(block.data(), size, true), h) << size << " bytes";
        for (std::size_t at = 0; at < size; at += 13) {
            // Flips one bit at every thirteenth position and flips it back below, so each
            // comparison differs from the original in a single byte.
            block[at] ^= 0x10;
            EXPECT_NE(BlockContentHash(block.data(), size, true), h) << size << " bytes, " << at;
            EXPECT_NE(BlockContentHash(block.data(), size, false), h) << size << " bytes, " << at;
            block[at] ^= 0x10;
        }
    }
    // Moved content is changed content: two 64-byte groups swapped, in one lane row or two.
    std::mt19937 random(20);
    // Random bytes are needed here: the pattern above repeats every 256 bytes, so the groups at 0,
    // 512 and 1024 would be equal and swapping them would change nothing.
    for (unsigned char& byte : block) byte = static_cast<unsigned char>(random());
    const std::uint64_t whole = BlockContentHash(block.data(), block.size(), true);
    for (std::size_t other : {64, 512, 1024}) {
        std::vector<unsigned char> moved = block;
        // Exchanges the first 64 bytes with those at the given offset; the farthest ends at 1088,
        // within the 1200 bytes. A hash that merely added up its groups would not notice.
        std::swap_ranges(moved.begin(), moved.begin() + 64, moved.begin() + other);
        EXPECT_NE(BlockContentHash(moved.data(), moved.size(), true), whole) << other;
        EXPECT_NE(BlockContentHash(moved.data(), moved.size(), false), whole) << other;
    }
}
