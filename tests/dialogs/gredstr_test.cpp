// The edit field driven by keys and clicks: every editing key, insert and overwrite,
// the red cursor, the mouse endings, the label draw procedure.
#include "dialogs/gredstr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cp866.h"
#include "support/strutil.h"
#include "tests/dialogs/choice_fixture.h"

namespace {

using namespace dlgtest;

// What one run of the field left behind. The text is UTF-8 again here, so tests compare it with
// plain literals; `report` stays 0 unless a hit named in the exit mask ended the edit.
struct EditResult {
    std::string text;
    bool escaped = false;
    uint32_t report = 0;
};

class EditFieldTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        GrEdStrInit();
        // The corners are screen coordinates that the click scripts depend on: (110, 106) has to
        // fall on the close area of this window and (200, 150) inside it. Moving or resizing the
        // window means changing those scripts too.
        window = WinCreate(100, 100, 400, 200, "Поле"_cp, "", wsClose);
        WinOpen(window);
    }

    // Runs the field at (10, 10) on the script; text and expectations are UTF-8.
    EditResult Run(const std::string& text, int length, const std::string& script,
                   uint32_t exitMask = 0, bool proposal = false) {
        // The script has to be set before the call, because the field returns only when a key or
        // click ends the edit. Each script therefore needs an ending of its own, such as Enter,
        // Esc or an accepted click.
        UseScript(script);
        EditResult r;
        // Code page 866 has one byte per character, so the length in cells is also a length in
        // bytes. "абв xyz" fills 7 cells of the field, while its UTF-8 form takes 10 bytes.
        r.text = cp866::FromUtf8(text);
        // The balance is compared with its value before the call, not with a fixed number, so the
        // check holds whatever state the mouse was in. It runs for each ending the tests use,
        // Enter, Esc or click.
        const int balance = Mouse().ShowBalance;
        (proposal ? GrEdStrProposed : GrEdStr)(10, 10, static_cast<uint8_t>(length), r.text,
                                               r.escaped, exitMask, r.report, window);
        EXPECT_EQ(Mouse().ShowBalance, balance) << "the mouse cursor is shown as before";
        r.text = cp866::ToUtf8(r.text);
        return r;
    }

    void TearDown() override {
        // The windows go first, while what the base fixture set up still exists; this is the
        // reverse of the order in SetUp.
        WinCloseAll();
        DialogTest::TearDown();
    }

    // Looks the window up by its handle and returns a copy of the rectangle. The window must be
    // open, since the result of the lookup is used unchecked. The field stands at (10, 10) inside
    // this area, so its pixel (dx, dy) is at (x1 + 10 + dx, y1 + 10 + dy) on the screen.
    ScreenRec Client() const { return WinFind(window)->Core.ClientView; }

    uint32_t window = 0;
};

// One row of the key tables, shared by the plain and the proposal suite. Both texts are UTF-8 and
// `length` counts cells. The script must end the edit itself.
struct KeyCase {
    const char* what;
    const char* text;
    int length;
    const char* script;
    const char* expected;
    bool escaped;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of KeyCase. Without it a failing row would be listed as raw bytes instead of its description.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.what;
}

// A class of its own for this table: GoogleTest ties a parameter table to a fixture class, so
// sharing one class with the proposal cases would run both tables through both tests.
class EditKeys : public EditFieldTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditKeys, EditAsTheKeySays) {
    const KeyCase& c = GetParam();
    const EditResult r = Run(c.text, c.length, c.script);
    EXPECT_EQ(r.text, c.expected) << c.what;
    EXPECT_EQ(r.escaped, c.escaped) << c.what;
}

