#include "support/exitchain.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
    InsertExitProc([] { trace += "z"; }, 1);
    RunExitProcs();
    EXPECT_EQ(trace, "baz");
    EXPECT_EQ(ExitProcCount(), 0);
}

TEST_F(ExitChainTest, ProcedureAddedDuringTheRunIsCalledToo) {
    AddExitProc([] {
        trace += "a";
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
    InsertExitProc([] { trace += "b"; }, 5);
    RunExitProcs();
    EXPECT_EQ(trace, "ba");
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
                std::fprintf(stderr, "code=%d addr=%d", Exit().ExitCode,
                             Exit().ErrorAddr != 0 ? 1 : 0);
            });
            RunError(201);
        },
        ::testing::ExitedWithCode(201), "code=201 addr=1");
}

}  // namespace
