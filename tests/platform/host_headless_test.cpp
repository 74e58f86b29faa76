// The headless host: script parsing, pacing of the steps, the virtual clock,
// pictures written as PNG, the end of the script.
#include "platform/host_headless.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png_writer.h"

namespace host {
namespace {

// Names follow the script's own verbs. The switch has no default, so a compiler that warns about
// unhandled enumerators points here when a kind is added.
const char* KindName(ScriptStep::Kind k) {
    switch (k) {
        case ScriptStep::Key:
            return "key";
        case ScriptStep::Move:
            return "move";
        case ScriptStep::Press:
            return "press";
        case ScriptStep::Release:
            return "release";
        case ScriptStep::Wait:
            return "wait";
        case ScriptStep::Shot:
            return "shot";
        case ScriptStep::WaitFile:
            return "waitfile";
        case ScriptStep::Busy:
            return "busy";
        case ScriptStep::Wheel:
            return "wheel";
    }
    // Reached only by a value that matches no case above; it also gives the function a result on
    // that path.
    return "?";
}

// Steps in a compact text form: "key:-45 press:10,20/1 wait:500 shot:name".
std::string Describe(const std::vector<ScriptStep>& steps) {
    std::string out;
    for (const ScriptStep& s : steps) {
        // The space goes before each step but the first, so an empty list gives an empty string,
        // as the row for a bare "text" expects.
        if (!out.empty()) out += ' ';
        out += KindName(s.kind);
        out += ':';
        switch (s.kind) {
            case ScriptStep::Key:
                // A key is shown by its translated code and not by its name in the script, so "key
                // Alt+X" must come out as -45 and the rows check the key names as well.
                out += std::to_string(TranslateKey(s.key));
                break;
            case ScriptStep::Move:
            case ScriptStep::Press:
            case ScriptStep::Release:
                // The number after the slash is the button's bit: 1 when the script names none, 2
                // for right, 4 for middle. A move carries the 1 too.
                out += std::to_string(s.x) + "," + std::to_string(s.y) + "/" +
                       std::to_string(s.button);
                break;
            case ScriptStep::Wheel:
                // The sign is the direction: "wheel down" gives -1 and "wheel up 3" gives 3.
                out += std::to_string(s.notches);
                break;
            case ScriptStep::Wait:
                out += std::to_string(s.ms);
                break;
            case ScriptStep::Shot:
            case ScriptStep::WaitFile:
                out += s.name;
                break;
            case ScriptStep::Busy:
                // The step has no argument, so it reads "busy:" with nothing after the colon.
                break;
        }
    }
    return out;
}

// The whole text is compared, so a change in the wording of a message must be repeated in the
// table.
struct ParseRow {
    const char* script;
    const char* steps;  // Describe() of the result, or the error for a bad script
    bool ok;
};

class ParseScriptTest : public ::testing::TestWithParam<ParseRow> {};

TEST_P(ParseScriptTest, TurnsLinesIntoSteps) {
    const ParseRow& row = GetParam();
    std::vector<ScriptStep> steps;
    std::string error;
    const bool ok = ParseScript(row.script, steps, error);
    // Stops here on a wrong outcome; going on would compare a list of steps with an error text.
    ASSERT_EQ(ok, row.ok) << row.script << " -> " << error;
    EXPECT_EQ(ok ? Describe(steps) : error, row.steps) << row.script;
}

// Line numbers in the messages start at 1. "text" becomes one key per character in code page 866:
// А is 128, б is 161, the space 32, c 99. "click" becomes two steps, and "wheel" without a count
// means one notch. A carriage return at the end of a line is dropped. The path of "waitfile" runs
// to the end of the line: its inner spaces stay, those around it go.
const ParseRow kParseRows[] = {
    {"key F1\nkey Alt+X\nkey Ctrl+Y", "key:-59 key:-45 key:25", true},
    {"# comment\n\n   \nkey Esc\n", "key:27", true},
    {"key Enter\r\nkey Tab\r\n", "key:13 key:9", true},
    {"text Аб c", "key:128 key:161 key:32 key:99", true},
    {"text", "", true},
    {"move 10 20", "move:10,20/1", true},
    {"wheel down\nwheel up 3", "wheel:-1 wheel:3", true},
    {"wheel", "строка 1: нужно up или down и число щелчков", false},
    {"wheel left", "строка 1: нужно up или down и число щелчков", false},
    {"wheel up 0", "строка 1: нужно up или down и число щелчков", false},
    {"click 5 6", "press:5,6/1 release:5,6/1", true},
    {"click 5 6 right", "press:5,6/2 release:5,6/2", true},
    {"press 1 2 middle\nrelease 3 4 middle", "press:1,2/4 release:3,4/4", true},
    {"wait 250\nshot menu", "wait:250 shot:menu", true},
    {"key F13", "строка 1: неизвестная клавиша", false},
    {"key", "строка 1: неизвестная клавиша", false},
    {"key Enter\njump 1", "строка 2: неизвестный шаг \"jump\"", false},
    {"move 10", "строка 1: нужны X и Y", false},
    {"move 10 20 left", "строка 1: нужны X и Y", false},
    {"click a b", "строка 1: нужны X и Y", false},
    {"click 1 2 side", "строка 1: неизвестная кнопка \"side\"", false},
    {"wait -5", "строка 1: нужно число миллисекунд", false},
    {"wait soon", "строка 1: нужно число миллисекунд", false},
    {"shot ../x", "строка 1: нужно имя картинки", false},
    {"shot", "строка 1: нужно имя картинки", false},
    {"waitfile /tmp/go\nkey Esc", "waitfile:/tmp/go key:27", true},
    {"waitfile  /tmp/a b/go  \r\n", "waitfile:/tmp/a b/go", true},
    {"waitfile", "строка 1: нужен путь к файлу", false},
    {"busy\nkey Esc", "busy: key:27", true},
    {"busy now", "строка 1: после busy ничего не пишется", false},
    {"waitfile   ", "строка 1: нужен путь к файлу", false},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ParseScriptTest, ::testing::ValuesIn(kParseRows));

TEST(ParseScriptNames, APictureNameWithANulByteIsRefused) {
    std::vector<ScriptStep> steps;
    std::string error;
    // The length is given because the literal holds a NUL: 6 bytes for the first line, 13 for the
    // second, 6 for the last. Without it the string would end at "final", a name that is allowed,
    // and nothing would be tested.
    const std::string script("key a\nshot final\0x\nkey b\n", 25);
    EXPECT_FALSE(ParseScript(script, steps, error));
    EXPECT_EQ(error, "строка 2: нужно имя картинки");
}

// A bad line is shown in part: at most 80 characters, control bytes escaped, and
// a line beyond the limit is refused without being echoed whole.
TEST(ParseScriptLimits, ABadLineIsShownShortAndEscaped) {
    struct Row {
        std::string script, error;
    };
    const std::string longVerb(200, 'v');
    // The limit of 80 counts characters of the script, not of the message: the byte 7 takes one
    // place though it prints as four characters, which leaves 79 letters v. The line of 100000
    // bytes is stopped by the length limit before its verb matters.
    const Row rows[] = {
        {"\x1b[2Jjump", "строка 1: неизвестный шаг \"\\x1B[2Jjump\""},
        {longVerb, "строка 1: неизвестный шаг \"" + longVerb.substr(0, 80) + "...\""},
        {"click 1 2 \x07" + longVerb,
         "строка 1: неизвестная кнопка \"\\x07" + longVerb.substr(0, 79) + "...\""},
        {"key a\n" + std::string(100000, 'x'),
         "строка 2: длиннее 4096 байт: \"" + std::string(80, 'x') + "...\""},
    };
    for (const Row& row : rows) {
        std::vector<ScriptStep> steps;
        std::string error;
        EXPECT_FALSE(ParseScript(row.script, steps, error));
        EXPECT_EQ(error, row.error);
    }
}

// A script that is too long, not a regular file (a device that never ends, a
// folder, a FIFO that would hold the start for ever) or missing is refused with
// its reason.
TEST(ParseScriptLimits, AScriptThatNeverEndsOrIsNoFileIsRefused) {
    // A writable array and not a pointer to a literal, since mkdtemp puts the real name over the
    // X's.
    char dir[] = "/tmp/optigrad-script-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string huge = std::string(dir) + "/huge", fifo = std::string(dir) + "/fifo";
    std::ofstream(huge).close();
    // Stretches the empty file to 17 MiB, one more than the limit, without writing the data.
    ASSERT_EQ(::truncate(huge.c_str(), 17 << 20), 0);
    // Nobody opens the other end, so an ordinary open for reading would block here; the test can
    // finish only if the kind of file is found out without that.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const auto& [path, reason] :
         {std::pair{huge.c_str(), "длиннее 16 МиБ"}, std::pair{"/dev/zero", "не обычный файл"},
          std::pair{"/", "не обычный файл"}, std::pair{fifo.c_str(), "не обычный файл"},
          std::pair{"/no/such/script", "Не могу прочитать"}}) {
        ::setenv("OPTIGRAD_SCRIPT", path, 1);
        HeadlessOptions options;
        std::string error;
        EXPECT_FALSE(HeadlessHost::OptionsFromEnvironment(options, error)) << path;
        // The reason is looked for inside the message, which may say more around it.
        EXPECT_NE(error.find(reason), std::string::npos) << path << ": " << error;
        // A refused script must leave the options as they were, not half filled.
        EXPECT_TRUE(options.script.empty());
    }
    ::unsetenv("OPTIGRAD_SCRIPT");
    // Takes the large file and the FIFO along with the folder.
    std::filesystem::remove_all(dir);
}

// The caller owns the host. Create gives a null pointer and fills in the error when the script is
// bad, and the expectation then prints that error.
std::unique_ptr<HeadlessHost> MakeHost(const std::string& script, const std::string& shots = "",
                                       bool mouse = true) {
    HeadlessOptions options;
    options.script = script;
    options.shotsDir = shots;
    options.mouse = mouse;
    std::string error;
    auto h = HeadlessHost::Create(options, error);
    EXPECT_TRUE(h) << error;
    return h;
}

// NextEvent takes the time to wait in virtual milliseconds and whether the program is asking for
// input. An ordinary key is handed over only to a request; a wait without one just moves the
// clock.
TEST(HeadlessHostTest, StepsComeOnlyWhenTheProgramWaitsForInput) {
    auto h = MakeHost("key a\nkey b");
    Event ev;
    EXPECT_FALSE(h->NextEvent(ev, 0, false));
    EXPECT_FALSE(h->NextEvent(ev, 20, false));  // a plain delay is not a request for input
    EXPECT_EQ(h->ClockMs(), 20u);
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(TranslateKey(ev.key), 'a');
    EXPECT_FALSE(h->NextEvent(ev, 0, false));  // the next key is not typed ahead
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(TranslateKey(ev.key), 'b');
    EXPECT_EQ(h->ClockMs(), 20u);  // delivering takes no time
}

TEST(HeadlessHostTest, WaitAdvancesTheVirtualClockAndTheKeyAfterItIsReadWhenAskedFor) {
    auto h = MakeHost("wait 1000\nkey Alt+X\nkey Esc");
    Event ev;
    // Five waits of 300 ms reach 1500, well past the script's 1000. The key is due from then on
    // but stays back, because none of these calls asks for input.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(h->NextEvent(ev, 300, false)) << "the program is busy: the key waits";
    EXPECT_EQ(h->ClockMs(), 1500u);
    EXPECT_FALSE(h->NextEvent(ev, 0, false)) << "nor does a flush of the type-ahead take it";
    ASSERT_TRUE(h->NextEvent(ev, 0, true)) << "typed at 1000 ms, read at the next request";
    EXPECT_EQ(TranslateKey(ev.key), -45);
    EXPECT_FALSE(h->NextEvent(ev, 0, true));  // Esc waits for the next request
    // The key before this one was released by its wait step and came to a request of zero length.
    // Esc follows directly after a key, and the zero request above does not get it; this one, with
    // time to wait, does.
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(TranslateKey(ev.key), 27);
}

TEST(HeadlessHostTest, BusyWorkMovesTheClockAndLetsTheStepAfterABusyStepThrough) {
    auto h = MakeHost("busy\nkey Esc\nkey a");
    Event ev;
    EXPECT_FALSE(h->NextEvent(ev, 0, false));  // no work reported yet
    // Elapse reports work: it moves the clock by 30 ms and also satisfies the busy step, which the
    // poll before it could not do.
    h->Elapse(30);
    ASSERT_TRUE(h->NextEvent(ev, 0, false));  // the work's own poll takes the next step
    EXPECT_EQ(TranslateKey(ev.key), 27);
    EXPECT_EQ(h->ClockMs(), 30u);
    h->Elapse(30);
    // Busy releases a single step. The key a is an ordinary key again, so neither more work nor a
    // poll brings it.
    EXPECT_FALSE(h->NextEvent(ev, 0, false)) << "only the step right after busy comes at once";
}

TEST(HeadlessHostTest, WorkThatIsOverDoesNotCountForALaterBusyStep) {
    auto h = MakeHost("key a\nbusy\nkey b");
    Event ev;
    h->Elapse(30);  // a search before the key
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(TranslateKey(ev.key), 'a');
    // The 30 ms of work came before the busy step was reached, so they do not count for it; the 20
    // ms reported next do.
    EXPECT_FALSE(h->NextEvent(ev, 0, false));
    h->Elapse(20);
    ASSERT_TRUE(h->NextEvent(ev, 0, false));
    EXPECT_EQ(TranslateKey(ev.key), 'b');
}

TEST(HeadlessHostTest, ABusyStepDoesNotHoldAProgramThatOnlyWaitsForInput) {
    auto h = MakeHost("busy\nkey Esc");
    Event ev;
    // The cap keeps a host that never lets go from hanging the test. Ten seconds at 50 ms a wait
    // are 200 polls, far below 1000.
    int polls = 0;
    while (!h->NextEvent(ev, 50, true)) ASSERT_LT(++polls, 1000) << "the script never moved on";
    EXPECT_EQ(TranslateKey(ev.key), 27);
    EXPECT_EQ(h->ClockMs(), 10000u) << "after ten seconds of waiting";
}

// The longest wait a script can name passes in one step while the program waits
// for input; only its last ten seconds go poll by poll.
TEST(HeadlessHostTest, ALongWaitCostsAFewPollsNotMillions) {
    // This is the largest 32-bit signed number. Passed 50 ms at a time it would take about 43
    // million polls.
    auto h = MakeHost("wait 2147483647\nkey Enter");
    Event ev;
    int polls = 0;
    while (!h->NextEvent(ev, 50, true) && polls < 100000) ++polls;
    EXPECT_EQ(TranslateKey(ev.key), 13);
    // The jump must not lose time: the clock still shows the full wait when the key arrives.
    EXPECT_EQ(h->ClockMs(), 2147483647u);
    // One poll for the jump to ten seconds before the end, then 10000 / 50 = 200 for the rest.
    EXPECT_LE(polls, 10000 / 50 + 1);
}

// Pointer steps and the break keys come when their wait has run out, whatever the
// program is doing (a quick click while it is busy, Ctrl-Break in a long search).
TEST(HeadlessHostTest, TheClickOrBreakKeyAfterAWaitComesOnTime) {
    auto h = MakeHost("wait 1000\npress 5 5\nwait 0\nrelease 5 5\nwait 10\nkey Ctrl+Pause");
    Event ev;
    int timeouts = 0;
    while (!h->NextEvent(ev, 300, false)) ++timeouts;
    // The waits end at 300, 600 and 900 ms without an event; the fourth would pass 1000 and brings
    // the press, although the program is not asking for input.
    EXPECT_EQ(timeouts, 3);
    EXPECT_EQ(ev.kind, EventKind::ButtonDown);
    // A wait of 0 has run out at once, so the release comes even to a poll that takes no time.
    ASSERT_TRUE(h->NextEvent(ev, 0, false));
    EXPECT_EQ(ev.kind, EventKind::ButtonUp);
    // The 10 ms before the break key have not passed yet. The next call allows 20, which covers
    // them.
    EXPECT_FALSE(h->NextEvent(ev, 0, false));
    ASSERT_TRUE(h->NextEvent(ev, 20, false));
    EXPECT_EQ(TranslateKey(ev.key), KeyCtrlBreak);
}

TEST(HeadlessHostTest, AWaitOfZeroLetsTheNextKeyThroughAtTheNextRequest) {
    auto h = MakeHost("wait 0\nkey Tab");
    Event ev;
    // Zero milliseconds have run out, yet Tab is an ordinary key and still needs a request for
    // input.
    EXPECT_FALSE(h->NextEvent(ev, 0, false));
    ASSERT_TRUE(h->NextEvent(ev, 0, true));
    EXPECT_EQ(TranslateKey(ev.key), 9);
}

TEST(HeadlessHostTest, EndOfScriptWhileWaitingForInputAsksToQuit) {
    auto h = MakeHost("key Esc");
    Event ev;
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_FALSE(h->NextEvent(ev, 20, false));  // a delay after the end is still a delay
    // With no steps left, a request for input would never be answered, so the host sends Quit and
    // the program can end.
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(ev.kind, EventKind::Quit);
    EXPECT_TRUE(h->ScriptDone());
}

TEST(HeadlessHostTest, ClickIsAPressThenARelease) {
    auto h = MakeHost("click 30 40 right");
    std::string error;
    // The point 30,40 lies inside this screen, so the place comes through unchanged.
    ASSERT_TRUE(h->OpenScreen(640, 350, error));
    Event ev;
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(ev.kind, EventKind::ButtonDown);
    EXPECT_EQ(ev.button, kButtonRight);
    EXPECT_EQ(ev.x, 30);
    EXPECT_EQ(ev.y, 40);
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(ev.kind, EventKind::ButtonUp);
    int x = 0, y = 0;
    // The pointer stays where the click was after the button is up.
    h->PointerPosition(x, y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
}

TEST(HeadlessHostTest, PointerStaysOnTheScreen) {
    auto h = MakeHost("move 900 -5");
    std::string error;
    ASSERT_TRUE(h->OpenScreen(640, 350, error));
    Event ev;
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    // Places are limited to the opened screen: 900 becomes 640 - 1 = 639 and -5 becomes 0.
    EXPECT_EQ(ev.x, 639);
    EXPECT_EQ(ev.y, 0);
}

TEST(HeadlessHostTest, WithoutAMouseThePointerStepsAreSkipped) {
    auto h = MakeHost("click 1 1\nkey Esc", "", false);
    EXPECT_FALSE(h->PointerPresent());
    Event ev;
    // The click stands for two steps, and one request skips both and goes on to the key. Without a
    // mouse a pointer step must not use up a request.
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(ev.kind, EventKind::Key);
}

TEST(HeadlessHostTest, LockKeysToggle) {
    auto h = MakeHost("key ScrollLock\nkey CapsLock\nkey ScrollLock");
    Event ev;
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    // The whole mask is compared, so this also shows that no other lock is on.
    EXPECT_EQ(h->LockKeys(), unsigned{kLockScroll});
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    // The second ScrollLock clears its bit and leaves CapsLock alone.
    EXPECT_EQ(h->LockKeys(), unsigned{kLockCaps});
}

TEST(HeadlessHostTest, TonesAreLoggedOnTheVirtualClock) {
    auto h = MakeHost("");
    h->ToneOn(360);
    Event ev;
    // Only this wait moves the clock between switching the tone on and off, so the logged tone
    // must last 5 ms.
    h->NextEvent(ev, 5, false);
    h->ToneOff();
    ASSERT_EQ(h->Tones().size(), 1u);
    EXPECT_EQ(h->Tones()[0].hz, 360);
    EXPECT_EQ(h->Tones()[0].offMs - h->Tones()[0].onMs, 5u);
    EXPECT_FALSE(h->Tones()[0].sounding);
}

// Gives a shot test its own folder and a page of 64 by 32 pixels in colour 3, with a single pixel
// of colour 12 to show that rows and columns are not mixed up.
class ShotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name of the running test is part of the path, so tests of this fixture do not find
        // each other's pictures.
        dir_ = std::filesystem::temp_directory_path() /
               ("optigrad_shots_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Pictures left by an earlier run that broke off would make the checks for a file's
        // existence meaningless.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // All 16 colours differ, and red runs up to 15 * 16 = 240 while green runs down to 15, so
        // both fit a byte and swapped channels show.
        for (int i = 0; i < 16; ++i)
            palette_[i] =
                Rgb{static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16),
                    static_cast<std::uint8_t>(i)};
        pixels_.assign(64 * 32, 3);
        // Row 5, column 7: the index is y * 64 + x.
        pixels_[5 * 64 + 7] = 12;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The frame only points to the fixture's pixels and palette, so it must not be used after the
    // test.
    Frame MakeFrame() {
        Frame f;
        f.pixels = pixels_.data();
        f.width = 64;
        f.height = 32;
        f.pitch = 64;
        f.palette = palette_;
        return f;
    }
    // Packs a palette entry as 0xRRGGBB, the form in which the pictures are read back. Colour 3 is
    // red 48, green 207, blue 3, so 0x30CF03.
    std::uint32_t Colour(int i) const {
        return (std::uint32_t{palette_[i].r} << 16) | (std::uint32_t{palette_[i].g} << 8) |
               palette_[i].b;
    }

    std::filesystem::path dir_;
    Rgb palette_[16];
    std::vector<std::uint8_t> pixels_;
};

TEST_F(ShotTest, ShotWritesThePresentedPageAsPng) {
    auto h = MakeHost("shot first\nkey Esc", dir_.string());
    std::string error;
    ASSERT_TRUE(h->OpenScreen(64, 32, error));
    h->Present(MakeFrame());
    Event ev;
    ASSERT_TRUE(h->NextEvent(ev, 20, true));  // the shot, then the key
    int w = 0, hgt = 0;
    std::vector<std::uint32_t> png;
    ASSERT_TRUE(ReadPng((dir_ / "first.png").string(), w, hgt, png));
    ASSERT_EQ(w, 64);
    ASSERT_EQ(hgt, 32);
    EXPECT_EQ(png[5 * 64 + 7], Colour(12));
    EXPECT_EQ(png[0], Colour(3));
    // The closing picture belongs to Finish; the shot step must not write it early.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "final.png"));
    h->Finish();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "final.png"));
}

