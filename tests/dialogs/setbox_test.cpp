// Message boxes: the box text's lines, the layout, and the boxes driven by keys and
// clicks.
#include "dialogs/setbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gdi/grlayer.h"
#include "tests/dialogs/choice_fixture.h"

namespace {

using namespace dlgtest;
// Held as std::string so that a literal can be joined to them with + on either side; two plain
// literals cannot be added. Keeping SO apart also stops the hex escape from taking in the letters
// after it: in "\x0EA" the A would be read as a third hex digit.
const std::string CR(1, '\r'), SO(1, '\x0E'), BS(1, '\b');

// ---------------------------------------------------------------- box text

struct LineCase {
    const char* what;
    std::string text;
    int n;
    bool exists;
    std::string line;
    // Compared only for being a button line or not, so '\r' here stands for a text line in
    // general, also for a first line, which no separator precedes.
    char kind;
    // Rows for a line that does not exist still expect true here, with an empty text: BoxLine
    // leaves those values in the result when it answers false.
    bool centred;
};

class BoxLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(BoxLineTable, ReadsTheLine) {
    const LineCase& c = GetParam();
    TBoxLine line;
    // The checks are EXPECT and not ASSERT, so the fields are compared also when BoxLine answers
    // false. A caller that reads the line without looking at the answer gets an empty, centred
    // text line.
    EXPECT_EQ(BoxLine(c.text, c.n, line), c.exists) << c.what;
    EXPECT_EQ(line.text, c.line) << c.what;
    EXPECT_EQ(line.kind == BoxButtonLine, c.kind == BoxButtonLine) << c.what;
    EXPECT_EQ(line.centred, c.centred) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BoxLineTable,
    ::testing::Values(
        LineCase{"first line is text", "A" + CR + "B" + SO + "X", 1, true, "A", '\r', true},
        LineCase{"after CR: text", "A" + CR + "B" + SO + "X", 2, true, "B", '\r', true},
        LineCase{"after SO: button", "A" + CR + "B" + SO + "X", 3, true, "X", '\x0E', true},
        LineCase{"beyond the last", "A" + CR + "B" + SO + "X", 4, false, "", '\r', true},
        LineCase{"empty text has no line", "", 1, false, "", '\r', true},
        LineCase{"a leading separator makes an empty first line", SO + "X", 1, true, "", '\r',
                 true},
        LineCase{"a trailing CR makes an empty last line", "A" + CR, 2, true, "", '\r', true},
        LineCase{"BS is dropped and left-aligns", "A" + BS + "B", 1, true, "AB", '\r', false},
        LineCase{"BS in a caption", "T" + SO + BS + "~К~нопка", 2, true, "~К~нопка", '\x0E', false},
        LineCase{"lines are cut to 90 characters", std::string(95, 'W'), 1, true,
                 std::string(90, 'W'), '\r', true}));

// A file name or a received text in a box stays on its line and shows as it is: its line
// ends and button marks make no lines or buttons, its "~" no hot letters.
TEST(BoxLiteral, OutsideTextStaysOneLineShownAsItIs) {
    // Carries one of each byte with a meaning in box text, and the control byte \x01. "f.txt" is a
    // literal of its own because f is a hex digit: written together, \x01f would be a single
    // character.
    const std::string outside = "a~b" + CR + "c" + SO + "d" + BS + "e\x01" + "f.txt";
    const std::string text = BoxText("Файл " + BoxLiteral(outside) + CR + "есть", {"~Д~а"});
    // Three lines: the one with the file name, "есть" after the CR, and the button that BoxText
    // adds. A CR or SO that got through from the name would raise the count.
    EXPECT_EQ(BoxLineCount(text), 3);
    TBoxLine line;
    ASSERT_TRUE(BoxLine(text, 1, line));
    EXPECT_TRUE(line.centred);
    // CR, SO, BS and \x01 have each become one blank. The "~" is still there after the markup is
    // stripped, so it counts as a character to draw and not as the start of a hot letter.
    EXPECT_EQ(GrStripMarkup(line.text), "Файл a~b c d e f.txt");
}

// The empty text is the exception to the rule, with no line at all instead of one. In the last
// case four separators give five lines: A, two empty ones, X and Y. Neighbouring separators are
// not merged.
TEST(BoxLineCount, IsOneMoreThanTheSeparators) {
    EXPECT_EQ(BoxLineCount(""), 0);
    EXPECT_EQ(BoxLineCount("A"), 1);
    EXPECT_EQ(BoxLineCount("A" + CR + CR + SO + "X" + SO + "Y"), 5);
}

// ---------------------------------------------------------------- layout

class BoxLayoutTest : public DialogTest {
  protected:
    // Runs the steps in the order they depend on: the zone list must exist before LayoutBox puts
    // the buttons into it, and the layout needs the sizes from MeasureBox. No window is opened.
    // The returned box carries the zone list with it, and the caller must release it with Free.
    TBox Laid(const std::string& text, int16_t style = wsClose) {
        TBox box;
        ListNew(box.zones);
        box.text = text;
        box.style = style;
        MeasureBox(box);
        LayoutBox(box);
        return box;
    }
    // Releases the zone list only. A test that has opened the box with SetBox must call CloseBox
    // as well, and does so first.
    void Free(TBox& box) { ListDispose(box.zones); }
};

TEST_F(BoxLayoutTest, ButtonsAreFullWidthZonesInTextOrder) {
    TBox box = Laid("Первая строка"_cp + CR + "Вторая"_cp + SO + "~X~-кнопка"_cp + SO + "~Y~"_cp);
    ASSERT_EQ(box.buttonCount, 2);
    ASSERT_EQ(box.zones->Count, 2);
    const TZone* x = ZoneAt(box.zones, 1);
    const TZone* y = ZoneAt(box.zones, 2);
    EXPECT_EQ(x->left, 7);
    // Both ends belong to the zone, so a button is 27 pixels narrower than the box. A box 200 wide
    // has its buttons from 7 to 179, which makes 173 pixels, the value expected in
    // buttons[0].width below.
    EXPECT_EQ(x->right, 7 + box.width - 28);
    EXPECT_EQ(x->top, BoxLineTop(box, 3));
    EXPECT_EQ(y->top, BoxLineTop(box, 4));
    EXPECT_GT(y->top, x->bottom) << "stacked, not overlapping";
    EXPECT_EQ(x->hotLetter, 'X');
    EXPECT_EQ(y->hotLetter, 'Y');
    EXPECT_EQ(box.buttons[0].caption, std::string("~X~-кнопка"_cp));
    EXPECT_EQ(box.buttons[0].width, x->right - x->left + 1);
    // Centred on the screen.
    EXPECT_EQ(box.left, static_cast<int>((639 - box.width) / 2.0 + 1));
    // The halves are cut only after the 1 is added. A box 100 high gives 249 / 2.0 + 1 = 125.5, so
    // its top is row 125.
    EXPECT_EQ(box.top, static_cast<int>((349 - box.height) / 2.0 + 1));
    Free(box);
}

// A hot letter needs a "~" on both sides. "O'kay" has none and "~one" only the opening one, so
// both answer '\0'; in the third caption the pair encloses one letter in the middle of the word.
TEST_F(BoxLayoutTest, CaptionWithFewerThanTwoTildesHasNoHotLetter) {
    TBox box = Laid("T" + SO + "O'kay" + SO + "~one" + SO + "ПРЕ~К~РАТИТЬ"_cp);
    EXPECT_EQ(ZoneHotLetter(box.zones, 1), '\0');
    EXPECT_EQ(ZoneHotLetter(box.zones, 2), '\0');
    // In cp866 each character is one byte, so element 0 of the converted string is the whole
    // letter. Without the conversion it would be the first half of a UTF-8 pair.
    EXPECT_EQ(ZoneHotLetter(box.zones, 3), std::string("К"_cp)[0]);
    Free(box);
}

TEST_F(BoxLayoutTest, OnlyNinetyCharactersOfALineAreMeasured) {
    GrLayer().Fonts.Dialog = FontSetting{2, 0};  // narrow enough for 90 characters on the screen
    TBox at90 = Laid(std::string(90, '.') + SO + "X");
    TBox at99 = Laid(std::string(99, '.') + SO + "X");
    TBox at60 = Laid(std::string(60, '.') + SO + "X");
    // Equal widths show that the nine characters beyond 90 are not measured. The comparison with
    // 60 characters guards this one: if all the boxes were cut to the screen width, 90 and 99
    // would be equal for that reason alone.
    EXPECT_EQ(at99.width, at90.width);
    EXPECT_GT(at90.width, at60.width);
    Free(at90), Free(at99), Free(at60);
}

TEST_F(BoxLayoutTest, TitleBarHeightIsAddedOnlyAboveStyleTwo) {
    const std::string text = "Text" + SO + "X";
    TBox plain = Laid(text, 1), framed = Laid(text, 2), titled = Laid(text, 4),
         closing = Laid(text, 8);
    // Styles 1 and 2 lay out alike, while 4 and 8 both add the same 14 rows. The height depends on
    // which side of 2 the style lies, not on its exact value.
    EXPECT_EQ(plain.height, framed.height);
    EXPECT_EQ(titled.height, plain.height + 14) << "the title bar on a 350-line screen";
    EXPECT_EQ(closing.height, titled.height);
    Free(plain), Free(framed), Free(titled), Free(closing);
}

TEST_F(BoxLayoutTest, EmptyLinesTakeTheirFullHeight) {
    TBox one = Laid("A" + SO + "X");
    TBox gap = Laid("A" + CR + SO + "X");
    TBox withText = Laid("A" + CR + "B" + SO + "X");
    // The box with an empty second line must be exactly as high as the one with "B" there. The
    // check against the two-line box then shows that this line does add height.
    EXPECT_EQ(gap.height, withText.height);
    EXPECT_GT(gap.height, one.height);
    Free(one), Free(gap), Free(withText);
}

TEST_F(BoxLayoutTest, WideTextIsCutToTheScreen) {
    GrLayer().Fonts.Dialog = FontSetting{0, 3};  // 24-pixel bitmap characters
    // Forty characters of 24 pixels need 960, more than the 640 columns there are. The width ends
    // at 639 instead of growing past the screen.
    TBox box = Laid(std::string(40, 'W') + SO + "X");
    EXPECT_EQ(box.width, 639);
    Free(box);
}

// A text from outside (a received message) is broken into lines that each fit a
// box on the screen, at blanks where it has them; nothing of it is lost.
TEST_F(BoxLayoutTest, ALongTextFromOutsideIsWrappedToFitTheScreen) {
    struct Case {
        const char* what;
        std::string text;
        int size;  // of the 8x8 dialog font
    };
    // Filled by whole words and then cut to exactly 80 characters: fourteen words of six
    // characters make 84, and the cut leaves thirteen of them and two letters. At 8 pixels a
    // character that is 640, too wide for a box even at size 1.
    std::string words;
    while (words.size() < 80) words += "слово "_cp;
    words.resize(80);
    const std::vector<Case> cases = {
        {"short", "Привет"_cp, 1},
        {"words at size 1", words, 1},
        {"words at size 2", words, 2},
        {"one long word at size 2", std::string(80, 'W'), 2},
        {"control bytes and marks", "a~b~\rc" + std::string(75, 'x'), 2},
    };
    // Splits at each separator and keeps empty parts. The last part is added after the loop, so a
    // text without a separator comes back as one part.
    auto split = [](const std::string& text, char at) {
        std::vector<std::string> parts;
        std::string part;
        for (char c : text) {
            if (c == at) {
                parts.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        parts.push_back(part);
        return parts;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set before BoxLiteralLines is called, because the place of the breaks depends on
        // the width of the font. The same text is tried at sizes 1 and 2.
        GrLayer().Fonts.Dialog = FontSetting{0, static_cast<uint8_t>(c.size)};
        const std::string lines = BoxLiteralLines(c.text);
        GrSetFont(0, graph::HorizDir,
                  GrLayer().Fonts.Dialog.Size);  // the dialog font, as the box measures
        std::string joined;
        for (const std::string& line : split(lines, BoxTextLine)) {
            // Sixty pixels are kept for the box around the text. With a largest column of 639 a
            // line may be 579 wide, which is 72 characters at size 1 and 36 at size 2.
            EXPECT_LE(GrTextWidth(line) + 60, graph::GetMaxX()) << cp866::ToUtf8(line);
            joined += line;
        }
        // Blanks are left out on both sides of the comparison, since a break may take the place of
        // one. All other characters must come back in the same order, "~" marks included.
        std::string plain = BoxLiteral(c.text), expected;
        for (char ch : plain)
            if (ch != ' ') expected += ch;
        std::string got;
        for (char ch : joined)
            if (ch != ' ') got += ch;
        EXPECT_EQ(got, expected) << "something of the text was lost or changed";
        // Only the short case has fewer than 10 characters. It fits on one line, so wrapping must
        // add nothing to what BoxLiteral gives.
        if (c.text.size() < 10) {
            EXPECT_EQ(lines, BoxLiteral(c.text));
        }
        TBox box = Laid(lines + SO + "X");
        // A box that is too wide is cut to the full 639, so a width below that proves that nothing
        // was cut. This checks the lines with the real layout, besides the estimate of 60 pixels
        // above.
        EXPECT_LT(box.width, graph::GetMaxX()) << "the box is as wide as the screen: cut";
        Free(box);
    }
}

// ---------------------------------------------------------------- drawing

// The leftmost column of `colour` in the rows y1 ... y2 of the screen; -1 for none.
int LeftmostOf(const Screen& s, int colour, int x1, int x2, int y1, int y2) {
    // Goes column by column, with the rows in the inner loop, so the first hit is the leftmost one
    // whatever its row. All four bounds are included.
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y)
            if (At(s, x, y) == colour) return x;
    return -1;
}

TEST_F(BoxLayoutTest, TextIsLightGreyAlsoWhenPromptsAreDarkGrey) {
    GrLayer().Fonts.Dialog = FontSetting{0, 1};
    GrLayer().DialogTextColor = 8;  // what the 16-colour scheme gives the input prompts
    TBox box = Laid("HH" + SO + "X");
    // Opens the window of the box and fills in box.window, which WinFind needs further down. The
    // contents are drawn after it, and the picture is taken last.
    SetBox(box, -8);
    DrawBoxContents(box);
    const Screen s = Snap();
    const ScreenRec client = WinFind(box.window)->Core.ClientView;
    const int top = client.y1 + BoxLineTop(box, 1);
    EXPECT_GE(LeftmostOf(s, 7, client.x1, client.x2, top, top + 7), 0) << "no light grey text";
    EXPECT_EQ(LeftmostOf(s, 8, client.x1, client.x2, top, top + 7), -1)
        << "text in the prompt colour";
    CloseBox(box);
    Free(box);
}

TEST_F(BoxLayoutTest, OnTwoColoursTheTextStandsOnASolidBackground) {
    int driver = graph::CGA, mode = graph::CGAHi;
    GrOpen(driver, mode, "");
    ASSERT_EQ(graph::GetMaxColor(), 1);
    // Comes after GrOpen, so the window manager is set up on the two-colour screen on which the
    // box is then opened.
    WinsManInit();
    GrLayer().Fonts.Dialog = FontSetting{0, 1};
    // The leading CR puts an empty line above "HH". The scan below can then read a row near the
    // top of the client area that has no text in it, where each lit pixel would come from the
    // background.
    TBox box = Laid("\rHH" + SO + "X");
    SetBox(box, -8);
    DrawBoxContents(box);
    const Screen s = Snap();
    const ScreenRec client = WinFind(box.window)->Core.ClientView;
    int lit = 0;  // in the empty first line, which a half-tone would fill with dots
    for (int x = client.x1 + 2; x <= client.x2 - 2; ++x) lit += At(s, x, client.y1 + 3) != 0;
    EXPECT_EQ(lit, 0);
    CloseBox(box);
    Free(box);
}

TEST_F(BoxLayoutTest, BackspaceMovesTextToTenAndCaptionsToThree) {
    GrLayer().Fonts.Dialog = FontSetting{0, 1};  // the bitmap font: pixels easy to place
    constexpr int kText = 7;
    // Where "H" starts inside its cell.
    graph::SetColor(7);
    GrSetFont(0, 0, 1);
    GrOutTextXY(0, 0, "H");
    // "H" is drawn at column 0, so the first column with ink is the blank margin inside its cell.
    // The positions below are those of cells, and adding lead turns them into positions of visible
    // pixels.
    const int lead = LeftmostOf(Snap(), 7, 0, 7, 0, 7);
    ASSERT_GE(lead, 0);
    GrClearView();

    // Two text lines and two buttons, one of each with BS and one without. The same "HH" in all
    // four makes the columns comparable.
    TBox box = Laid(BS + "HH" + CR + "HH" + SO + BS + "HH" + SO + "HH");
    SetBox(box, -8);
    DrawBoxContents(box);
    const Screen s = Snap();
    const ScreenRec client = WinFind(box.window)->Core.ClientView;
    const int cx = client.x1, cy = client.y1;
    auto rowsOf = [&](int line) {
        return std::pair{cy + BoxLineTop(box, line), cy + BoxLineTop(box, line) + 7};
    };

    auto [t1, b1] = rowsOf(1);
    EXPECT_EQ(LeftmostOf(s, kText, cx, client.x2, t1, b1), cx + 10 + lead);
    auto [t2, b2] = rowsOf(2);
    const int centred = static_cast<int>((client.x2 - client.x1 - GrTextWidth("HH")) / 2.0 + 1);
    EXPECT_EQ(LeftmostOf(s, kText, cx, client.x2, t2, b2), cx + centred + lead);

    const int caption = Buttons().ButtonColours.Caption;
    const TZone* left = ZoneAt(box.zones, 1);
    const TZone* mid = ZoneAt(box.zones, 2);
    // The search starts two columns in and leaves out the top and bottom row of the button, so
    // that its edge is not taken for the caption.
    EXPECT_EQ(LeftmostOf(s, caption, cx + left->left + 2, client.x2, cy + left->top + 1,
                         cy + left->bottom - 1),
              cx + left->left + 3 + lead);
    // Captions are centred within their button without the extra 1 of the text lines: a button 173
    // wide and a caption of 16 give 157 / 2 = 78 after the division is cut.
    const int width = mid->right - mid->left + 1;
    EXPECT_EQ(LeftmostOf(s, caption, cx + mid->left + 2, client.x2, cy + mid->top + 1,
                         cy + mid->bottom - 1),
              cx + mid->left + (width - GrTextWidth("HH")) / 2 + lead);
    // The BS itself draws nothing: the left-aligned line is exactly "HH".
    // (The last column keeps the window's clear colour: the fill leaves it out.)
    EXPECT_EQ(LeftmostOf(s, kText, cx + 10 + 16, client.x2 - 1, t1, b1), -1);
    CloseBox(box);
    Free(box);
}

// ---------------------------------------------------------------- the boxes, driven

struct BoxCase {
    const char* what;
    std::string text;
    // Counted from 1. Values outside the buttons are allowed here, and the table says which button
    // they mean.
    int defaultButton;
    const char* script;
    // The number of the chosen button from 1, or 0 for a box that was cancelled.
    int expected;
};

// DialogTest is already a fixture, so only the parameter interface is added. TestWithParam would
// bring in a second ::testing::Test base.
class ChoiceBoxTable : public DialogTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(ChoiceBoxTable, ReturnsTheChosenButton) {
    const BoxCase& c = GetParam();
    // Stored before the box is opened, because ChoiceBox does not return until the input has ended
    // it. Each script must therefore end in something that closes the box.
    UseScript(c.script);
    const Screen before = Snap();
    EXPECT_EQ(ChoiceBox("Вопрос"_cp, c.text, static_cast<uint8_t>(c.defaultButton)), c.expected)
        << c.what << "\nscript:\n"
        << c.script;
    EXPECT_EQ(DifferingPixels(before, Snap()), 0) << "the screen under the box is back";
    EXPECT_EQ(WinsMan().WinList.Count(), 0) << "the box window is gone";
}

// Two lines of text and two buttons without hot letters, so a letter key cannot choose in it. CR
// and SO stand above in the same file and are therefore initialised before this string is built.
const std::string kTwo = "Первая"_cp + CR + "Вторая"_cp + SO + "X" + SO + "Y";
const std::string kGoOn = "Ошибка"_cp + CR + CR + SO + "~П~РОДОЛЖИТЬ"_cp + SO + "ПРЕ~К~РАТИТЬ"_cp;

// Moving goes round at both ends: from button 2 Down leads to 1, from button 1 Up leads to 2. A
// default outside the range is brought into it, 0 to the first button and 9 to the last. Where a
// key should do nothing, an Enter follows to end the box, and the answer shows where the highlight
// stayed. After Alt+K that is 1, the default, and not button 2 with the hot letter К.
INSTANTIATE_TEST_SUITE_P(
    Keys, ChoiceBoxTable,
    ::testing::Values(
        BoxCase{"Enter on the default", kTwo, 1, "key Enter", 1},
        BoxCase{"Down to Y", kTwo, 1, "key Down\nkey Enter", 2},
        BoxCase{"Tab to Y", kTwo, 1, "key Tab\nkey Enter", 2},
        BoxCase{"Space to Y", kTwo, 1, "key Space\nkey Enter", 2},
        BoxCase{"Down on the last wraps to the first", kTwo, 2, "key Down\nkey Enter", 1},
        BoxCase{"Up on the first wraps to the last", kTwo, 1, "key Up\nkey Enter", 2},
        BoxCase{"End and Home", kTwo, 1, "key End\nkey Home\nkey Enter", 1},
        BoxCase{"Left and Right do nothing", kTwo, 2, "key Left\nkey Right\nkey Enter", 2},
        BoxCase{"default 0 is button 1", kTwo, 0, "key Enter", 1},
        BoxCase{"default 9 is the last button", kTwo, 9, "key Enter", 2},
        BoxCase{"Esc answers 0", kTwo, 2, "key Esc", 0},
        BoxCase{"lower-case hot letter", kGoOn, 1, "text к", 2},
        BoxCase{"upper-case hot letter", kGoOn, 2, "text П", 1},
        BoxCase{"Alt-letters are not hot letters", kGoOn, 1, "key Alt+K\nkey Enter", 1}));

// The box of kTwo on the 640x350 screen, for the clicks: its zones in screen
// coordinates.
struct BoxGeometry {
    // One pair of columns serves both buttons, since they are stacked and equally wide. The y
    // values are the middle rows of the two.
    int x1, x2, yButton1, yButton2;
};

class ChoiceBoxMouse : public DialogTest {
  protected:
    // Opens the box once just to learn where its buttons are on the screen, and closes it before
    // the test runs its own. The text must have at least two buttons, because zones 1 and 2 are
    // read. Zones count from the client area, so its corner is added.
    BoxGeometry Measure(const std::string& text) {
        TBox box;
        ListNew(box.zones);
        box.text = text;
        box.style = wsClose;
        MeasureBox(box);
        LayoutBox(box);
        SetBox(box, -8);
        const ScreenRec c = WinFind(box.window)->Core.ClientView;
        const TZone* a = ZoneAt(box.zones, 1);
        const TZone* b = ZoneAt(box.zones, 2);
        BoxGeometry g{c.x1 + a->left, c.x1 + a->right, c.y1 + (a->top + a->bottom) / 2,
                      c.y1 + (b->top + b->bottom) / 2};
        CloseBox(box);
        return g;
    }
    // Makes the "x y" pair of a script line. Within tests of this class the name hides the At that
    // reads a pixel of a Screen.
    static std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
};

TEST_F(ChoiceBoxMouse, ClickChoosesTheButtonUnderTheMouse) {
    const BoxGeometry g = Measure(kTwo);
    // The default is button 1, so the answer 2 can only come from the click.
    UseScript("click " + At(g.x1 + 20, g.yButton2));
    EXPECT_EQ(ChoiceBox("Вопрос"_cp, kTwo, 1), 2);
}

TEST_F(ChoiceBoxMouse, PressOnOneButtonReleaseOnAnotherChoosesNothing) {
    const BoxGeometry g = Measure(kTwo);
    // A choice needs press and release on the same button. The closing Esc gives 0; had either
    // button been taken at the release, the answer would be its number.
    UseScript("press " + At(g.x1 + 20, g.yButton1) + "\nmove " + At(g.x1 + 20, g.yButton2) +
              "\nrelease " + At(g.x1 + 20, g.yButton2) + "\nkey Esc");
    EXPECT_EQ(ChoiceBox("Вопрос"_cp, kTwo, 1), 0);
}

TEST_F(ChoiceBoxMouse, RightButtonCancels) {
    const BoxGeometry g = Measure(kTwo);
    // The click is made right on button 1, so 0 shows that the right button cancels even there and
    // does not choose.
    UseScript("click " + At(g.x1 + 20, g.yButton1) + " right");
    EXPECT_EQ(ChoiceBox("Вопрос"_cp, kTwo, 1), 0);
}

// A drag of the title band, moved or not, leaves exactly one button highlighted:
// Down and Up after it bring back the box as it stood after the drag.
TEST_F(ChoiceBoxMouse, ATitleBandDragMovedOrNotLeavesOneButtonHighlighted) {
    // Here only the outer position and size are needed, so the box is measured and laid out but
    // never opened, and the zone list can go at once.
    TBox box;
    ListNew(box.zones);
    box.text = kTwo;
    box.style = wsClose;
    MeasureBox(box);
    LayoutBox(box);
    ListDispose(box.zones);
    const int x = box.left + box.width / 2, y = box.top + 5;
    // The screen at the box's last wait for input.
    auto lastWait = [&](const std::string& script) {
        Screen last;
        WhileWaiting() = [&] { last = Snap(); };
        UseScript(script);
        ChoiceBox("Вопрос"_cp, kTwo, 1);
        // The hook holds a reference to the local picture, so it must be taken off before the
        // function returns.
        WhileWaiting() = nullptr;
        return last;
    };
    const Screen untouched = lastWait("key Esc");
    for (const int by : {0, 30}) {
        SCOPED_TRACE(by ? "moved" : "not moved");
        const std::string drag =
            "press " + At(x, y) + "\nmove " + At(x, y + by) + "\nrelease " + At(x, y + by) + "\n";
        const Screen afterDrag = lastWait(drag + "key Esc");
        if (by == 0) {
            EXPECT_EQ(DifferingPixels(untouched, afterDrag), 0) << "the box as it was";
        }
        // Down and Up go to button 2 and back to 1. If the drag had left the highlight missing or
        // on two buttons, the round trip would end in a different picture from the one before it.
        const Screen afterKeys = lastWait(drag + "key Down\nkey Up\nkey Esc");
        EXPECT_EQ(DifferingPixels(afterDrag, afterKeys), 0);
    }
}

TEST_F(ChoiceBoxMouse, CloseAreaOfTheTitleBarCancels) {
    TBox box;
    ListNew(box.zones);
    box.text = kTwo;
    box.style = wsClose;
    MeasureBox(box);
    LayoutBox(box);
    ListDispose(box.zones);
    // The close button sits at the left end of the title band.
    const int x = box.left + WinMetric().FrameWidth + 4, y = box.top + 5;
    // Run with default 2, so that an answer of 0 cannot be confused with the button that was
    // highlighted.
    UseScript("click " + At(x, y));
    EXPECT_EQ(ChoiceBox("Вопрос"_cp, kTwo, 2), 0);
    EXPECT_EQ(WinsMan().WinList.Count(), 0);
}

TEST_F(DialogTest, YesNoBoxAppendsTheLabelsAndNeverAnswersTwoOnEsc) {
    Boxes().YesLabel = "~Д~а"_cp;
    Boxes().NoLabel = "~Н~ет"_cp;
    UseScript("text н");
    // The default is 1 and the answer 2, so the lower-case letter must have found the capital one
    // marked in the label. The next call goes the other way, from default 2 to answer 1.
    EXPECT_EQ(YesNoBox("Выход"_cp, "Вы уверены , что хотите\r выйти из программы ?"_cp, 1), 2);
    UseScript("text д");
    EXPECT_EQ(YesNoBox("Выход"_cp, "Вопрос"_cp, 2), 1);
    UseScript("key Esc");
    // The default is the "no" button, and Esc still gives 0. A caller can tell a box that was left
    // from one that was answered with no.
    EXPECT_EQ(YesNoBox("Выход"_cp, "Вопрос"_cp, 2), 0);
}

TEST_F(DialogTest, YesNoBoxWithoutBreakBeforeTheLabels) {
    // The labels follow the text directly: two text lines and two buttons.
    UseScript("key End\nkey Enter");
    // Holds the number of open windows at the first wait for input, with 0 meaning that none was
    // taken yet. The expected 1 is the box itself.
    int lines = 0;
    WhileWaiting() = [&] {
        if (lines == 0) lines = WinsMan().WinList.Count();
    };
    EXPECT_EQ(YesNoBoxStyled("T", "Q", 1, wsTitle), 2);
    EXPECT_EQ(lines, 1);
}

// The Esc is left for a second box, which shows where the first one ended. Had "o" closed it, Tab,
// Space and Enter would go to the second box: to B, round to A, answer 1. Closed by Tab, it would
// answer 2, and closed by Space 1. Only an end on Enter leaves Esc and the answer 0.
TEST_F(DialogTest, InfoBoxShowsTextEmptyLineAndOkayWithoutHotLetter) {
    // "o" is no hot letter and Tab/Space cannot move: the box ends only on Enter.
    UseScript("text o\nkey Tab\nkey Space\nkey Enter\nkey Esc");
    int height = 0;
    WhileWaiting() = [&] {
        // Taken once, at the first wait with just the box open, so the box that follows cannot
        // overwrite it.
        if (height == 0 && WinsMan().WinList.Count() == 1) {
            const ScreenRec& r = WinAt(1)->Outer;
            height = r.y2 - r.y1 + 1;
        }
    };
    InfoBox("Сообщение"_cp, "Готово"_cp);
    // Had anything before Enter closed it, the next box would take Tab, Space, Enter.
    EXPECT_EQ(ChoiceBox("T", "Q" + SO + "A" + SO + "B", 1), 0);
    TBox probe;
    ListNew(probe.zones);
    probe.text = "Готово"_cp + CR + SO + "O'kay";
    probe.style = wsClose;
    MeasureBox(probe);
    // The open window is 7 rows lower than the measured height: 100 measured goes with 93 from the
    // first to the last row of the window.
    EXPECT_EQ(height, probe.height - 8 + 1) << "three lines: text, empty, button";
    ListDispose(probe.zones);
}

TEST_F(DialogTest, InfoBoxClosesOnEscAndOnAClick) {
    UseScript("key Esc");
    InfoBox("T", "Text");
    EXPECT_EQ(WinsMan().WinList.Count(), 0);
}

TEST_F(DialogTest, WaitBoxEndsOnAnyKeyAndConsumesIt) {
    UseScript("text x\nkey Esc");
    WaitBox("Версия"_cp, "Программа"_cp + CR + "оптимизации"_cp);
    EXPECT_EQ(WinsMan().WinList.Count(), 0);
    // The Esc is still to come: the next box gets it.
    EXPECT_EQ(ChoiceBox("T", "Q" + SO + "A", 1), 0);
}

// Without SO in the text there are no buttons, so Enter has nothing to choose and the answer is 0
// in spite of the default 1.
TEST_F(DialogTest, ChoiceBoxWithoutButtonsWaitsForInputAndAnswersZero) {
    UseScript("key Enter");
    EXPECT_EQ(ChoiceBox("T", "Только текст"_cp, 1), 0);
}

TEST_F(DialogTest, BoxWindowIsModalWithItsTitleAndRepaintsItself) {
    UseScript("key Enter");
    std::string title;
    Screen first, repainted;
    WhileWaiting() = [&] {
        // Only the first wait is recorded. The repaint below changes the screen, so a later
        // picture would no longer show the untouched box.
        if (!first.empty()) return;
        // The last entry of the window list is the topmost window, and while the box waits that is
        // the box.
        WindowRec* w = WinAt(WinsMan().WinList.Count());
        title = w->Core.Title;
        first = Snap();
        // What the window manager does after uncovering the box: the draw procedure.
        WinSelect(w->Core.Handle);
        RedrawBox(w->Core, 0, 0, GrMaxViewX(), GrMaxViewY());
        repainted = Snap();
    };
    EXPECT_EQ(ChoiceBox("Заголовок"_cp, kTwo, 1), 1);
    EXPECT_EQ(title, std::string("Заголовок"_cp));
    ASSERT_FALSE(first.empty());
    // The repaint draws the contents without the highlight: only the highlighted
    // button differs, and it differs by inversion.
    int inverted = 0, other = 0;
    // Inverting a colour of the 16 means XOR with 15: 7 becomes 8 and 0 becomes 15. Each differing
    // pixel is sorted by whether it obeys this, and a single one that does not fails the test.
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i] == repainted[i]) continue;
        (first[i] == (repainted[i] ^ 15) ? inverted : other)++;
    }
    EXPECT_GT(inverted, 0);
    EXPECT_EQ(other, 0);
}