// Each row starts on cell 1 in overwrite mode. The last cell depends on how the cursor got there:
// typing "abcde" into 3 cells gives "abc", as d and e are refused after c filled the field, but
// End on a full "abc" stands on cell 3 and X overwrites it to "abX". After "abcd" in 3 cells, Del
// removes the c and Z takes its place: "abZ". In insert mode a character needs a blank last cell,
// so "abcdefg" in 8 cells takes an X and "abcdefgh" does not.
INSTANTIATE_TEST_SUITE_P(
    Table, EditKeys,
    ::testing::Values(
        KeyCase{"Enter keeps the text", "12", 8, "key Enter", "12", false},
        KeyCase{"Esc keeps the text and escapes", "12", 8, "key Esc", "12", true},
        KeyCase{"Esc keeps the edits too", "12", 8, "text 3\nkey Esc", "32", true},
        KeyCase{"overwrite replaces the cell", "abcdefgh", 8, "text X\nkey Enter", "Xbcdefgh",
                false},
        KeyCase{"insert shifts right into the blank last cell", "abcdefg", 8,
                "key Ins\ntext X\nkey Enter", "Xabcdefg", false},
        KeyCase{"insert into a full field is refused", "abcdefgh", 8, "key Ins\ntext X\nkey Enter",
                "abcdefgh", false},
        KeyCase{"Ins twice is overwrite again", "abc", 8, "key Ins\nkey Ins\ntext X\nkey Enter",
                "Xbc", false},
        KeyCase{"End goes after the last letter", "ab", 8, "key End\ntext X\nkey Enter", "abX",
                false},
        KeyCase{"End on a blank field stays at cell 1", "", 8, "key End\ntext X\nkey Enter", "X",
                false},
        KeyCase{"Home goes to cell 1", "abc", 8, "key End\nkey Home\ntext X\nkey Enter", "Xbc",
                false},
        KeyCase{"Right stops at the last cell", "ab", 2, "key Right\nkey Right\ntext Z\nkey Enter",
                "aZ", false},
        KeyCase{"typing past the last cell is refused", "", 3, "text abcde\nkey Enter", "abc",
                false},
        KeyCase{"the last cell is overwritten when the cursor is moved there", "abc", 3,
                "key End\ntext X\nkey Enter", "abX", false},
        KeyCase{"after a refusal, Del makes room again", "", 3,
                "text abcd\nkey Del\ntext Z\nkey Enter", "abZ", false},
        KeyCase{"Left stops at cell 1", "ab", 8, "key Left\ntext X\nkey Enter", "Xb", false},
        KeyCase{"Del deletes at the cursor", "abc", 8, "key Del\nkey Enter", "bc", false},
        KeyCase{"Backspace deletes before the cursor", "abc", 8,
                "key Right\nkey Backspace\nkey Enter", "bc", false},
        KeyCase{"Backspace on cell 1 does nothing", "abc", 8, "key Backspace\nkey Enter", "abc",
                false},
        KeyCase{"Ctrl-T deletes the first word", "one two", 10, "key Ctrl+T\nkey Enter", " two",
                false},
        KeyCase{"Ctrl-T on a space deletes the spaces", "one   two", 10,
                "key End\nkey Home\nkey Right\nkey Right\nkey Right\nkey Ctrl+T\nkey Enter",
                "onetwo", false},
        KeyCase{"Ctrl-L restores the text the field got", "abc", 8,
                "text XY\nkey Del\nkey Ctrl+L\nkey Enter", "abc", false},
        KeyCase{"Ctrl-R restores it too", "abc", 8, "key Ctrl+Y\nkey Ctrl+R\nkey Enter", "abc",
                false},
        KeyCase{"Ctrl-Y clears", "abc", 8, "key Ctrl+Y\nkey Enter", "", false},
        KeyCase{"Ctrl-C clears and goes to cell 1", "abc", 8,
                "key End\nkey Ctrl+C\ntext Q\nkey Enter", "Q", false},
        KeyCase{"Ctrl-S trims both sides", "  ab  ", 8, "key Ctrl+S\ntext X\nkey Enter", "Xb",
                false},
        KeyCase{"Ctrl-U upper-cases Cyrillic and Latin", "абв xyz", 8, "key Ctrl+U\nkey Enter",
                "АБВ XYZ", false},
        KeyCase{"Ctrl-D lower-cases", "АБВ XYZ", 8, "key Ctrl+D\nkey Enter", "абв xyz", false},
        KeyCase{"a longer text is cut to the field", "abcdefghij", 4, "key Enter", "abcd", false},
        KeyCase{"F2 changes nothing", "ab", 8, "key F2\nkey Enter", "ab", false},
        KeyCase{"Cyrillic typed in insert mode", "мир", 8, "key Ins\ntext Ж\nkey Enter", "Жмир",
                false}));

