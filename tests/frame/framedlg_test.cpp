// The frame dialogs driven by scripted keys: the input window that refuses "0" and
// empty answers, the output file with its overwrite and write-failure questions and
// the cancelled notice, and the disk-error box behind the memory manager.
#include "frame/framedlg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "dialogs/buttons.h"
#include "dialogs/grhelp.h"
#include "dialogs/setbox.h"
#include "frame/comface.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "memory/vmm.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/error.h"
#include "tests/frame/frame_fixture.h"
#include "windows/winsman.h"

namespace {

using frametest::FrameTest;
using testfiles::Exists;
using testfiles::ReadAll;
using testfiles::WriteAll;

// Every script ends with this key: the program reads it after the dialog only when
// the dialog took exactly the keys meant for it.
constexpr char kSentinel = 'z';
// The leading line break ends the test's last script step, so "key Enter" becomes "key Enter\ntext
// z" and not one garbled line. An empty test script leaves just the sentinel to be read.
const std::string kSentinelStep = "\ntext z";

// The windows that came on top while the program waited, in order (the desktop
// not counted): title (UTF-8), outer rectangle and style.
struct SeenWindow {
    std::string title;
    ScreenRec outer;
    uint32_t style;
    int32_t help;  // the topic F1 shows there
};
// Filled by NoteTopWindow and emptied by Open. It is global because the idle step is a plain
// function that is given no test object.
std::vector<SeenWindow> seen;
// Handle of the window recorded last, so that repeated idle passes over one waiting window add one
// entry. Only the latest handle is compared: a window that comes back to the top after another one
// is recorded a second time.
uint32_t lastTop = 0;

// What a test wants to look at while the dialog waits (run from the idle step).
std::function<void()>& WhileWaitingHook() {
    // One hook lives for the whole process, not for one test. A test whose hook captures its
    // locals must set it back to nullptr before they go out of scope, since later idle passes
    // would still call it.
    static std::function<void()> hook;
    return hook;
}

// Runs at each idle pass while the program waits for input. The hook comes first, before the
// filters below, so it also runs on passes where the top window is unchanged or is the desktop.
void NoteTopWindow() {
    if (WhileWaitingHook()) WhileWaitingHook()();
    // The list counts from 1, so the entry at Count() is the window on top. The null test has to
    // come first in the condition below, which reads the window's fields.
    const WindowRec* w = WinAt(WinsMan().WinList.Count());
    if (!w || w->Core.Handle == lastTop || (w->Style & wsDesktop)) return;
    lastTop = w->Core.Handle;
    // The title is converted so that tests can compare it with plain UTF-8 literals. The help
    // topic is global state, not part of the window, so it has to be read now, while the window is
    // waiting.
    seen.push_back(
        SeenWindow{cp866::ToUtf8(w->Core.Title), w->Outer, w->Style, Buttons().CurrentHelpTopic});
}

std::vector<std::string> SeenTitles() {
    std::vector<std::string> titles;
    for (const SeenWindow& w : seen) titles.push_back(w.title);
    return titles;
}

// Base of the dialog tests: Open brings the program up to a drawn desktop, the test calls a dialog
// directly, and ExpectDialogTookItsKeys then checks that the script and the dialog stayed in step.
class FrameDialogTest : public FrameTest {
  protected:
    // The record is reset and the idle procedure added after the desktop is open, so windows of
    // the start-up do not appear in the list. Tests can then compare the list exactly.
    void Open(const std::string& script) {
        Start({}, script + kSentinelStep);
        SetGraph();
        OpenDesktop(true);
        seen.clear();
        lastTop = 0;
        AddIdleProc(&NoteTopWindow);
    }
    // A key the dialog left unread comes out here in place of 'z'. If the dialog took the sentinel
    // too, this read waits past the end of the script and the end handler stops the process with
    // kScriptEnded. It has to be the first key read after the dialog.
    void ExpectDialogTookItsKeys() { EXPECT_EQ(GetKey(), kSentinel) << "keys left or missing"; }
};

// ---------------------------------------------------------------- InputLine

struct InputCase {
    const char* what;
    std::string initial;
    std::string script;
    // Expected both as the return value and in the text argument, also when the input is
    // cancelled.
    std::string result;
    bool cancelled;
};

// GoogleTest prints a parameter through this operator, so a failing row is named by its
// description and not by a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const InputCase& c) {
    return os << c.what;
}