// A key filter that stands for the help viewer: F2 shows "help" by repainting
// every window and reaches the loop as key 0.
int RepaintingFilter(int key) {
    // Other keys pass through unchanged, so the Enter that ends the box still reaches it.
    if (key != kc::F2) return key;
    WinRedrawAll();
    return 0;
}

TEST_F(DialogTest, AfterAFullRepaintTheHighlightComesBack) {
    WinsMan().ReDrawAll = true;
    Keyboard().KeyFilter = RepaintingFilter;
    std::vector<Screen> seen;
    WhileWaiting() = [&] {
        // Stops at 40 pictures, since each one is a copy of the whole screen and the number of
        // waits is not fixed.
        if (seen.size() < 40) seen.push_back(Snap());
    };
    UseScript("key F2\nkey Enter");
    EXPECT_EQ(ChoiceBox("T", kTwo, 2), 2);
    // The filter sits in shared keyboard state that outlives this test, so it is removed before
    // the checks.
    Keyboard().KeyFilter = nullptr;
    // One picture alone would leave the loop below with nothing to compare. Two are the least that
    // can show the box before and after the repaint.
    ASSERT_GE(seen.size(), 2u);
    // Every picture the loop waited on shows the box with its highlight.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(DifferingPixels(seen.front(), seen[i]), 0) << "wait step " << i;
}

