// Keyboard, events and sound over the headless host with its virtual clock: key
// codes, the click, hooks, idle procedures, waiting, lock keys, the timer, and the
// demonstration recorder.
#include "gdi/keyboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gdi/mouse.h"
#include "memory/heap.h"
#include "memory/start_memory.h"
#include "memory/vmm.h"
#include "memory/xms.h"
#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/dos.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "tests/harness/stack.h"
#include "tests/support/test_files.h"

namespace {

using host::KeyCodeName;

// Carries no data: its type alone lets a test tell "the script ran out" from other failures with
// EXPECT_THROW.
struct InputEnded {};
// Installed by Start as the end handler. Throwing unwinds out of the key wait and back into the
// test, so the test process survives a script that has run out.
void ThrowInputEnded() {
    throw InputEnded{};
}

// The hooks are plain function pointers without a context argument, so what they see has to go
// into globals. Start resets all three, otherwise counts from one test would leak into the next.
int gDemoEnds = 0;
std::vector<int> gRecorded;
std::vector<int> gIdleOrder;
void CountDemoEnd() {
    ++gDemoEnds;
}
void RecordHook(int k) {
    gRecorded.push_back(k);
}
// Changes one key and passes the others through, so a test can check both: 'a' becomes 'A', 'b'
// stays 'b'.
int DoubleA(int k) {
    return k == 'a' ? 'A' : k;
}
void IdleOne() {
    gIdleOrder.push_back(1);
}
void IdleTwo() {
    gIdleOrder.push_back(2);
}

class KeyboardTest : public ::testing::Test {
  protected:
    // Called by each test instead of a SetUp override, because the script differs from test to
    // test. It has to come before any use of host_, dir_ or the keyboard calls.
    void Start(const std::string& script) {
        host_ = harness::StartStack<Layer::Graphics>(
            {.script = script}, {.memory = {.heapBytes = 256 * 1024, .xmsKilobytes = 0}});
        ASSERT_TRUE(host_);
        MouseReset();
        host::SetEndHandler(&ThrowInputEnded);
        gDemoEnds = 0;
        gRecorded.clear();
        gIdleOrder.clear();
        dir_ = std::filesystem::temp_directory_path() /
               ("optigrad_kbd_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // An interrupted earlier run may have left a mubral.dem here, which would be taken for
        // this test's own.
        std::filesystem::remove_all(dir_);
        // A parameterized test has a slash in its name, as in ScriptKeyArrivesAsItsCode/0, so more
        // than one directory level may have to be made.
        std::filesystem::create_directories(dir_);
    }
    // The folder goes last, after DemoDone, so that nothing done while shutting down can leave a
    // file behind in it.
    void TearDown() override {
        // Whatever a test left recorded or loaded goes with the memory manager.
        Keyboard().DemoMode = 0;
        DemoDone();
        VMMDone();
        ClearExitProcs();
        host::InputInit();
        host::SetHost(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::string DemoPath() const { return (dir_ / "mubral.dem").string(); }
    // Writes raw demo records of four bytes: the key code as a signed 16-bit number, then the
    // delay before the key in milliseconds, both low byte first. {'b', 0, 0xE8, 0x03} is 'b' after
    // 0x03E8 = 1000 ms. Binary mode keeps a byte of 10 from being treated as a line end.
    void WriteDemo(const std::vector<unsigned char>& bytes) {
        std::ofstream out(DemoPath(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Virtual milliseconds, made signed so that differences and comparisons with plain int
    // literals behave as ordinary arithmetic.
    std::int64_t Now() const { return static_cast<std::int64_t>(host_->ClockMs()); }

    host::HeadlessHost* host_ = nullptr;
    std::filesystem::path dir_;
};

// One script step and the code GetKey must return for it.
struct KeyRow {
    const char* step;
    int code;
};

class KeyCodeTest : public KeyboardTest, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(KeyCodeTest, ScriptKeyArrivesAsItsCode) {
    Start(GetParam().step);
    const int k = GetKey();
    EXPECT_EQ(k, GetParam().code) << GetParam().step << ": got " << KeyCodeName(k);
}

// Keys that have a character arrive as positive codes, Ctrl+Y as 25 for the 25th letter. Keys
// without one arrive as the negated PC scan code: F1 is -59, Alt+X is -45. Cyrillic letters arrive
// as one code above 127, not as their UTF-8 bytes: 128 for А, 239 for я.
INSTANTIATE_TEST_SUITE_P(Keys, KeyCodeTest,
                         ::testing::Values(KeyRow{"key F1", -59}, KeyRow{"text А", 128},
                                           KeyRow{"key Alt+X", -45}, KeyRow{"key Enter", 13},
                                           KeyRow{"key Esc", 27}, KeyRow{"key Ctrl+Y", 25},
                                           KeyRow{"key Del", -83}, KeyRow{"text я", 0xEF}));

TEST_F(KeyboardTest, EachKeyClicksWhenTheClickIsOn) {
    Start("key a\nkey b");
    GetKey();
    ASSERT_EQ(host_->Tones().size(), 1u);
    EXPECT_EQ(host_->Tones()[0].hz, 360);
    EXPECT_GE(host_->Tones()[0].offMs - host_->Tones()[0].onMs, 3u);
    Keyboard().KeyClick = false;
    GetKey();
    // The list of tones keeps growing over the run, so a size still at 1 means the second key made
    // no sound.
    EXPECT_EQ(host_->Tones().size(), 1u);
}

// Fixes the order inside GetKey: the filter runs first and the record hook gets its result. With
// the order reversed the hook would see 'a' where 'A' is expected.
TEST_F(KeyboardTest, FilterChangesKeysAndTheRecorderStoresTheFilteredKey) {
    Start("key a\nkey b");
    Keyboard().KeyFilter = &DoubleA;
    Keyboard().KeyRecordHook = &RecordHook;
    ASSERT_TRUE(DemoStart(DemoPath(), 1));
    EXPECT_EQ(GetKey(), 'A');
    EXPECT_EQ(GetKey(), 'b');
    EXPECT_EQ(gRecorded, (std::vector<int>{'A', 'b'}));
}

TEST_F(KeyboardTest, IdleProceduresRunInOrderWhileWaiting) {
    Start("wait 100\nkey a");
    AddIdleProc(&IdleOne);
    AddIdleProc(&IdleTwo);
    EXPECT_EQ(ReadKeyCode(), 'a');
    ASSERT_GE(gIdleOrder.size(), 4u);  // the wait lets them run more than once
    // Even places must hold 1 and odd places 2. A round that skipped or repeated a procedure, such
    // as 1, 1, 2, fails at index 1.
    for (std::size_t i = 0; i < gIdleOrder.size(); ++i)
        EXPECT_EQ(gIdleOrder[i], i % 2 ? 2 : 1) << i;
}

TEST_F(KeyboardTest, WaitingAfterTheScriptEndsEndsTheProgram) {
    Start("key a");
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_THROW(GetKey(), InputEnded);
}

TEST_F(KeyboardTest, KeyAvailableDoesNotConsume) {
    Start("key Tab");
    // The script is taken in step by step, so the first polls may answer false. Once a key is
    // there, asking again must still answer true and GetKey must still find it.
    while (!KeyAvailable()) {
    }
    EXPECT_TRUE(KeyAvailable());
    EXPECT_EQ(GetKey(), 9);
}

// The clock must not move at all, hence the exact comparison. A negative time counts as zero.
TEST_F(KeyboardTest, WaitMsZeroReturnsAtOnce) {
    Start("");
    const auto before = Now();
    WaitMs(0);
    WaitMs(-5);
    EXPECT_EQ(Now(), before);
}

TEST_F(KeyboardTest, WaitMsWaitsOnTheVirtualClock) {
    Start("");
    const auto before = Now();
    WaitMs(250);
    EXPECT_GE(Now() - before, 250);
    // The wait may overshoot a little but must never be short, so the slack of 20 ms is on the
    // upper side only.
    EXPECT_LT(Now() - before, 270);
}

TEST_F(KeyboardTest, WaitAcrossMidnightEnds) {
    Start("");
    // A day has 86400000 ms, so the timer starts 200 ms before midnight, at about 86399.8 s. The
    // 500 ms wait passes midnight and ends near 0.3 s. A wait for the timer to reach 86400.3 would
    // never end, because the timer wraps to 0.
    SetTimerOrigin(86400000 - 200);
    const Real before = TimerNow();
    EXPECT_GT(before, 86399.0);
    const auto start = Now();
    WaitMs(500);
    EXPECT_LT(TimerNow(), 1.0);
    EXPECT_GE(Now() - start, 500);
    EXPECT_LT(Now() - start, 520);
}

TEST_F(KeyboardTest, ElapsedCountsFromTheMarkAndResets) {
    Start("");
    Real mark = 0;
    // With true the mark is set to the present moment; with false it is only read. The first call,
    // with the mark still 0, answers 0.
    EXPECT_EQ(Elapsed(mark, true), 0);
    WaitMs(1500);
    EXPECT_NEAR(Elapsed(mark, false), 1.5, 0.02);
    // Called only to move the mark; the answer, about 1.5, is of no interest.
    Elapsed(mark, true);
    EXPECT_NEAR(Elapsed(mark, false), 0, 0.011);
}

// The script's order differs from the numbering, which the checks spell out: 0 is Ins, 1 CapsLock,
// 2 NumLock, 3 ScrollLock. Ins is also an ordinary key with a code, so GetKey takes it in; the
// three others are taken in with PumpInput.
TEST_F(KeyboardTest, LockKeysFollowTheirToggles) {
    Start("key Ins\nkey ScrollLock\nkey CapsLock\nkey NumLock");
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(LockKeyOn(i)) << i;
    EXPECT_EQ(GetKey(), -82);
    EXPECT_TRUE(LockKeyOn(0));
    host::PumpInput(host::IdleWaitMs, true);
    EXPECT_TRUE(LockKeyOn(3));
    host::PumpInput(host::IdleWaitMs, true);
    EXPECT_TRUE(LockKeyOn(1));
    host::PumpInput(host::IdleWaitMs, true);
    EXPECT_TRUE(LockKeyOn(2));
}

// Only four keys have a toggle: asking for another is a programming error (the
// release build answers false).
TEST(KeyboardDeathTest, LockKeyOtherThanTheFourIsAContractBreak) {
    // -1 and 4 lie just outside the range on either side. In a release build EXPECT_DEBUG_DEATH
    // simply runs its statement, so the inner EXPECT_FALSE checks the answer there.
    for (int n : {-1, 4, 7})
        EXPECT_DEBUG_DEATH(EXPECT_FALSE(LockKeyOn(n)),
                           "contract broken: LockKeyOn: the lock keys are 0 ... 3")
            << n;
}

TEST_F(KeyboardTest, PauseInputWithAButtonHeldWaitsForTheReleaseFirst) {
    Start("press 10 10\nwait 300\nrelease 10 10\nkey x\nkey y");
    // Takes in the press alone; the release lies 300 ms further on in the script, which gives
    // PauseInput something to wait for.
    host::PumpInput(host::IdleWaitMs, true);
    ASSERT_TRUE(MouseAnyButton());
    PauseInput();
    EXPECT_GE(Now(), 300);
    EXPECT_FALSE(MouseAnyButton());
    EXPECT_EQ(GetKey(), 'y');  // x ended the pause and was consumed
}

TEST_F(KeyboardTest, FlushInputDiscardsWaitingKeys) {
    Start("key a\nkey b");
    // Only 'a' has been taken in at this point. 'b' is still in the script, so the flush cannot
    // discard it and the GetKey below finds it.
    host::PumpInput(host::IdleWaitMs, true);
    ASSERT_TRUE(host::KeyWaiting());
    FlushInput();
    EXPECT_FALSE(host::KeyWaiting());
    EXPECT_EQ(GetKey(), 'b');
}

// A click taken in as a menu or box takes it: the press, the release, one more
// read finding nothing. The flush after it is no wait for the user and must leave
// the next step of the script to whatever comes next.
TEST_F(KeyboardTest, FlushInputWithNoButtonHeldLeavesTheNextInputAlone) {
    Start("click 10 10\nkey x");
    MouseStateRec m;
    // Each loop gives up after 10 reads, so a lost press or release fails with its message instead
    // of running on.
    for (int i = 0; i < 10 && !m.left; ++i) MouseRead(m);
    ASSERT_TRUE(m.left) << "the press never arrived";
    for (int i = 0; i < 10 && m.left; ++i) MouseRead(m);
    ASSERT_FALSE(m.left) << "the release never arrived";
    MouseRead(m);
    FlushInput();
    EXPECT_FALSE(host::KeyWaiting()) << "the flush took in the key that follows the click";
    EXPECT_EQ(KeyCodeName(GetKey()), KeyCodeName('x'));
}

TEST_F(KeyboardTest, FlushInputWithAButtonHeldWaitsForItsRelease) {
    Start("press 10 10\nwait 200\nrelease 10 10\nkey x");
    host::PumpInput(host::IdleWaitMs, true);
    ASSERT_TRUE(MouseAnyButton());
    FlushInput();
    EXPECT_GE(Now(), 200);
    EXPECT_FALSE(MouseAnyButton());
    EXPECT_EQ(KeyCodeName(GetKey()), KeyCodeName('x'));
}

// Differs from FlushInput in what happens to keys: 'a' is typed while the button is down and must
// still be first in line after the release, ahead of 'x'.
TEST_F(KeyboardTest, WaitButtonsUpWaitsForTheReleaseAndKeepsWaitingKeys) {
    Start("press 10 10\nkey a\nwait 200\nrelease 10 10\nkey x");
    host::PumpInput(host::IdleWaitMs, true);
    ASSERT_TRUE(MouseAnyButton());
    host::PumpInput(host::IdleWaitMs, true);
    ASSERT_TRUE(host::KeyWaiting());
    WaitButtonsUp();
    EXPECT_GE(Now(), 200);
    EXPECT_FALSE(MouseAnyButton());
    EXPECT_EQ(KeyCodeName(GetKey()), KeyCodeName('a')) << "the key typed meanwhile is kept";
}

TEST_F(KeyboardTest, BeepSoundsForItsDuration) {
    Start("");
    Beep(500, 50);
    ASSERT_EQ(host_->Tones().size(), 1u);
    EXPECT_EQ(host_->Tones()[0].hz, 500);
    EXPECT_GE(host_->Tones()[0].offMs - host_->Tones()[0].onMs, 50u);
    // Checked right after Beep returns, so Beep itself has to wait out the tone and switch it off.
    EXPECT_FALSE(host_->Tones()[0].sounding);
}

// Reads through the stream buffer, which keeps whitespace bytes that formatted reading would skip.
// A missing file gives an empty vector, so the size checks of the callers fail.
std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(KeyboardTest, RecordThreeKeysASecondApartAndPlayThemBack) {
    Start("key a\nwait 1000\nkey F1\nwait 1000\ntext А");
    ASSERT_TRUE(DemoStart(DemoPath(), 1));
    // While recording, DemoCount holds the capacity; in playback it holds the number of keys
    // loaded, 3 further down.
    EXPECT_EQ(Keyboard().DemoCount, DemoCapacity);
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_EQ(GetKey(), -59);
    EXPECT_EQ(GetKey(), 128);
    DemoDone();
    EXPECT_EQ(Keyboard().DemoMode, 0);
    const std::vector<unsigned char> file = ReadAll(DemoPath());
    // Three keys at four bytes each.
    ASSERT_EQ(file.size(), 12u);
    EXPECT_EQ(file[0], 'a');
    EXPECT_EQ(file[1], 0);
    EXPECT_EQ(file[4], 0xC5);  // -59 little-endian
    EXPECT_EQ(file[5], 0xFF);
    EXPECT_EQ(file[8], 128);
    const int secondDelay = file[6] | (file[7] << 8);
    EXPECT_NEAR(secondDelay, 1000, 20);

    Keyboard().DemoEndHook = &CountDemoEnd;
    ASSERT_TRUE(DemoStart(DemoPath(), 2));
    EXPECT_EQ(Keyboard().DemoCount, 3);
    std::vector<int> keys;
    std::vector<std::int64_t> times;
    // The script is used up, so these keys come from the file alone. KeyAvailable must not answer
    // false during the second's pause before a key, or the loop would stop after the first one.
    while (KeyAvailable()) {
        keys.push_back(GetKey());
        times.push_back(Now());
    }
    EXPECT_EQ(keys, (std::vector<int>{'a', -59, 128}));
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[1] - times[0], 1000, 30);
    EXPECT_NEAR(times[2] - times[1], 1000, 30);
    EXPECT_EQ(gDemoEnds, 1);
    EXPECT_EQ(Keyboard().DemoMode, 0);
    // Asking again after the end must not run the end hook a second time.
    EXPECT_FALSE(KeyAvailable());
    EXPECT_EQ(gDemoEnds, 1);
}

// The recording holds every key typed: only its owner may read it. One that cannot be
// put in place (here a folder holds the name; in a shared folder, another user's
// recording) is named in the error log instead of being lost unseen.
TEST_F(KeyboardTest, ARecordingIsPrivateAndOneThatCannotBeWrittenIsLogged) {
    testfiles::TempDir home;  // where the error log goes
    ::setenv("OPTIGRAD_HOME", home.Path().c_str(), 1);
    Start("key a\nkey b");
    ASSERT_TRUE(DemoStart(DemoPath(), 1));
    EXPECT_EQ(GetKey(), 'a');
    DemoDone();
    struct stat st {};
    ASSERT_EQ(::stat(DemoPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::filesystem::remove(DemoPath());
    // A folder that is not empty can neither be replaced by renaming a file onto it nor removed as
    // an empty one, so putting the recording in place is bound to fail.
    std::filesystem::create_directories(std::filesystem::path(DemoPath()) / "in the way");
    ASSERT_TRUE(DemoStart(DemoPath(), 1));
    EXPECT_EQ(GetKey(), 'b');
    DemoDone();
    // Read while OPTIGRAD_HOME is still set, since the variable decides where the log lies.
    const std::vector<unsigned char> log = ReadAll(ErrorLogName());
    ::unsetenv("OPTIGRAD_HOME");
    const std::string text(log.begin(), log.end());
    // The place names the recording (cut to the log's 80 characters).
    EXPECT_NE(text.find("WHERE: DemoDone " + DemoPath().substr(0, 40)), std::string::npos) << text;
    // rfind with position 0 matches only at the start of a name, so this looks for names that
    // begin with ".mubral.".
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().rfind(".mubral.", 0), std::string::npos)
            << "the unfinished copy stayed: " << e.path();
}

TEST_F(KeyboardTest, DemoSpeedScalesTheDelays) {
    Start("");
    WriteDemo({'a', 0, 0, 0, 'b', 0, 0xE8, 0x03});  // b 1000 ms after a
    ASSERT_TRUE(DemoStart(DemoPath(), 2));
    // The factor multiplies the delay: 1000 ms * 0.5 = 500 ms, so a smaller value plays faster.
    Keyboard().DemoSpeed = 0.5;
    EXPECT_EQ(GetKey(), 'a');
    const auto t = Now();
    EXPECT_EQ(GetKey(), 'b');
    EXPECT_NEAR(Now() - t, 500, 20);
}

// Ten bytes are two whole records and half of a third. The count is rounded down, 10 / 4 = 2, and
// 'z' is dropped.
TEST_F(KeyboardTest, TenByteDemoFilePlaysTwoKeys) {
    Start("");
    WriteDemo({'x', 0, 0, 0, 'y', 0, 10, 0, 'z', 0});
    Keyboard().DemoEndHook = &CountDemoEnd;
    Keyboard().KeyRecordHook = &RecordHook;
    ASSERT_TRUE(DemoStart(DemoPath(), 2));
    EXPECT_EQ(Keyboard().DemoCount, 2);
    std::vector<int> keys;
    while (KeyAvailable()) keys.push_back(GetKey());
    EXPECT_EQ(keys, (std::vector<int>{'x', 'y'}));
    EXPECT_EQ(gRecorded, keys);  // the hook sees every replayed key
    EXPECT_EQ(gDemoEnds, 1);
}

// '2' is due at 1000 ms and Alt+X arrives at 500, yet the mode is still 2 after '2'. The call that
// returns '3' ends playback, so '4' is never played. Alt+X is used up as the stop signal: the next
// key is Esc, 27, not -45.
TEST_F(KeyboardTest, AltXDuringPlaybackStopsItAfterTheNextRecordedKey) {
    // Alt+X is typed half a second in, while the second recorded key is awaited.
    Start("wait 500\nkey Alt+X\nkey Esc");
    WriteDemo({'1', 0, 0, 0, '2', 0, 0xE8, 0x03, '3', 0, 0xE8, 0x03, '4', 0, 0xE8, 0x03});
    ASSERT_TRUE(DemoStart(DemoPath(), 2));
    EXPECT_EQ(GetKey(), '1');
    EXPECT_EQ(GetKey(), '2');
    EXPECT_EQ(Keyboard().DemoMode, 2);
    EXPECT_EQ(GetKey(), '3');  // this call saw Alt+X and still plays its key
    EXPECT_EQ(Keyboard().DemoMode, 0);
    EXPECT_EQ(GetKey(), 27);  // the real keyboard again
}

TEST_F(KeyboardTest, DemoStartFailsForAMissingFileOrAnUnknownMode) {
    Start("");
    EXPECT_FALSE(DemoStart((dir_ / "absent.dem").string(), 2));
    EXPECT_EQ(Keyboard().DemoMode, 0);
    EXPECT_FALSE(DemoStart(DemoPath(), 3));
    EXPECT_EQ(Keyboard().DemoMode, 0);
}

// No DemoDone here: DemoStart alone must have made sure that the exit chain writes the file. One
// key makes four bytes.
TEST_F(KeyboardTest, RecordingIsWrittenByTheExitChain) {
    Start("key q");
    ASSERT_TRUE(DemoStart(DemoPath(), 1));
    EXPECT_EQ(GetKey(), 'q');
    RunExitProcs();
    EXPECT_EQ(ReadAll(DemoPath()).size(), 4u);
    EXPECT_EQ(Keyboard().DemoFile, "");
}

// The recording lies in the shared temporary directory: a link planted under its
// name is replaced by the new file, never followed.
TEST_F(KeyboardTest, RecordingReplacesALinkPlantedUnderItsNameInsteadOfFollowingIt) {
    Start("key q");
    const auto victim = dir_ / "victim";
    { std::ofstream(victim) << "keep"; }
    std::filesystem::create_symlink(victim, DemoPath());
    ASSERT_TRUE(DemoStart(DemoPath(), 1));
    EXPECT_EQ(GetKey(), 'q');
    DemoDone();
    // The name now holds a file of its own with the one recorded key, while the link's old target
    // still reads "keep".
    EXPECT_FALSE(std::filesystem::is_symlink(DemoPath()));
    EXPECT_EQ(ReadAll(DemoPath()).size(), 4u);
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

TEST_F(KeyboardTest, RecordingThatCannotBeWrittenIsLostSilently) {
    Start("key q");
    const std::string path = (dir_ / "no such folder" / "mubral.dem").string();
    // Starting succeeds although the folder does not exist: the file is not written until
    // DemoDone, and DemoDone does not create the folder.
    ASSERT_TRUE(DemoStart(path, 1));
    EXPECT_EQ(GetKey(), 'q');
    DemoDone();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The delay field has 16 bits and ends at 65535. Stored uncapped, 70000 would wrap to 4464 and the
// pause would play back far too short; the cap makes it 63000.
TEST_F(KeyboardTest, LongPausesAreStoredAsAtMost63Seconds) {
    Start("key a\nwait 70000\nkey b");
    Keyboard().KeyClick = false;
    ASSERT_TRUE(DemoStart(DemoPath(), 1));
    GetKey();
    GetKey();
    DemoDone();
    const std::vector<unsigned char> file = ReadAll(DemoPath());
    ASSERT_EQ(file.size(), 8u);
    EXPECT_EQ(file[6] | (file[7] << 8), 63000);
}

}  // namespace

namespace {

// The whole way out: a key wait after the last script step ends the process
// normally, through the exit chain, and the shots folder gets final.png.
void SayChainRan() {
    // Goes to stderr because that is the stream EXPECT_EXIT matches its pattern against.
    std::fputs("exit chain ran\n", stderr);
}

TEST(KeyboardEndTest, ScriptEndEndsTheProgramThroughTheExitChain) {
    // In this style the child starts the test binary afresh and runs this test from its top,
    // instead of going on from a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child works this path out again for itself, so the name must be the same in both
    // processes and cannot hold anything that changes from run to run.
    const std::filesystem::path shots =
        std::filesystem::temp_directory_path() / "optigrad_kbd_end_shots";
    std::filesystem::remove_all(shots);
    // The block runs in the child. Exit code 0 together with the pattern demands that the script's
    // end is reported first and the chain runs after it. If GetKey came back, the child would
    // leave with 3 and the test would fail.
    EXPECT_EXIT(
        {
            setenv("OPTIGRAD_SHOTS", shots.string().c_str(), 1);
            unsetenv("OPTIGRAD_SCRIPT");
            std::string error;
            host::SetHost(host::HeadlessHost::FromEnvironment(error));
            host::InputInit();
            ExitChainInit();
            DosInit();
            ListsInit();
            FileUtilInit();
            StartMemory({.heapBytes = 256 * 1024, .xmsKilobytes = 0});
            AddExitProc(&SayChainRan);
            MouseInit();
            KeyboardInit();
            static std::uint8_t pixels[16 * 8] = {};
            static host::Rgb palette[16];
            host::SetFrameSource([](host::Frame& f) {
                // One byte per pixel, 16 * 8 = 128 bytes in all, with rows 16 bytes apart. The
                // arrays are static, so the lambda needs no capture and they are still alive when
                // the last frame is saved during exit.
                f.pixels = pixels;
                f.width = 16;
                f.height = 8;
                f.pitch = 16;
                f.palette = palette;
                return true;
            });
            GetKey();
            std::fputs("GetKey returned\n", stderr);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "сценарий ввода кончился(.|\n)*exit chain ran");
    // Checked in the parent after the child has ended, so the picture must have been written
    // completely on the way out.
    EXPECT_TRUE(std::filesystem::exists(shots / "final.png"));
    std::filesystem::remove_all(shots);
}

}  // namespace