TEST_F(ShotTest, ShotShowsTheVisibleCursorOnItsPageOnly) {
    auto h = MakeHost("move 10 10\nshot on\nkey a\nshot hidden", dir_.string());
    std::string error;
    ASSERT_TRUE(h->OpenScreen(64, 32, error));
    h->Present(MakeFrame());
    CursorImage cursor;
    cursor.hotX = 1;
    cursor.hotY = 1;
    // A set bit in the screen mask keeps the page's pixel and a clear one makes it black; a set
    // bit in the cursor mask then inverts it. The highest bit of a row is its leftmost pixel.
    for (int r = 0; r < 16; ++r) cursor.screenMask[r] = 0xFFFF;
    cursor.screenMask[0] = 0x7FFF;  // pixel (0,0) of the cursor black
    cursor.cursorMask[1] = 0x4000;  // pixel (1,1), the hot spot, inverted
    // The last argument is the page the cursor is drawn on. Page 0 is the one shown here.
    h->SetCursor(&cursor, true, 0);
    Event ev;
    ASSERT_TRUE(h->NextEvent(ev, 20, true));  // move
    h->NextEvent(ev, 20, true);               // shot "on", then the key
    h->SetCursor(&cursor, true, 1);           // the cursor on a page not shown
    h->NextEvent(ev, 20, true);
    int w = 0, hgt = 0;
    std::vector<std::uint32_t> on, hidden;
    ASSERT_TRUE(ReadPng((dir_ / "on.png").string(), w, hgt, on));
    ASSERT_TRUE(ReadPng((dir_ / "hidden.png").string(), w, hgt, hidden));
    // The hot spot 1,1 sits at the pointer 10,10, so the cursor's corner lies at 9,9 and its black
    // pixel lands there.
    EXPECT_EQ(on[9 * 64 + 9], Colour(0));
    // Inverting flips all four bits of the colour number: 3 ^ 15 = 12. The pixel to its right
    // keeps colour 3.
    EXPECT_EQ(on[10 * 64 + 10], Colour(3 ^ 15));
    EXPECT_EQ(on[10 * 64 + 11], Colour(3));
    // The cursor was moved to page 1 before this shot, so both places show the plain page.
    EXPECT_EQ(hidden[9 * 64 + 9], Colour(3));
    EXPECT_EQ(hidden[10 * 64 + 10], Colour(3));
}

