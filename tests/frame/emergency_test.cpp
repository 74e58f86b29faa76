// The ways out: Ctrl-Break and SIGINT counted up to the ninth, which ends the
// program normally with the settings saved; Alt+Pause ending it at once with
// nothing saved; the signal dispositions put back only on the emergency path.
// Whole runs happen in a child process with the headless host's script.
#include "frame/emergency.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "dialogs/setbox.h"
#include "frame/comface.h"
#include "frame/textbuf.h"
#include "gdi/keyboard.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/lists.h"
#include "tests/frame/frame_fixture.h"

namespace {

using frametest::FrameTest;
using testfiles::Exists;
using testfiles::RunChild;

// The tests look for this text in a child's output as the sign of a normal end, and for the next
// one as the sign that the settings were being saved.
const std::string kNormalEnd = "Программа завершена нормально";
const std::string kSaving = "Сохраняю файл инициализации";

// Each step ends with a line break, so a further script line can be appended directly.
std::string Repeat(const std::string& step, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += step + "\n";
    return s;
}

// The program waiting for keys: 3 when it reads "x".
int WaitForX() {
    // Other keys are read and dropped. The loop has no other way out, so a child that ends with a
    // code other than 3 was ended from outside this function.
    for (;;)
        if (GetKey() == 'x') return 3;
}

// ---------------------------------------------------------------- Ctrl-Break

struct BreakCase {
    // One row: how often Ctrl-Break is pressed, the child's exit code, and whether the normal end
    // ran and saved the settings.
    int presses;
    int exitCode;
    bool settingsSaved;
};

std::ostream& operator<<(std::ostream& os, const BreakCase& c) {
    return os << c.presses << " presses";
}

class CtrlBreakTable : public FrameTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(CtrlBreakTable, TheNinthPressEndsTheProgramNormally) {
    const BreakCase& c = GetParam();
    // The "x" follows the presses. After one or eight of them it is read and the child returns 3;
    // the ninth ends the program with 0 before "x" counts.
    Start({}, Repeat("key Ctrl+Pause", c.presses) + "text x");
    testfiles::ChildResult r = RunChild(&WaitForX);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.presses << " presses\n" << r.output;
    // A child that merely returns from its function runs no exit procedures, so the file appears
    // only when the guard ended the program.
    EXPECT_EQ(Exists(IniPath()), c.settingsSaved) << c.presses << " presses";
    EXPECT_EQ(r.output.find(kNormalEnd) != std::string::npos, c.settingsSaved) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Presses, CtrlBreakTable,
                         ::testing::Values(BreakCase{1, 3, false}, BreakCase{8, 3, false},
                                           BreakCase{9, 0, true}));

// Polls after each signal, because a signal is counted at the poll and not in the handler. The
// ninth poll doesn't return, so 4 means the limit wasn't reached.
int RaiseSigint(int times) {
    for (int i = 0; i < times; ++i) {
        std::raise(SIGINT);
        host::PumpInput(0, false);
    }
    return 4;
}

TEST_F(FrameTest, Sigint_CountsAsCtrlBreak) {
    Start({});
    testfiles::ChildResult eight = RunChild([] { return RaiseSigint(8); });
    EXPECT_EQ(eight.exitCode, 4) << eight.output;
    // Checked between the two runs, so that the file found at the end must come from the child
    // with nine signals.
    EXPECT_FALSE(Exists(IniPath()));

    testfiles::ChildResult nine = RunChild([] { return RaiseSigint(9); });
    EXPECT_EQ(nine.exitCode, 0) << nine.output;
    EXPECT_TRUE(Exists(IniPath()));
}

// The guard's presses leave no trace: no tone (the key click of "x" is a short
// tone of its own); once the guard has ended, the error unit's handler beeps.
TEST_F(FrameTest, PressesUnderTheGuardAreSilentAndAfterItEndsTheyBeep) {
    // Counts tones of 360 Hz lasting at least 90 ms, which leaves out the shorter key click.
    auto beeps = [this] {
        int n = 0;
        for (const host::HeadlessHost::Tone& t : host_->Tones())
            n += t.hz == 360 && t.offMs - t.onMs >= 90;
        return n;
    };
    Start({}, Repeat("key Ctrl+Pause", 8) + "text x\nkey Ctrl+Pause\ntext y");
    // Reading "x" makes the host work through the eight presses before it, so the count is
    // complete when it is checked.
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_EQ(Emergency().BreakCount, 8);
    EXPECT_EQ(beeps(), 0) << "eight presses under the guard";
    // Ends the guard between the scripted presses: the ninth is then handled by the error unit,
    // which beeps, instead of ending the program.
    BreakGuardDone();
    EXPECT_EQ(GetKey(), 'y');
    EXPECT_EQ(beeps(), 1) << "a press after the guard ended";
}

TEST_F(FrameTest, SigintsAreOnlyCountedUntilTheNextPoll) {
    Start({});
    testfiles::ChildResult r = RunChild([] {
        // The signals are raised without a poll in between. Code 5 would mean that the handler
        // itself had counted, 4 that the poll let the program go on; 0 is the normal end.
        for (int i = 0; i < 9; ++i) std::raise(SIGINT);
        // Nothing has happened yet; the next poll takes all nine.
        if (Emergency().BreakCount != 0 || host::BreaksSeen() != 0) return 5;
        host::PumpInput(0, false);
        return 4;
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Exists(IniPath()));
}

TEST_F(FrameTest, SigtermAndSighupEndTheProgramAtTheNextPollAsClosingTheWindowDoes) {
    Start({});
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        testfiles::ChildResult r = RunChild([sig] {
            // Set inside the child, so the handler doesn't remain in the test process.
            host::SetEndHandler([] { Halt(0); });  // the program's own: a normal end
            std::raise(sig);
            if (host::EndRequested()) return 5;  // nothing was done inside the handler
            host::PumpInput(0, false);
            return 4;
        });
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(kNormalEnd), std::string::npos) << r.output;
        EXPECT_TRUE(Exists(IniPath()));
        // Without this the file saved after SIGTERM would satisfy the check for SIGHUP.
        std::remove(IniPath().c_str());
    }
}