class InputLineTable : public FrameDialogTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(InputLineTable, ReturnsTheAcceptedText) {
    const InputCase& c = GetParam();
    Open(c.script);
    // Compared with the count after the call, so the check does not depend on how many windows the
    // desktop itself brings.
    const int windows = WinsMan().WinList.Count();
    std::string text = c.initial;
    bool cancelled = false;
    const std::string result = InputLine("Title", "Prompt:", "hint", text, cancelled);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(text, c.result) << c.what;
    EXPECT_EQ(cancelled, c.cancelled) << c.what;
    EXPECT_EQ(WinsMan().WinList.Count(), windows) << "the window is closed again";
    ExpectDialogTookItsKeys();
}

// Ctrl+Y empties the field. In the "0" row the refused "0" is still in the field after Enter, so a
// second Ctrl+Y must come before "5"; after a refused empty answer "q" can be typed at once. The
// limit of 60 applies to typing: 70 typed letters give 60, while 70 letters passed in come back
// whole. Escape skips the refusal, so "0" is returned with the cancelled flag.
INSTANTIATE_TEST_SUITE_P(
    Answers, InputLineTable,
    ::testing::Values(
        InputCase{"the initial text accepted", "F=x1", "key Enter", "F=x1", false},
        InputCase{"0 opens the field again", "x",
                  "key Ctrl+Y\ntext 0\nkey Enter\nkey Ctrl+Y\ntext 5\nkey Enter", "5", false},
        InputCase{"empty opens the field again", "x", "key Ctrl+Y\nkey Enter\ntext q\nkey Enter",
                  "q", false},
        InputCase{"Escape on 0 returns at once", "x", "key Ctrl+Y\ntext 0\nkey Esc", "0", true},
        InputCase{"Escape returns the text", "abc", "key Esc", "abc", true},
        InputCase{"a longer text offered is kept whole", std::string(70, 'a'), "key Enter",
                  std::string(70, 'a'), false},
        InputCase{"typing stops at 60", "x",
                  "key Ctrl+Y\ntext " + std::string(70, 'b') + "\nkey Enter", std::string(60, 'b'),
                  false}));

TEST_F(FrameDialogTest, InputLine_OpensItsWindowWithTheTitleAndTheCloseBox) {
    Open("key Enter");
    std::string text = "1";
    bool cancelled = false;
    InputLine("Ввод"_cp, "Prompt:", "hint", text, cancelled);
    // An assertion that stops the test, because the lines below index the first entry.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Ввод");
    EXPECT_EQ(seen[0].style, wsClose);
    EXPECT_EQ(seen[0].outer.x1, 72);
    EXPECT_EQ(seen[0].outer.y1, 80);
    EXPECT_EQ(seen[0].outer.x2, 576);
    EXPECT_EQ(seen[0].outer.y2, 152);
    ExpectDialogTookItsKeys();
}

