// The program's clock: the host's (virtual in the headless host), a monotonic real
// one without a host, and the waits on things outside the host that a virtual
// clock counts.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host_headless.h"
#include "platform/input.h"

namespace host {
namespace {

class ClockTest : public ::testing::Test {
  protected:
    HeadlessHost* Install(const std::string& script) {
        InputInit();
        HeadlessOptions options;
        options.script = script;
        std::string error;
        auto h = HeadlessHost::Create(options, error);
        EXPECT_TRUE(h) << error;
        HeadlessHost* raw = h.get();
        SetHost(std::move(h));
        return raw;
    }
    void TearDown() override {
        InputInit();
        SetHost(nullptr);
    }
};

// On the headless host the clock moves only as the program waits, works or waits
// on something outside: whatever real time passes meanwhile.
TEST_F(ClockTest, OnTheHeadlessHostTheClockMovesOnlyByWaitsAndWork) {
    HeadlessHost* h = Install("");
    struct Step {
        const char* what;
        void (*act)(HeadlessHost&);
        std::uint64_t now;
    };
    const Step steps[] = {
        {"nothing yet", [](HeadlessHost&) {}, 0},
        {"a wait for input", [](HeadlessHost&) { PumpInput(300, false); }, 300},
        {"a poll", [](HeadlessHost&) { PumpInput(0, false); }, 300},
        {"work", [](HeadlessHost& host) { host.Elapse(45); }, 345},
        {"a print command that does not answer", [](HeadlessHost&) { Waited(20); }, 365},
        {"a day of waiting", [](HeadlessHost&) { PumpInput(86400000, false); }, 86400365},
    };
    for (const Step& step : steps) {
        step.act(*h);
        EXPECT_EQ(NowMs(), step.now) << step.what;
        EXPECT_EQ(NowMs(), h->ClockMs()) << step.what;
    }
}

// Time waited on something outside counts for the script's waits, as the
// program's own waits do, but is not work: a busy step waits for work.
TEST_F(ClockTest, WaitingOutsideRunsTheScriptsWaitsButIsNotWork) {
    Install("wait 100\nkey Ctrl+Pause\nbusy\nkey Esc");
    PumpInput(0, false);
    for (int i = 0; i < 4; ++i) Waited(20);
    PumpInput(0, false);
    EXPECT_EQ(BreaksSeen(), 0u) << "the wait ran out early";
    Waited(20);
    PumpInput(0, false);
    EXPECT_EQ(BreaksSeen(), 1u) << "the wait did not run out on the time waited outside";
    for (int i = 0; i < 3; ++i) {
        Waited(20);
        PumpInput(0, false);
    }
    EXPECT_FALSE(KeyWaiting()) << "the busy step passed without work";
    CurrentHost()->Elapse(20);
    PumpInput(0, false);
    EXPECT_EQ(TakeKey(), 27) << "work lets the step after the busy step through";
}

// A timer started on one host and read on the next (tests install hosts anew)
// sees no time pass rather than ages.
TEST_F(ClockTest, TheTimeSinceAReadingOnAnotherHostIsNoneNotAges) {
    Install("");
    PumpInput(5000, false);
    const std::uint64_t since = NowMs();
    EXPECT_EQ(MsSince(since), 0u);
    PumpInput(250, false);
    EXPECT_EQ(MsSince(since), 250u);
    Install("");
    EXPECT_EQ(NowMs(), 0u);
    EXPECT_EQ(MsSince(since), 0u);
}

// Without a host (gradtable, the tools) the clock is real and never goes back.
TEST_F(ClockTest, WithoutAHostTheClockIsRealAndNeverGoesBack) {
    SetHost(nullptr);
    std::uint64_t last = NowMs();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = NowMs();
        ASSERT_GE(now, last);
        last = now;
    }
    PumpInput(30, false);  // without a host a wait is a real sleep
    EXPECT_GE(MsSince(last), 30u);
}

}  // namespace
}  // namespace host