TEST_F(FrameTest, PressesBelowTheLimitOnlyCount) {
    Start({}, "key Ctrl+Pause\nkey Ctrl+Pause\ntext x");
    EXPECT_EQ(GetKey(), 'x') << "the presses give no key";
    EXPECT_EQ(Emergency().BreakCount, 2);
}

TEST_F(FrameTest, AfterItsExitStepTheGuardNoLongerCounts) {
    Start({}, "key Ctrl+Pause\ntext x");
    // The guard ends before the scripted press is taken in, so the count must stay at zero.
    BreakGuardDone();
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_EQ(Emergency().BreakCount, 0);
}

// ---------------------------------------------------------------- emergency key

// A program in a message box, with a text buffer that has unwritten lines.
int EmergencyInADialog(const std::string& buffer) {
    SetGraph();
    OpenDesktop(true);
    OpenTextBuffer(buffer, 0);
    TListHead* lines = nullptr;
    ListNew(lines);
    ListAddStr(lines, "unsaved");
    // The line stays in the buffer at this point; the file is written at the normal end, which is
    // what the two tests below tell apart.
    WriteTextList(buffer, lines, "", 0);
    ListDispose(lines);
    InfoBox("Title", "\rText\r");
    return 3;  // the box was closed: the emergency key did not act
}

TEST_F(FrameTest, AltPause_EndsAtOnceWithCodeZeroAndSavesNothing) {
    // The two Enter keys would close the box if the emergency key failed to act, so the child
    // would then return 3 rather than wait for ever.
    Start({}, "key Alt+Pause\nkey Enter\nkey Enter");
    const std::string buffer = home / "buffer.txt";
    testfiles::ChildResult r = RunChild([&] { return EmergencyInADialog(buffer); });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The child has to leave through an ordinary exit, not be killed by a signal.
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(Exists(IniPath())) << "no settings saved";
    EXPECT_FALSE(Exists(buffer)) << "no text buffer written";
    EXPECT_EQ(r.output.find(kSaving), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(kNormalEnd), std::string::npos) << "no exit procedure ran:\n"
                                                            << r.output;
    EXPECT_TRUE(Exists(home / "shots/final.png")) << "the host was finished";
}

// The counterpart of the test above: the same run does create both files when it ends normally, so
// their absence there is due to the emergency key.
TEST_F(FrameTest, WithoutTheEmergencyKeyTheSameRunEndsNormally) {
    Start({}, "key Enter");
    const std::string buffer = home / "buffer.txt";
    testfiles::ChildResult r = RunChild([&] {
        // Halt runs the exit procedures and passes on the 3 returned after Enter has closed the
        // box; the return below isn't reached.
        Halt(EmergencyInADialog(buffer));
        return 0;
    });
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_TRUE(Exists(IniPath()));
    EXPECT_TRUE(Exists(buffer)) << "the buffer is written at the normal end";
}

TEST_F(FrameTest, AltWithOtherKeysAndPauseAlonePassUnchanged) {
    Start({}, "key Alt+X\nkey Pause\ntext x");
    EXPECT_EQ(GetKey(), host::kc::AltX);
    // The Pause between the two keys gives no key of its own, so "x" comes directly after Alt+X.
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_EQ(Emergency().EmergencyFlag, 0);
}

// ---------------------------------------------------------------- signal dispositions

void HandlerA(int) {}
void HandlerB(int) {}

void SetUsr1(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGUSR1, &sa, nullptr);
}

// Takes no arguments and returns the handler now set for SIGUSR1. With a null new action,
// sigaction only reads the present one.
void (*Usr1())(int) {
    struct sigaction sa {};
    ::sigaction(SIGUSR1, nullptr, &sa);
    return sa.sa_handler;
}

struct DispositionCase {
    const char* what;
    std::uint8_t emergency;
    void (*expected)(int);
};

std::ostream& operator<<(std::ostream& os, const DispositionCase& c) {
    return os << c.what;
}

class DispositionTable : public FrameTest, public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(DispositionTable, PutBackOnlyOnTheEmergencyPath) {
    const DispositionCase& c = GetParam();
    Start({});
    // The order matters: HandlerA is in place when the guard takes its copy, and HandlerB replaces
    // it afterwards. Finding HandlerA at the end therefore means that the copy was put back, and
    // HandlerB that it was dropped unused.
    SetUsr1(&HandlerA);
    IntGuardInit();
    ASSERT_TRUE(IntTableSaved());
    SetUsr1(&HandlerB);
    Emergency().EmergencyFlag = c.emergency;
    IntGuardDone();
    EXPECT_EQ(Usr1(), c.expected) << c.what;
    EXPECT_FALSE(IntTableSaved()) << "the copy is released in any case";
    Emergency().EmergencyFlag = 0;
    // Gives SIGUSR1 its default action again, so no test handler outlives the row.
    SetUsr1(SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Paths, DispositionTable,
                         ::testing::Values(DispositionCase{"normal end", 0, &HandlerB},
                                           DispositionCase{"emergency", 1, &HandlerA}));

}  // namespace