// Dragged by its title band, the input window keeps its contents where they were
// in it: the prompt (repainted by the window itself) with the field beside it.
TEST_F(FrameDialogTest, InputLine_ADraggedWindowKeepsItsPromptInPlace) {
    // The title band of the window (72, 80)-(576, 152), dragged 60 pixels down.
    Open("press 300 84\nmove 300 114\nmove 300 144\nrelease 300 144\nkey Enter");
    std::vector<std::vector<int>> shots;  // the client area's pixels, window-relative
    // The window's top edge at each shot, parallel to shots: tops[i] belongs to shots[i].
    std::vector<int16_t> tops;
    WhileWaitingHook() = [&] {
        const WindowRec* w = WinAt(WinsMan().WinList.Count());
        // A shot is taken only when the top edge differs from the one at the last shot, so idle
        // passes over a resting window add nothing. Two shots are expected in the end, so the
        // halfway move to 114 must not show up as a position of its own.
        if (!w || (tops.size() && tops.back() == w->Outer.y1)) return;
        const ScreenRec c = w->Core.ClientView;
        ScreenRec view;
        // The pixels are addressed in screen coordinates, so the view is widened to the whole
        // screen for the reading. The dialog is in the middle of its work with its own view, which
        // must be put back before the hook returns.
        GrGetView(view);
        GrPutView(ScreenRec{0, 0, static_cast<int16_t>(graph::GetMaxX()),
                            static_cast<int16_t>(graph::GetMaxY())});
        std::vector<int> px;
        // Both bounds are inclusive: 25 rows of 201 pixels, 5025 values, stored row by row. The
        // index arithmetic in the comparison below depends on the 201.
        for (int y = c.y1; y <= c.y1 + 24; ++y)
            for (int x = c.x1; x <= c.x1 + 200; ++x) px.push_back(graph::GetPixel(x, y));
        GrPutView(view);
        shots.push_back(px);
        tops.push_back(w->Outer.y1);
    };
    std::string text = "1";
    bool cancelled = false;
    InputLine("Ввод"_cp, "Prompt:", "hint", text, cancelled);
    // The hook refers to locals of this test, and the key read at the end runs idle steps again,
    // so it is removed as soon as the dialog has returned.
    WhileWaitingHook() = nullptr;
    ASSERT_EQ(tops.size(), 2u) << "before and after the drag";
    // The pointer goes from 84 to 144, so the window's top must go from 80 to 140.
    EXPECT_EQ(tops[1], tops[0] + 60);
    int differing = 0;
    std::string where;
    // The counter is raised only for pixels that differ, and goes on past eight, so the total is
    // complete while the message lists the first eight. An index turns back into a position by
    // 201: 405 is column 3 of row 2.
    for (std::size_t i = 0; i < shots[0].size() && i < shots[1].size(); ++i)
        if (shots[0][i] != shots[1][i] && differing++ < 8)
            where += " (" + std::to_string(i % 201) + "," + std::to_string(i / 201) + ")";
    EXPECT_EQ(differing, 0) << "pixels of the prompt and the field out of place:" << where;
    ExpectDialogTookItsKeys();
}

// ---------------------------------------------------------------- AskSaveFile

// The file chooser's answers: a name, or nullopt for leaving it.
std::deque<std::optional<std::string>> chooserAnswers;
// The initial name passed in each call, which shows where AskSaveFile let the chooser start.
std::vector<std::string> chooserCalls;
std::vector<int32_t> chooserTopics;  // the topic F1 showed in each call

// Stands in for the file chooser: notes what it was called with and plays the next prepared
// answer. With no answers left it acts as if the user had left, so one call too many ends as an
// escape and does not loop.
void ScriptedChooser(std::string& name, const std::string& initial, bool& escaped, bool) {
    chooserCalls.push_back(initial);
    chooserTopics.push_back(Buttons().CurrentHelpTopic);
    // The empty test must stay first, because front() on an empty deque is undefined.
    escaped = chooserAnswers.empty() || !chooserAnswers.front();
    name = escaped ? std::string() : *chooserAnswers.front();
    if (!chooserAnswers.empty()) chooserAnswers.pop_front();
}

class AskSaveFileTest : public FrameDialogTest {
  protected:
    // The answers and records are globals that outlive a test object, so what an earlier test left
    // must not reach this one.
    void SetUp() override {
        chooserAnswers.clear();
        chooserCalls.clear();
        chooserTopics.clear();
    }
    // The chooser is taken out before the base class runs the program's exit procedures.
    void TearDown() override {
        FrameDlg().FileChooser = nullptr;
        FrameDialogTest::TearDown();
    }
    // Hides the base Open. The chooser is installed after it, once the units have been started, so
    // that their start cannot replace it.
    void Open(const std::string& script) {
        FrameDialogTest::Open(script);
        FrameDlg().FileChooser = &ScriptedChooser;
    }
    // Creates the existing file that leads to the overwrite question, and returns its full path.
    std::string Old() {
        const std::string path = home / "old.txt";
        WriteAll(path, "old contents\r\n");
        return path;
    }
    // Handed to each AskSaveFile call; the overwrite table expects it not to be open afterwards,
    // also after a true result.
    DosFile file;
};

struct OverwriteCase {
    const char* what;
    std::string script;  // the answer to the overwrite question, and what follows it
    bool result;
    bool replaces;                   // SaveReplacesOld: the writer is to replace the file
    std::vector<std::string> boxes;  // titles of the boxes shown, in order
};