class ProposalKeys : public EditFieldTest, public ::testing::WithParamInterface<KeyCase> {};

// The same steps as the plain table, but the field starts with its text selected as a proposal.
// Only the first key treats the text as a whole; later keys edit as usual.
TEST_P(ProposalKeys, TheFirstKeyReplacesOrUnselectsTheProposal) {
    const KeyCase& c = GetParam();
    const EditResult r = Run(c.text, c.length, c.script, 0, /*proposal=*/true);
    EXPECT_EQ(r.text, c.expected) << c.what;
    EXPECT_EQ(r.escaped, c.escaped) << c.what;
}

// The cursor is on cell 1 while the proposal is selected: Right moves to cell 2, and 5 then
// overwrites the point, so "1.00" becomes "1500". Three Ins presses unselect the text and leave
// insert mode on, so 7 goes in front: "71.00". In the last row 1 replaces the whole proposal, Home
// returns to cell 1 and 2 overwrites the 1, which leaves "2".
INSTANTIATE_TEST_SUITE_P(
    Table, ProposalKeys,
    ::testing::Values(
        KeyCase{"a typed number replaces the proposal", "1.00", 8, "text 10\nkey Enter", "10",
                false},
        KeyCase{"in insert mode too", "1.00", 8, "key Ins\nkey Ins\nkey Ins\ntext 7\nkey Enter",
                "71.00", false},
        KeyCase{"a letter replaces a long proposal", "F=x1^2", 20, "text x\nkey Enter", "x", false},
        KeyCase{"Enter accepts the proposal", "1.00", 8, "key Enter", "1.00", false},
        KeyCase{"Esc leaves it", "1.00", 8, "key Esc", "1.00", true},
        KeyCase{"End unselects, then typing appends", "1.00", 8, "key End\ntext 5\nkey Enter",
                "1.005", false},
        KeyCase{"Right unselects, then typing overwrites", "1.00", 8,
                "key Right\ntext 5\nkey Enter", "1500", false},
        KeyCase{"Del unselects and deletes at the cursor", "1.00", 8, "key Del\nkey Enter", ".00",
                false},
        KeyCase{"Backspace at cell 1 only unselects", "1.00", 8, "key Backspace\ntext 2\nkey Enter",
                "2.00", false},
        KeyCase{"Ctrl-Y clears as usual", "1.00", 8, "key Ctrl+Y\nkey Enter", "", false},
        KeyCase{"Ctrl-L brings the proposal back", "1.00", 8, "text 9\nkey Ctrl+L\nkey Enter",
                "1.00", false},
        KeyCase{"the second key is an ordinary one", "1.00", 8,
                "text 1\nkey Home\ntext 2\nkey Enter", "2", false}));

// The refusal is heard: the error tone, not the key click, for each refused key.
TEST_F(EditFieldTest, ACharacterAFullFieldRefusesSoundsTheErrorTone) {
    // With the key click off, accepted characters add no click to the tones counted below.
    Keyboard().KeyClick = false;
    // The host keeps a growing list of tones, so only those added after this point belong to the
    // run.
    const std::size_t before = host_->Tones().size();
    const EditResult r = Run("", 4, "text abcdef\nkey Enter");
    EXPECT_EQ(r.text, "abcd");
    std::size_t refusals = 0;
    for (std::size_t i = before; i < host_->Tones().size(); ++i)
        refusals += host_->Tones()[i].hz == 500;
    // Four cells take a, b, c and d; e and f are refused, with one 500 Hz tone for each.
    EXPECT_EQ(refusals, 2u);
}