// A waitfile step in a fresh folder, with the host's hold limit.
class WaitFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps test runs going on at the same time from seeing each other's
        // file, which would end a hold too soon.
        dir_ = std::filesystem::temp_directory_path() /
               ("optigrad_waitfile_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "go").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The script holds for the file and then has two keys. The limit is in real time, since the
    // virtual clock stands still during a hold.
    std::unique_ptr<HeadlessHost> Host(int limitMs) {
        HeadlessOptions options;
        options.script = "waitfile " + file_ + "\nkey a\nkey b";
        options.waitFileLimitMs = limitMs;
        std::string error;
        auto h = HeadlessHost::Create(options, error);
        EXPECT_TRUE(h) << error;
        return h;
    }
    // The stream is a temporary and closes at the end of the statement, so the file is there when
    // this returns.
    void MakeFile() const { std::ofstream(file_) << "go"; }

    std::filesystem::path dir_;
    std::string file_;
};

TEST_F(WaitFileTest, AFileAlreadyThereLetsTheNextStepThrough) {
    MakeFile();
    // Even a limit of 0 is enough when the file exists: it is looked for before the hold gives up.
    auto h = Host(0);
    Event ev;
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(TranslateKey(ev.key), 'a');
    EXPECT_EQ(h->ClockMs(), 0u);
}