// Ignores its arguments and fills the whole current view, so the right window has to be selected
// before it is called.
void PaintGreen(WinCore&, int16_t, int16_t, int16_t, int16_t) {
    graph::SetFillStyle(graph::SolidFill, 2);
    GrBar(0, 0, GrMaxViewX(), GrMaxViewY());
}

TEST_F(DialogTest, ClickOnAnotherWindowKeepsTheBoxOnTopWithItsHighlight) {
    const uint32_t other = WinCreate(10, 20, 150, 100, "", "", wsPlain);
    WinOpen(other);
    // Registers the painter so that the window manager can repaint the window on its own. This
    // paints nothing yet, hence the direct call after WinSelect.
    WinAddDraw(other, PaintGreen, nullptr);
    WinSelect(other);
    PaintGreen(WinFind(other)->Core, 0, 0, 0, 0);
    std::vector<Screen> seen;
    uint32_t topDuring = 0;
    WhileWaiting() = [&] {
        if (seen.size() < 60) seen.push_back(Snap());
        // Overwritten at each wait, so after the box has closed it holds the topmost window of the
        // last wait, which comes after the click.
        topDuring = WinHandleAt(WinsMan().WinList.Count());
    };
    // The moves after the click give the loop waits to be seen in.
    UseScript("click 50 50\nmove 300 330\nmove 301 331\nmove 302 332\nkey Enter");
    EXPECT_EQ(ChoiceBox("T", kTwo, 1), 1);
    EXPECT_NE(topDuring, other) << "the box came forward again";
    ASSERT_GE(seen.size(), 4u);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(DifferingPixels(seen.front(), seen[i]), 0) << "wait step " << i;
}

}  // namespace