TEST_F(EditFieldTest, AProposalIsShownInverseUntilTheFirstKey) {
    std::vector<Screen> seen;
    // Takes a picture at each wait for input. The first one therefore shows the field before End
    // is read and the last one the field before Enter is read.
    WhileWaiting() = [&] { seen.push_back(Snap()); };
    Run("10", 8, "key End\nkey Enter", 0, /*proposal=*/true);
    // The first and the last picture have to be different ones, or the test would compare a state
    // with itself.
    ASSERT_GE(seen.size(), 2u);
    const ScreenRec c = Client();
    // A pixel between the glyphs of "1" and "0" (the cell's last column) and one
    // in the blank cell after them.
    const int y = c.y1 + 10 + 1;
    // Cells are 8 pixels wide, so offset 7 is the last column of the first cell. The glyph leaves
    // it blank, and its colour is that of the background.
    EXPECT_EQ(At(seen.front(), c.x1 + 10 + 7, y), GrLayer().DialogTextColor)
        << "selected: dark behind";
    // Offset 20 lies in the third cell (16 to 23), just past the two characters of "10".
    EXPECT_EQ(At(seen.front(), c.x1 + 10 + 20, y), GrLayer().ClearColor)
        << "only the text is selected";
    EXPECT_EQ(At(seen.back(), c.x1 + 10 + 7, y), GrLayer().ClearColor)
        << "End removed the selection";
    EXPECT_EQ(At(Snap(), c.x1 + 10 + 7, y), GrLayer().ClearColor);
}

TEST_F(EditFieldTest, AFieldWiderThanItsWindowScrollsWithTheCursor) {
    // 60 cells of 8 pixels do not fit in the window's client area (about 290 pixels).
    const std::string typed(50, 'a');
    Screen seen;
    // Each wait overwrites the picture, so the one that remains is from the last wait, after all
    // the typing and before Enter is read.
    WhileWaiting() = [&] { seen = Snap(); };
    EditResult r = Run("", 60, "text " + typed + "b\nkey Enter");
    EXPECT_EQ(r.text, typed + "b") << "the whole text is the value";
    const ScreenRec c = Client();
    bool cursorShown = false;
    // The exact scroll position is left open: the test looks along one pixel row of the visible
    // field for the cursor's colour. The cursor is XORed with 4 onto the background, so on a blank
    // cell it shows as the clear colour ^ 4. Unscrolled, the cursor after 51 characters would be
    // some 408 pixels from the field's start, beyond the client area.
    for (int x = c.x1 + 10; x <= c.x2; ++x)
        cursorShown |= At(seen, x, c.y1 + 10 + 3) == (GrLayer().ClearColor ^ 4);
    EXPECT_TRUE(cursorShown) << "the cursor went out of the window";

    // The way back: Home has to return to the true first character, not to the first visible one.
    // X replaces the first of the 50 letters a, which leaves X, 49 a and b.
    r = Run(typed + "b", 60, "key End\nkey Home\ntext X\nkey Enter");
    EXPECT_EQ(r.text, StrCat("X", typed.substr(1), "b"));
}

TEST_F(EditFieldTest, KeysTypedFasterThanTheFieldReadsThemAreAllKept) {
    // Each key follows an empty wait, so it comes in at once, whatever the field is
    // doing: the keys pile up in the type-ahead as a fast typist's or pasted text's.
    const std::string typed = "F=x1^2+x2^2";
    std::string script;
    // For the first character this adds "wait 0" and "text F" on two lines, so that no key waits
    // for the field to be ready for it.
    for (char ch : typed) script += std::string("wait 0\ntext ") + ch + "\n";
    script += "wait 0\nkey Enter\n";
    script += "key Esc";  // only read when keys were lost and the field waits again
    const EditResult r = Run("", 40, script);
    EXPECT_EQ(r.text, typed);
    // If Enter were lost, the Esc at the end of the script would end the edit, and the run would
    // fail here instead of hanging.
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(EditField().LastExitKey, 13);
}