TEST_F(WaitFileTest, TheHoldWaitsForTheProgramToAskForInput) {
    auto h = Host(0);
    Event ev;
    // With a limit of 0 and no file, a hold begun by either of these calls would run out at once
    // and drop both keys. The script must still be unfinished after them.
    EXPECT_FALSE(h->NextEvent(ev, 0, false));
    EXPECT_FALSE(h->NextEvent(ev, 20, false));
    EXPECT_FALSE(h->ScriptDone()) << "the hold was taken while the program was busy";
    MakeFile();
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(TranslateKey(ev.key), 'a');
}

TEST_F(WaitFileTest, TheProgramIsHeldUntilAnotherProcessMakesTheFile) {
    auto h = Host(WaitFileLimitMs);
    // Written by the other thread and read by the test, hence atomic.
    std::atomic<bool> made{false};
    std::thread maker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Set before the file is made. The other way round the key could arrive between the two
        // lines and find the flag still false.
        made = true;
        MakeFile();
    });
    Event ev;
    const bool got = h->NextEvent(ev, 20, true);
    // Read before the join, because after it the flag is true in any case and would prove nothing.
    const bool madeBefore = made;
    // The join comes before the assertions: a failing ASSERT returns from the test, and destroying
    // a thread that was not joined ends the whole process.
    maker.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(TranslateKey(ev.key), 'a');
    EXPECT_TRUE(madeBefore) << "the key came before the file was made";
    EXPECT_EQ(h->ClockMs(), 0u) << "the virtual clock ran during the hold";
}

