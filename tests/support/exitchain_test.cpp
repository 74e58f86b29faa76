/*
 * Checks the list of procedures that run when the program ends. The plain tests register
 * procedures, run the chain in this process and read the order of calls from a shared trace
 * string. The tests that really end the program do so in a child process and check its exit code
 * and what the procedures wrote to stderr. The chain belongs to the whole process, so
 * ExitChainInit comes first in each test.
 */
#include "support/exitchain.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Some compilers tell of the sanitizer through __has_feature instead of a macro. The test is
// nested because a preprocessor without __has_feature could not parse it in the #elif line.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Global, so that procedures without captures can write to it.
std::string trace;

class ExitChainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ExitChainInit();
        trace.clear();
    }
};

TEST_F(ExitChainTest, RunsFromLastToFirstAndInsertAtOneRunsLast) {
    AddExitProc([] { trace += "a"; });
    AddExitProc([] { trace += "b"; });
    // The chain runs from the highest position down. With a at 1 and b at 2, inserting z at 1
    // gives z, a, b, which runs as "baz".
    InsertExitProc([] { trace += "z"; }, 1);
    RunExitProcs();
    EXPECT_EQ(trace, "baz");
    EXPECT_EQ(ExitProcCount(), 0);
}

TEST_F(ExitChainTest, ProcedureAddedDuringTheRunIsCalledToo) {
    AddExitProc([] {
        trace += "a";
        // The new entry is added while the chain is already running, so the run must go on until
        // the chain is empty and not for a count taken at the start.
        AddExitProc([] { trace += "late"; });
    });
    RunExitProcs();
    EXPECT_EQ(trace, "alate");
}

TEST_F(ExitChainTest, ClearCallsNothing) {
    AddExitProc([] { trace += "a"; });
    ClearExitProcs();
    RunExitProcs();
    EXPECT_EQ(trace, "");
}

TEST_F(ExitChainTest, InsertBeyondTheEndAppends) {
    AddExitProc([] { trace += "a"; });
    // Position 5 in a chain of one entry becomes position 2, so b runs before a.
    InsertExitProc([] { trace += "b"; }, 5);
    RunExitProcs();
    EXPECT_EQ(trace, "ba");
}

// A registration without a procedure or before position 1 is a contract break; a
// release build keeps the entry (skipped when the chain runs) and puts it first.
TEST(ExitChainDeathTest, RegistrationsOutsideTheContractStopADebugBuild) {
    struct Case {
        const char* name;
        void (*call)();
        const char* message;
        const char* releaseTrace;
    } const cases[] = {
        {"add without a procedure", [] { AddExitProc(nullptr, "none"); },
         "contract broken: AddExitProc: no procedure", "a"},
        {"insert without a procedure", [] { InsertExitProc(nullptr, 1, "none"); },
         "contract broken: InsertExitProc: no procedure", "a"},
        {"insert at 0", [] { InsertExitProc([] { trace += "z"; }, 0); },
         "contract broken: InsertExitProc: the position is below 1", "az"},
    };
    for (const Case& c : cases) {
        ExitChainInit();
        trace.clear();
        AddExitProc([] { trace += "a"; });
        // In a debug build the call runs in a child that must die. With NDEBUG it runs right here,
        // so the chain it changed can be run below.
        EXPECT_DEBUG_DEATH(c.call(), c.message) << c.name;
#ifdef NDEBUG
        RunExitProcs();
        EXPECT_EQ(trace, c.releaseTrace) << c.name;
#endif
    }
}

TEST(ExitChainDeathTest, HaltRunsTheChainAndEndsWithTheCode) {
    EXPECT_EXIT(
        {
            ExitChainInit();
            AddExitProc([] { std::fputs("cleaned", stderr); });
            Halt(7);
        },
        ::testing::ExitedWithCode(7), "cleaned");
}

TEST(ExitChainDeathTest, RunErrorRecordsCodeAndAddressForTheChain) {
    EXPECT_EXIT(
        {
            ExitChainInit();
            AddExitProc([] {
                // The address differs between builds, so only its presence is printed.
                std::fprintf(stderr, "code=%d addr=%d", Exit().ExitCode,
                             Exit().ErrorAddr != 0 ? 1 : 0);
            });
            RunError(201);
        },
        ::testing::ExitedWithCode(201), "code=201 addr=1");
}

// The procedure that calls Halt(0) was added last and so runs first. The remaining one must still
// run and see 201, not 0.
TEST(ExitChainDeathTest, HaltDuringTheChainKeepsTheCodeTheProgramIsEndingWith) {
    EXPECT_EXIT(
        {
            ExitChainInit();
            AddExitProc([] { std::fprintf(stderr, "last code=%d", Exit().ExitCode); });
            AddExitProc([] { Halt(0); });
            RunError(201);
        },
        ::testing::ExitedWithCode(201), "last code=201");
}

int* volatile lostMemory = nullptr;
// The volatile pointer and noinline keep the allocation from being optimized away. Clearing the
// pointer drops the last reference, since memory that can still be reached is not reported as a
// leak.
[[gnu::noinline]] void LoseSomeMemory() {
    lostMemory = new int[20];
    lostMemory = nullptr;
}

TEST(ExitChainDeathTest, UnderTheAddressSanitizerHaltReportsMemoryThatLeaked) {
    if (!kAddressSanitizer) GTEST_SKIP() << "built without the address sanitizer";
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options != nullptr && std::strstr(options, "detect_leaks=0") != nullptr)
        GTEST_SKIP() << "leak detection is off";
    // Halt(0) would end with 0 if the leak check were skipped, so any other ending is accepted
    // together with the report on stderr.
    EXPECT_EXIT(
        {
            ExitChainInit();
            LoseSomeMemory();
            Halt(0);
        },
        [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }, "LeakSanitizer");
}

}  // namespace