// 27 is the code of Esc and 13 that of Enter. The second run shows that each call sets the field
// anew and that no value from the call before stays.
TEST_F(EditFieldTest, LastExitKeyIsTheKeyThatEnded) {
    Run("a", 8, "key Esc");
    EXPECT_EQ(EditField().LastExitKey, 27);
    Run("a", 8, "key Enter");
    EXPECT_EQ(EditField().LastExitKey, 13);
}

TEST_F(EditFieldTest, CursorIsAnXorPairAfterTheLastLetterAndGoesAtTheEnd) {
    Screen seen;
    WhileWaiting() = [&] { seen = Snap(); };
    Run("ab", 8, "key End\nkey Enter");
    const ScreenRec c = Client();
    // cx = width of "ab" - 1 = 15: lines at x + 15 and x + 16.
    const int y = c.y1 + 10 + 3;
    // Offset 16 is the first column of the third cell, which is blank, so the XOR colour is
    // predictable there. Offset 15 still belongs to the cell of "b".
    EXPECT_EQ(At(seen, c.x1 + 10 + 16, y), GrLayer().ClearColor ^ 4)
        << "cursor on the blank cell 3";
    EXPECT_EQ(At(seen, c.x1 + 10 + 17, y), GrLayer().ClearColor) << "two pixels wide only";
    const Screen after = Snap();
    // XOR drawing removes the cursor by drawing it a second time, so an odd number of drawings
    // would leave a stray line here.
    EXPECT_EQ(At(after, c.x1 + 10 + 16, y), GrLayer().ClearColor)
        << "the cursor is gone after the call";
}

// The value keeps all three characters, but the tilde takes no cell on the screen: "a~b" is drawn
// as "a" in cell 0 and "b" in cell 1.
TEST_F(EditFieldTest, TypedTildeIsNotShownAndHighlightsWhatFollows) {
    const EditResult r = Run("", 8, "text a~b\nkey Enter");
    EXPECT_EQ(r.text, "a~b");
    // Taken after the call, when the field's text is still on the screen but the cursor is gone
    // and cannot disturb the colour search.
    const Screen s = Snap();
    const ScreenRec c = Client();
    // Tells whether any pixel of an 8 by 8 cell has the colour; cells count from 0 at the field's
    // left edge.
    auto cellHas = [&](int cell, int colour) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (At(s, c.x1 + 10 + cell * 8 + x, c.y1 + 10 + y) == colour) return true;
        return false;
    };
    EXPECT_TRUE(cellHas(0, GrLayer().DialogTextColor));
    EXPECT_FALSE(cellHas(0, GrLayer().HotColor));
    EXPECT_TRUE(cellHas(1, GrLayer().HotColor))
        << "'b' drawn right after 'a', in the highlight colour";
    EXPECT_FALSE(cellHas(1, GrLayer().DialogTextColor));
}

TEST_F(EditFieldTest, ClickInTheClientAreaAccepts) {
    const ScreenRec c = Client();
    // The click is in the client area but outside the field, which spans only offsets 10 to 73
    // across. The typed 3 has replaced the 1 by then, so the accepted text is "32".
    const EditResult r = Run(
        "12", 8, "text 3\nclick " + std::to_string(c.x1 + 150) + " " + std::to_string(c.y1 + 40));
    EXPECT_EQ(r.text, "32");
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(r.report, 0u);
}

// A right click ends the edit like Esc: the flag is set and the text stays as it is.
TEST_F(EditFieldTest, RightClickEscapes) {
    const EditResult r = Run("12", 8, "click 200 150 right");
    EXPECT_TRUE(r.escaped);
    EXPECT_EQ(r.text, "12");
}