TEST_F(WaitFileTest, AFileThatNeverComesDropsTheRestOfTheScript) {
    auto h = Host(30);
    Event ev;
    // The request lasts about 30 ms of real time and then gives Quit: neither a nor b may follow a
    // hold that failed.
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(ev.kind, EventKind::Quit) << "a step after the hold was delivered";
    EXPECT_TRUE(h->ScriptDone());
    MakeFile();  // too late: nothing is left to deliver
    ASSERT_TRUE(h->NextEvent(ev, 20, true));
    EXPECT_EQ(ev.kind, EventKind::Quit);
}

TEST(HeadlessHostTest, ScriptErrorsStopTheHostFromStarting) {
    HeadlessOptions options;
    options.script = "key Enter\nkey Nope\n";
    std::string error;
    // One bad line is enough: the good line before it does not start a host with half a script.
    // The message is the parser's own with a heading in front.
    EXPECT_EQ(HeadlessHost::Create(options, error), nullptr);
    EXPECT_EQ(error, "Сценарий ввода, строка 2: неизвестная клавиша");
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST(ConvertFrameTest, ConvertsEveryPixelOfOddWidthsAndPaddedRows) {
    Rgb palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i), 200};
    for (int width : {1, 2, 3, 7}) {
        // Rows of the source are 3 bytes longer than the picture, so a conversion that takes the
        // width for the pitch goes wrong from the second row on.
        const int pitch = width + 3, height = 2;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch * height),
                                         0xEE);  // padding: not pixels
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<std::size_t>(y * pitch + x)] =
                    static_cast<std::uint8_t>((x + 5 * y) & 15);
        Frame f;
        f.pixels = pixels.data();
        f.width = width;
        f.height = height;
        f.pitch = pitch;
        f.palette = palette;
        // Differs from the source pitch, so mixing up the two shows, and leaves one spare pixel at
        // the end of each row.
        const int outPitch = width + 1;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(outPitch * height), 0xDEADBEEF);
        ConvertFrame(f, out.data(), outPitch);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int i = (x + 5 * y) & 15;
                EXPECT_EQ(out[static_cast<std::size_t>(y * outPitch + x)],
                          (std::uint32_t(i) << 16) | (std::uint32_t(2 * i) << 8) | 200u)
                    << "width " << width << " at " << x << "," << y;
            }
            // The spare pixel must keep its filling. No converted colour can look like it, since
            // their top byte is 0.
            EXPECT_EQ(out[static_cast<std::size_t>(y * outPitch + width)], 0xDEADBEEFu)
                << "width " << width << " wrote past the row";
        }
    }
}

