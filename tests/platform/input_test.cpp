// The input pump: type-ahead, pointer state, lock flags, pacing of polls, the
// routing of Ctrl-Break, the emergency key and the end of input.
#include "platform/input.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "platform/clock.h"
#include "platform/host_headless.h"

namespace host {
namespace {

int gEnds = 0, gBreaks = 0, gEmergencies = 0, gFrames = 0;
std::uint8_t gPixels[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
Rgb gPalette[16];

void CountEnd() {
    ++gEnds;
}
void CountBreak() {
    ++gBreaks;
}
void CountEmergency() {
    ++gEmergencies;
}
bool Source(Frame& f) {
    ++gFrames;
    f.pixels = gPixels;
    f.width = 4;
    f.height = 2;
    f.pitch = 4;
    f.palette = gPalette;
    return true;
}

class InputTest : public ::testing::Test {
  protected:
    HeadlessHost* Start(const std::string& script) {
        InputInit();
        gEnds = gBreaks = gEmergencies = gFrames = 0;
        HeadlessOptions options;
        options.script = script;
        std::string error;
        auto h = HeadlessHost::Create(options, error);
        EXPECT_TRUE(h) << error;
        HeadlessHost* raw = h.get();
        SetHost(std::move(h));
        std::string ignored;
        raw->OpenScreen(640, 350, ignored);
        SetEndHandler(&CountEnd);
        return raw;
    }
    void TearDown() override {
        InputInit();
        SetHost(nullptr);
    }
};

TEST_F(InputTest, KeysQueueInOrderAndCanBeDiscarded) {
    Start("text ab\nkey F1\nkey Ctrl+Y");
    for (int i = 0; i < 4; ++i) PumpInput(IdleWaitMs, true);
    EXPECT_EQ(TakeKey(), 'a');
    EXPECT_EQ(TakeKey(), 'b');
    EXPECT_EQ(TakeKey(), -59);
    EXPECT_TRUE(KeyWaiting());
    DiscardKeys();
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(TakeKey(), 0);
}

TEST_F(InputTest, APollThatFindsNothingTwiceWaitsForInput) {
    HeadlessHost* h = Start("key Esc");
    PollInput();
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(h->ClockMs(), 0u);
    PollInput();  // the second empty poll in a row waits, and the script types
    EXPECT_TRUE(KeyWaiting());
}

TEST_F(InputTest, PointerFollowsPressAndRelease) {
    Start("press 100 50\nrelease 101 51");
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(Pointer().buttons, unsigned{kButtonLeft});
    EXPECT_EQ(Pointer().x, 100);
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(Pointer().buttons, 0u);
    EXPECT_EQ(Pointer().y, 51);
}

// After a wait the script's steps come as soon as they may: the press and the
// release of this click arrive in one pump, as a quick click does on a display.
constexpr const char* kQuickClick = "wait 5\npress 100 50\nwait 0\nrelease 100 50";

TEST_F(InputTest, AQuickClickIsReadAsDownOnceThenUp) {
    Start(kQuickClick);
    PumpInput(IdleWaitMs, true);
    ASSERT_EQ(Pointer().buttons, 0u) << "press and release did not come in together";
    EXPECT_EQ(ReadPointer().buttons, unsigned{kButtonLeft});
    EXPECT_EQ(ReadPointer().buttons, 0u);
}

TEST_F(InputTest, APollThatTakesInAQuickClickDoesNotCountAsFindingNothing) {
    // The pointer is already where the click comes: only the click is new.
    Start(std::string("move 100 50\n") + kQuickClick + "\nkey Esc");
    for (int i = 0; i < 4; ++i) PollInput();  // the move, an empty poll, the click
    PollInput();  // after a poll that found the click: no wait, so no next step
    EXPECT_FALSE(KeyWaiting()) << "the key after the click came before the click was read";
    EXPECT_EQ(ReadPointer().buttons, unsigned{kButtonLeft});
}

TEST_F(InputTest, AHeldButtonReadsDownUntilItsRelease) {
    Start("press 100 50\nrelease 100 50");
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(ReadPointer().buttons, unsigned{kButtonLeft});
    EXPECT_EQ(ReadPointer().buttons, unsigned{kButtonLeft});
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(ReadPointer().buttons, 0u);
}

TEST_F(InputTest, BreakAndEmergencyKeysGoToTheirHandlersNotTheTypeAhead) {
    Start("key Ctrl+Pause\nkey Alt+Pause\nkey Pause");
    SetBreakHandler(&CountBreak);
    SetEmergencyHandler(&CountEmergency);
    for (int i = 0; i < 3; ++i) PumpInput(IdleWaitMs, true);
    EXPECT_EQ(gBreaks, 1);
    EXPECT_EQ(gEmergencies, 1);
    EXPECT_FALSE(KeyWaiting());
}

TEST_F(InputTest, SigintCountsAsCtrlBreak) {
    Start("");
    SetBreakHandler(&CountBreak);
    std::raise(SIGINT);
    PumpInput(0, false);
    EXPECT_EQ(gBreaks, 1);
}

TEST_F(InputTest, InsertAndScrollLockShowInTheFlagByte) {
    Start("key Ins\nkey ScrollLock\nkey Ins\nkey Ins");
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(KeyFlags(), 0x80);
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(KeyFlags(), 0x90);
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(KeyFlags(), 0x10);
    EXPECT_EQ(TakeKey(), -82);  // Ins is still a key
}

TEST_F(InputTest, EndOfScriptCallsTheEndHandlerOnceAndWaitsStopBlocking) {
    HeadlessHost* h = Start("key Esc");
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(gEnds, 0);
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(gEnds, 1);
    EXPECT_TRUE(EndRequested());
    const auto t = h->ClockMs();
    PumpInput(IdleWaitMs, true);
    EXPECT_EQ(gEnds, 1);
    EXPECT_EQ(h->ClockMs(), t);
}

// Work reports itself once its time is due: before that the host hears nothing
// (a busy step waits), then the host counts the work and its poll takes the step
// after the busy step, and the picture is presented without waiting.
TEST_F(InputTest, WorkIsReportedOnlyWhenItsTimeIsDueAndThenLetsTheBusyStepPass) {
    Start("busy\nkey Esc");
    SetFrameSource(&Source);
    BeginWork();
    EXPECT_FALSE(WorkReportDue(3600 * 1000)) << "an hour of work reported early";
    PumpWhileBusy();
    EXPECT_FALSE(KeyWaiting()) << "the busy step passed without work";
    EXPECT_EQ(gFrames, 1);
    EXPECT_TRUE(WorkReportDue(0));
    PumpWhileBusy();
    EXPECT_EQ(TakeKey(), 27);
    EXPECT_EQ(gFrames, 2);
}

TEST_F(InputTest, ThePictureIsPresentedBeforeWaitingAndAtTheEnd) {
    HeadlessHost* h = Start("key a");
    SetFrameSource(&Source);
    PumpInput(0, false);
    EXPECT_EQ(gFrames, 0);  // a poll does not present
    PumpInput(IdleWaitMs, true);
    int w = 0, hh = 0;
    const std::vector<std::uint8_t> picture = h->Picture(w, hh);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(hh, 2);
    EXPECT_EQ(picture, std::vector<std::uint8_t>(gPixels, gPixels + 8));
    gPixels[0] = 9;
    FinishHost();
    EXPECT_EQ(h->Picture(w, hh)[0], 9);
    gPixels[0] = 1;
}

using InputDeathTest = InputTest;

// A source that says it has a picture gives its pixels and palette: one without
// them is a contract break, which a release build does not present.
TEST_F(InputDeathTest, APictureWithoutPixelsOrPaletteIsAContractBreak) {
    struct Case {
        const char* name;
        FrameSource source;
    } const cases[] = {
        {"no pixels",
         [](Frame& f) {
             Source(f);
             f.pixels = nullptr;
             return true;
         }},
        {"no palette",
         [](Frame& f) {
             Source(f);
             f.palette = nullptr;
             return true;
         }},
    };
    for (const Case& c : cases) {
        HeadlessHost* h = Start("");
        SetFrameSource(c.source);
        EXPECT_DEBUG_DEATH(PresentNow(),
                           "contract broken: PresentNow: the frame source gave a picture without "
                           "pixels or palette")
            << c.name;
#ifdef NDEBUG
        int w = 0, hh = 0;
        EXPECT_EQ(h->Picture(w, hh), std::vector<std::uint8_t>(640 * 350, 0)) << c.name;
#else
        (void)h;
#endif
    }
}

}  // namespace
}  // namespace host