TEST_F(EditFieldTest, CloseClickEndsOnlyWhenInTheExitMask) {
    // The close area at the left end of the title band.
    EditResult r = Run("12", 8, "click 110 106", hrClose);
    EXPECT_FALSE(r.escaped);
    EXPECT_EQ(r.report, hrClose);
    EXPECT_EQ(EditField().LastExitKey, 0);

    r = Run("12", 8, "click 110 106\ntext 9\nkey Enter", 0);
    EXPECT_EQ(r.text, "92") << "the close click was ignored and the edit went on";
    EXPECT_EQ(EditField().LastExitKey, 13);
}

// InputField takes neither a mask nor a report, so a caller can tell a close click from Enter only
// by LastExitKey being 0. `escaped` starts as true to show that the field itself clears it.
TEST_F(EditFieldTest, InputFieldEndsOnTheCloseArea) {
    UseScript("click 110 106");
    std::string text = "x";
    bool escaped = true;
    InputField(10, 10, 8, text, escaped, window);
    EXPECT_FALSE(escaped);
    EXPECT_EQ(EditField().LastExitKey, 0);
}

// The returned text must carry no trailing blanks from the 8 cells. End then stands right after
// the 0, and the 5 gives "05".
TEST_F(EditFieldTest, RepeatedCallGetsTheTextItLastReturned) {
    EditResult r = Run("", 8, "text 0\nkey Enter");
    ASSERT_EQ(r.text, "0");
    r = Run(r.text, 8, "key End\ntext 5\nkey Enter");
    EXPECT_EQ(r.text, "05");
}

// Other code reaches the field through these two pointers, so the test also runs an edit through
// the hook instead of only comparing addresses.
TEST_F(EditFieldTest, HooksServeTheGraphicsFieldAfterInit) {
    EXPECT_EQ(EditField().EditHook, &GrEdStr);
    EXPECT_EQ(EditField().InputHook, &InputField);
    UseScript("text ok\nkey Enter");
    std::string text;
    bool escaped = false;
    EditField().InputHook(10, 10, 8, text, escaped, window);
    EXPECT_EQ(text, "ok");
}

TEST_F(EditFieldTest, RedrawLabelDrawsTheAttachedStringAtTheOrigin) {
    const uint32_t w = WinCreate(300, 220, 500, 300, "", "", wsFrame);
    WinOpen(w);
    // Slots count from 1, so a value above 0 means that the procedure was added.
    const int slot = WinAddDraw(w, RedrawLabel, nullptr);
    ASSERT_GT(slot, 0);
    // The window keeps only a pointer to the label and is still open when the test body ends, so
    // the string must be static. A local one would be gone before TearDown closes the windows.
    static const std::string label = "Метка";
    WinAttach(w, slot, const_cast<std::string*>(&label), LabelAttachment);
    WinSelect(window);  // covers nothing of w: bring w back with a repaint
    WinSelect(w);
    // The screen is wiped first, so the pixels counted below can only come from the repaint.
    GrClearView();
    WinRedrawAll();
    const Screen s = Snap();
    const ScreenRec c = WinFind(w)->Core.ClientView;
    // The five letters of the label fill 40 by 8 pixels, which is the area searched. Rows 10 to 29
    // are then searched to see that nothing is drawn below the label.
    int inked = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x)
            inked += At(s, c.x1 + x, c.y1 + y) == GrLayer().DialogTextColor;
    EXPECT_GT(inked, 20) << "the label's letters in the top-left corner";
    int below = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            below += At(s, c.x1 + x, c.y1 + y) == GrLayer().DialogTextColor;
    EXPECT_EQ(below, 0);

    // The slot keeps its draw procedure but has no string now, so RedrawLabel is called with
    // nothing to draw and has to cope with that.
    WinAttach(w, slot, nullptr, LabelAttachment);
    WinSelect(w);
    GrClearView();
    WinRedrawAll();
    const Screen cleared = Snap();
    int left = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 40; ++x)
            left += At(cleared, c.x1 + x, c.y1 + y) == GrLayer().DialogTextColor;
    EXPECT_EQ(left, 0) << "no attachment draws nothing";
}