// Rows long enough for the wide path and its tail, index bytes with their upper bits
// set (only the low four count), channels that differ in every colour.
TEST(ConvertFrameTest, WideRowsTakeEachChannelOfTheLowFourBits) {
    Rgb palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = Rgb{static_cast<std::uint8_t>(3 * i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(16 * i + 1)};
    // Measured in blocks of 16, these widths give whole blocks (16, 48, 640) and tails of 1 and 15
    // pixels (17, 31).
    for (int width : {16, 17, 31, 48, 640}) {
        const int pitch = width + 5, height = 3;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch * height), 0x77);
        // x * 7 alone repeats every 16 pixels, which would hide a block written in the wrong
        // place; x / 16 shifts the pattern by one from block to block.
        auto index = [](int x, int y) { return (x * 7 + y * 3 + x / 16) & 15; };
        // The upper half of the byte alternates between 0xA0 and 0x50, so each of its bits is set
        // in some pixels and clear in others.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<std::size_t>(y * pitch + x)] =
                    static_cast<std::uint8_t>(((x + y) & 1 ? 0xA0 : 0x50) | index(x, y));
        Frame f;
        f.pixels = pixels.data();
        f.width = width;
        f.height = height;
        f.pitch = pitch;
        f.palette = palette;
        const int outPitch = width + 2;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(outPitch * height), 0xDEADBEEF);
        ConvertFrame(f, out.data(), outPitch);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb& c = palette[index(x, y)];
                const std::uint32_t want =
                    (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
                // Counts the wrong pixels but describes only the first three; at width 640 a
                // broken conversion could otherwise print 1920 messages.
                if (out[static_cast<std::size_t>(y * outPitch + x)] != want && ++wrong <= 3)
                    ADD_FAILURE() << "width " << width << " at " << x << "," << y << ": "
                                  << std::hex << out[static_cast<std::size_t>(y * outPitch + x)]
                                  << " instead of " << want;
            }
            EXPECT_EQ(out[static_cast<std::size_t>(y * outPitch + width)], 0xDEADBEEFu)
                << "width " << width << " wrote past the row";
        }
        EXPECT_EQ(wrong, 0) << "width " << width;
    }
}

}  // namespace
}  // namespace host