std::ostream& operator<<(std::ostream& os, const OverwriteCase& c) {
    return os << c.what;
}

class OverwriteTable : public AskSaveFileTest,
                       public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteTable, AnswersTheQuestionAboutAnExistingFile) {
    const OverwriteCase& c = GetParam();
    Open(c.script);
    std::string name = Old();
    // AskSaveFile may change the name it is given, so the path is kept apart for reading the file
    // afterwards.
    const std::string path = name;
    EXPECT_EQ(AskSaveFile(name, file, "Результат не сохранен !"_cp, false), c.result) << c.what;
    // Holds for each row, also when erasing was chosen: the answer only sets SaveReplacesOld, and
    // the contents are left for the writer to replace.
    EXPECT_EQ(ReadAll(path), "old contents\r\n") << c.what
                                                 << ": the old file must stay until "
                                                    "its replacement is complete";
    EXPECT_EQ(FrameDlg().SaveReplacesOld, c.replaces) << c.what;
    EXPECT_EQ(SeenTitles(), c.boxes) << c.what;
    EXPECT_FALSE(DosIsOpen(file));
    ExpectDialogTookItsKeys();
}

// The letters pick the boxes' buttons. Erasing ends with true after one box, whereas cancelling
// and Escape both bring the notice as a second box, which needs an Enter of its own.
INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteTable,
    ::testing::Values(OverwriteCase{"erase the old one", "text С", true, true, {"Внимание!"}},
                      OverwriteCase{"cancel the writing, then the notice",
                                    "text О\nkey Enter",
                                    false,
                                    false,
                                    {"Внимание!", "Запись"}},
                      OverwriteCase{"Escape, then the notice",
                                    "key Esc\nkey Enter",
                                    false,
                                    false,
                                    {"Внимание!", "Запись"}}));

// The writer makes a new file whole; until then there is none, so that a save that
// fails or is abandoned leaves nothing behind.
TEST_F(AskSaveFileTest, ANewNameIsTriedWithoutAQuestionAndLeftFree) {
    Open("");
    std::string name = "  " + (home / "new.txt") + " ";
    EXPECT_TRUE(AskSaveFile(name, file, "msg", false));
    EXPECT_EQ(name, home / "new.txt") << "the name is trimmed";
    EXPECT_FALSE(Exists(name));
    // Trying whether the name can be created must leave no entry with ".optigrad" in its name in
    // the folder.
    for (const auto& e : std::filesystem::directory_iterator(home.Path()))
        EXPECT_EQ(e.path().filename().string().find(".optigrad"), std::string::npos)
            << "a probe left: " << e.path();
    ExpectDialogTookItsKeys();
}

// The chooser gives the existing file, "Н" answers the overwrite question, and the chooser runs
// again starting from that file's name. Its second answer is free and is taken. With true as the
// last argument the chooser runs before any question.
TEST_F(AskSaveFileTest, NewNameRunsTheChooserAgain) {
    Open("text Н");
    const std::string old = Old();
    chooserAnswers = {old, home / "other.txt"};
    std::string name = "*.*";
    EXPECT_TRUE(AskSaveFile(name, file, "msg", true));
    EXPECT_EQ(name, home / "other.txt");
    EXPECT_EQ(chooserCalls, (std::vector<std::string>{"*.*", old}));
    EXPECT_FALSE(ReadAll(old).empty()) << "the old file is left alone";
    ExpectDialogTookItsKeys();
}

// With false the given name is tried directly, so the single chooser call recorded is the one that
// "Н" asked for.
TEST_F(AskSaveFileTest, NewNameAsksForANameAlsoWhenTheCallGaveOne) {
    Open("text Н");
    chooserAnswers = {home / "other.txt"};
    std::string name = Old();
    EXPECT_TRUE(AskSaveFile(name, file, "msg", false));
    EXPECT_EQ(name, home / "other.txt");
    EXPECT_EQ(chooserCalls.size(), 1u);
    ExpectDialogTookItsKeys();
}

// ScriptedChooser empties its own result when it is left, yet the caller's name must still be
// "*.*". No notice follows either: the script holds no key for one.
TEST_F(AskSaveFileTest, LeavingTheChooserKeepsTheNameAndAsksNothing) {
    Open("");
    chooserAnswers = {std::nullopt};
    std::string name = "*.*";
    EXPECT_FALSE(AskSaveFile(name, file, "msg", true));
    EXPECT_EQ(name, "*.*");
    ExpectDialogTookItsKeys();
}