TEST_F(EditFieldTest, RedrawLabelRepaintsFrameAndBlankClientUnderTheLabel) {
    const uint32_t w = WinCreate(300, 220, 500, 300, "Имя"_cp, "", wsClose);
    WinOpen(w);
    // The reference picture has to be taken before the draw procedure and the label are added, as
    // the frame is later compared with it pixel by pixel.
    const Screen fresh = Snap();  // the frame and the blank client area as opened
    const int slot = WinAddDraw(w, RedrawLabel, nullptr);
    ASSERT_GT(slot, 0);
    static const std::string label = "Метка";
    WinAttach(w, slot, const_cast<std::string*>(&label), LabelAttachment);
    const ScreenRec o = WinFind(w)->Core.OuterView;
    const ScreenRec c = WinFind(w)->Core.ClientView;

    // What other windows left there: the whole window in a colour of its own.
    constexpr int kGarbage = 13;
    // If the fill colour were equal to one of these two, leftover pixels would pass for background
    // or for letters.
    ASSERT_NE(kGarbage, GrLayer().ClearColor);
    ASSERT_NE(kGarbage, GrLayer().DialogTextColor);
    // The outer rectangle is in screen coordinates, so the view must be the whole screen before
    // the bar is drawn.
    GrSetView(0, 0, kW - 1, kH - 1);
    graph::SetFillStyle(graph::SolidFill, kGarbage);
    GrBar(o.x1, o.y1, o.x2, o.y2);
    WinRedrawAll();
    const Screen s = Snap();

    // Each pixel of the window goes into these counts: outside the client area it must equal the
    // reference, inside it must be blank or a letter of the label. A leftover pixel counts as
    // garbage and also as a frame difference or a stray.
    int frameDiffers = 0, garbage = 0, stray = 0, inked = 0;
    for (int y = o.y1; y <= o.y2; ++y)
        for (int x = o.x1; x <= o.x2; ++x) {
            const uint8_t p = At(s, x, y);
            garbage += p == kGarbage;
            const bool client = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
            if (!client) {
                frameDiffers += p != At(fresh, x, y);
                continue;
            }
            // Text colour counts as ink only within the top-left 100 by 12 pixels; the same colour
            // elsewhere in the client area is a stray.
            const bool labelBox = x < c.x1 + 100 && y < c.y1 + 12;
            if (labelBox && p == GrLayer().DialogTextColor)
                ++inked;
            else if (p != GrLayer().ClearColor)
                ++stray;
        }
    EXPECT_EQ(garbage, 0) << "nothing of what lay there is left";
    EXPECT_EQ(frameDiffers, 0) << "the frame is drawn again";
    EXPECT_EQ(stray, 0) << "the client area is blank but for the label\n"
                        << Dump(s, c.x1, c.y1, c.x1 + 120, c.y1 + 16);
    EXPECT_GT(inked, 20) << "the label's letters in the top-left corner";

    // Without a prompt (the file selector's name window) the area is blank still.
    WinAttach(w, slot, nullptr, LabelAttachment);
    // The repaint before this may have left another view, so the whole screen is set again before
    // the window is covered a second time.
    GrSetView(0, 0, kW - 1, kH - 1);
    GrBar(o.x1, o.y1, o.x2, o.y2);
    WinRedrawAll();
    const Screen blank = Snap();
    int notBlank = 0;
    for (int y = c.y1; y <= c.y2; ++y)
        for (int x = c.x1; x <= c.x2; ++x) notBlank += At(blank, x, y) != GrLayer().ClearColor;
    EXPECT_EQ(notBlank, 0);
}

}  // namespace