// After trimming nothing is left of the name. The call ends without a box, as the script has no
// key to answer one.
TEST_F(AskSaveFileTest, ABlankNameEndsWithFalse) {
    Open("");
    std::string name = "   ";
    EXPECT_FALSE(AskSaveFile(name, file, "msg", false));
    ExpectDialogTookItsKeys();
}

// The folder does not exist, so the creation fails. "О" cancels the question and Enter closes the
// notice; both boxes have the same title, which is why it is expected twice.
TEST_F(AskSaveFileTest, WriteFailureCancelledShowsTheNotice) {
    Open("text О\nkey Enter");
    std::string name = home / "missing/out.txt";
    EXPECT_FALSE(AskSaveFile(name, file, "msg", false));
    EXPECT_FALSE(Exists(home / "missing/out.txt"));
    EXPECT_EQ(SeenTitles(), (std::vector<std::string>{"Запись", "Запись"}))
        << "the write-failure question, then the notice";
    ExpectDialogTookItsKeys();
}

// "ПОВТОРИТЬ" after a name that cannot be created goes back to the chooser, which
// starts from the listing of the nearest folder that is there; after "ОТМЕНИТЬ"
// the name is that listing too, for the next time.
TEST_F(AskSaveFileTest, RetryAfterAFailedCreationChoosesAgainFromTheFoldersListing) {
    Open("text П\ntext О\nkey Enter");
    // Two levels are missing, so the nearest existing folder is the home directory and not the
    // direct parent. The listing expected below is therefore the home path with "*.*".
    const std::string missing = home / "missing/deeper/out.txt";
    chooserAnswers = {missing, missing};
    std::string name = "*.*";
    EXPECT_FALSE(AskSaveFile(name, file, "msg", true));
    EXPECT_EQ(chooserCalls, (std::vector<std::string>{"*.*", home / "*.*"}));
    EXPECT_EQ(name, home / "*.*");
    EXPECT_EQ(SeenTitles(), (std::vector<std::string>{"Запись", "Запись", "Запись"}))
        << "the question twice, then the notice";
    ExpectDialogTookItsKeys();
}

TEST_F(AskSaveFileTest, ANameInTheHomeFolderIsTakenThere) {
    Open("");
    // HOME belongs to the whole process, so it is saved here and put back before the checks.
    const std::string saved = DosGetEnv("HOME");
    ::setenv("HOME", (home / "").c_str(), 1);
    std::string name = "~/res.txt";
    const bool made = AskSaveFile(name, file, "msg", false);
    ::setenv("HOME", saved.c_str(), 1);
    EXPECT_TRUE(made);
    EXPECT_EQ(name, home / "res.txt");
    ExpectDialogTookItsKeys();
}

// The reason comes from the code and the name together: dosPathNotFound means a missing folder for
// a short name, but a name that is too long when one part of it has 300 letters. No program is
// started, as the function needs none.
TEST(WriteFailureReason, NamesTheCauseInTheUsersWords) {
    struct Case {
        int code;
        std::string name;
        const char* reason;
    };
    const Case cases[] = {
        {dosPathNotFound, "/no/such/folder/out.txt", "Нет такой папки"},
        {dosFileNotFound, "/no/such/out.txt", "Нет такой папки"},
        {dosPathNotFound, "/tmp/" + std::string(300, 'a'), "Слишком длинное имя файла"},
        {dosAccessDenied, "/out.txt", "Нет прав на запись"},
        {ioWriteProtected, "/out.txt", "Диск только для чтения"},
        {ioDiskWrite, "/out.txt", "Диск переполнен"},
        {dosTooManyOpenFiles, "/out.txt", "Открыто слишком много файлов"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp866::ToUtf8(WriteFailureReason(c.code, c.name)), c.reason) << c.code;
}

// F1 in the overwrite question, the write-error question and the cancelled notice
// shows the caller's topic (writing to disk); in the file chooser, the chooser's.
TEST_F(AskSaveFileTest, TheQuestionsAndTheNoticeShowTheCallersHelpTheChooserItsOwn) {
    // The two topics must differ, otherwise a mix-up between the caller's help and the chooser's
    // would go unseen.
    constexpr int32_t kSaving = 36, kChooser = 38;
    Open("text Н\ntext О\nkey Enter");
    const std::string old = Old();
    chooserAnswers = {old, home / "missing/out.txt"};
    std::string name = "*.*";
    {
        // The topic holds for this block. The checks inside it show that the chooser's topic, used
        // twice during the call, has been taken back by the time AskSaveFile returns.
        const HelpContext help(kSaving);
        EXPECT_FALSE(AskSaveFile(name, file, "msg", true, kChooser));
        EXPECT_EQ(Buttons().CurrentHelpTopic, kSaving);
        EXPECT_EQ(Boxes().BoxHelpTopic, kSaving) << "the chooser's topic ends with it";
    }
    EXPECT_EQ(chooserTopics, (std::vector<int32_t>{kChooser, kChooser}));
    ASSERT_EQ(SeenTitles(), (std::vector<std::string>{"Внимание!", "Запись", "Запись"}))
        << "the overwrite question, the write-error question, the notice";
    for (const SeenWindow& w : seen) EXPECT_EQ(w.help, kSaving) << w.title;
    ExpectDialogTookItsKeys();
}

// Shared with the idle procedure below; empty means that there is nothing to create.
std::string retryDir;
// Runs at each idle pass. Creating a directory that already exists is no error, so the repeats do
// no harm.
void MakeRetryDir() {
    if (!retryDir.empty()) std::filesystem::create_directories(retryDir);
}

// The first try fails because the folder is missing. While the question waits, the idle step
// creates it, and "П" then repeats the try with the same name, without the chooser.
TEST_F(AskSaveFileTest, WriteFailureRetriedCreatesTheFile) {
    Open("text П");
    retryDir = home / "later";
    AddIdleProc(&MakeRetryDir);  // the directory appears while the question waits
    std::string name = home / "later/out.txt";
    const bool ok = AskSaveFile(name, file, "msg", false);
    // Emptied before the sentinel is read, because the idle steps of that wait would otherwise go
    // on creating the directory.
    retryDir.clear();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::filesystem::is_empty(home / "later")) << "tried, and left for the writer";
    ExpectDialogTookItsKeys();
}

TEST_F(AskSaveFileTest, AReadOnlyTargetFailsToBeRewritten) {
    Open("text С\ntext О\nkey Enter");
    std::string name = Old();
    ::chmod(name.c_str(), 0444);
    // Without root's privileges, so that the file's permissions count.
    testfiles::ChildResult r = testfiles::RunChild(
        [&] {
            // The child reports by its exit code: 9 for keys out of step, 1 for a save that was
            // wrongly allowed, 2 for the expected refusal. The sentinel is read in the child,
            // since it is the child that plays the script.
            const bool ok = AskSaveFile(name, file, "msg", false);
            if (GetKey() != kSentinel) return 9;
            return ok ? 1 : 2;
        },
        true);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(ReadAll(name), "old contents\r\n");
}

// ---------------------------------------------------------------- DiskErrorBox

TEST_F(FrameDialogTest, DiskErrorBox_NoPendingErrorShowsNothing) {
    Open("");
    // Reading the result also clears it, so an error still pending from the start cannot open the
    // box.
    IOResult();
    EXPECT_EQ(DiskErrorBox(), -1);
    EXPECT_EQ(VMM().VMMError, 0);
    ExpectDialogTookItsKeys();
}

// One answer in the disk-error box, with the value handed to the memory manager and the choice
// remembered for the next time.
struct DiskCase {
    const char* what;
    std::string script;
    int result;
    int lastChoice;
};

std::ostream& operator<<(std::ostream& os, const DiskCase& c) {
    return os << c.what;
}

class DiskErrorTable : public FrameDialogTest, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(DiskErrorTable, TurnsTheAnswerIntoTheManagersResult) {
    const DiskCase& c = GetParam();
    Open(c.script);
    // Sets the pending error that DiskErrorBox picks up, so no real disk failure is needed.
    SetIOResult(ioDiskWrite);
    EXPECT_EQ(DiskErrorBox(), c.result) << c.what;
    EXPECT_EQ(FrameDlg().LastDiskChoice, c.lastChoice) << c.what;
    EXPECT_EQ(VMM().VMMError, ioDiskWrite) << c.what;
    EXPECT_EQ(IOResult(), 0) << "the pending result stays cleared";
    ExpectDialogTookItsKeys();
}

// Ignoring, stopping the operation and Escape all give 1; LastDiskChoice tells them apart as 1, 3
// and 0. Retry gives 2 and stopping the program 0. The last row shows that Enter means retry as
// long as nothing else has been chosen.
INSTANTIATE_TEST_SUITE_P(
    Answers, DiskErrorTable,
    ::testing::Values(DiskCase{"ignore", "text И", 1, 1}, DiskCase{"retry", "text П", 2, 2},
                      DiskCase{"stop the operation", "text О", 1, 3},
                      DiskCase{"stop the program", "text Р", 0, 4},
                      DiskCase{"Escape", "key Esc", 1, 0},
                      DiskCase{"Enter takes retry at first", "key Enter", 2, 2}));

// The first box is answered with "И", and Enter in the second gives 1 again, where it would give 2
// in a box opened for the first time.
TEST_F(FrameDialogTest, DiskErrorBox_OffersTheLastChoiceAsTheDefault) {
    Open("text И\nkey Enter");
    SetIOResult(ioDiskWrite);
    EXPECT_EQ(DiskErrorBox(), 1);
    SetIOResult(ioDiskWrite);
    EXPECT_EQ(DiskErrorBox(), 1) << "Enter chose ignore, the previous answer";
    ExpectDialogTookItsKeys();
}

TMemIOErrorFunc funcWhileOpen = nullptr;
int shapeWhileOpen = -1;
// Samples the error handler and the cursor while the box waits. The test compares the samples
// before it reads another key, because the idle steps of that wait would overwrite them.
void NoteWhileOpen() {
    funcWhileOpen = VMM().MemIOErrorFunc;
    shapeWhileOpen = Mouse().CursorShape;
}

TEST_F(FrameDialogTest, DiskErrorBox_GuardsItselfAndShowsTheBroadHand) {
    Open("text И");
    funcWhileOpen = nullptr;
    shapeWhileOpen = -1;
    AddIdleProc(&NoteWhileOpen);
    const std::string log = HostPath(ErrorLogName());
    // The log may hold entries already, so only the text after this length is searched for the new
    // one.
    const std::size_t logBefore = ReadAll(log).size();
    SetIOResult(ioDiskRead);
    DiskErrorBox();
    EXPECT_EQ(funcWhileOpen, &VMMIOErrorFunc) << "a failure inside the box gets no second box";
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Ошибка на диске!");
    EXPECT_EQ(seen[0].style, wsModal | wsFrame);
    EXPECT_EQ(shapeWhileOpen, 3);
    // The box put VMMIOErrorFunc in its own place while it was open, and must install itself again
    // for the next failure.
    EXPECT_EQ(VMM().MemIOErrorFunc, &DiskErrorBox);
    EXPECT_EQ(Mouse().CursorShape, 1) << "the hand is back";
    EXPECT_NE(ReadAll(log).substr(logBefore).find("grMemIOErrorFunc from module VMM"),
              std::string::npos);
    ExpectDialogTookItsKeys();
}

TEST_F(FrameDialogTest, DiskErrorBox_AnswersTheMemoryManagersSwapFailure) {
    Open("text П");
    // With this mode the unloaded block goes to disk, which the mkDisk check below confirms, so
    // the injected write failure is met.
    VMM().MemMode = mmNoXMS;
    ASSERT_TRUE(SetSwapFaultRules("write:1"));
    std::uint32_t h = 0;
    AllocVMM(h, 4000, MakeTag("Test"));
    ASSERT_NE(h, 0u);
    // The lock is given up before the unloading, so that the block may be moved out of memory.
    UnlockVMM(h);
    UnloadVMM(h);  // the first write fails; "retry" writes again
    SetSwapFaultFunc(nullptr);
    TMemDesc* d = FindVMM(h);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Kind, mkDisk);
    // The successful retry leaves no error behind, unlike a direct call of DiskErrorBox, after
    // which VMMError keeps the code.
    EXPECT_EQ(VMM().VMMError, 0);
    FreeVMM(h);
    ExpectDialogTookItsKeys();
}

}  // namespace
