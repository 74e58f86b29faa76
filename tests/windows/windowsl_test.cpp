/*
 * Checks the window layer by its pixels, hit codes and record fields: decoration and client areas,
 * state changes, mouse clicks and drags, and scroll bars. Nearly every expected coordinate derives
 * from one window at (100, 50)-(300, 200) and the metrics of the 350-line screen, so a change to
 * either moves the numbers throughout. WindowObjects opens a desktop window first and Open puts
 * the test window over it; ScrollThumbs adds a window with scroll bars. Clicks are passed straight
 * to WinClick as mouse states, while drags take their moves from a scripted mouse. The range and
 * rectangle rules of the bars are tested on bare records without a screen.
 */
#include "windows/windowsl.h"

#include <functional>

#include "support/cp866.h"
#include "tests/windows/window_fixture.h"

namespace {

using namespace wintest;

// The screen after start-up: the desktop window is open, so the frame height
// and the button height follow the 350-line screen.
class WindowObjects : public ScreenTest {
  protected:
    // The base SetUp must come first, since it starts the units that WinCreate and WinOpen work
    // with.
    void SetUp() override {
        ScreenTest::SetUp();
        desk = WinCreate(0, 0, kW - 1, kH - 1, "", "", wsDesktopWindow);
        WinOpen(desk);
    }
    uint32_t desk = 0;

    // Opens the standard window in the given style and returns the record that WinFind yields for
    // its handle. Callers see later changes, such as a new Outer after a drag, through this
    // reference.
    WindowRec& Open(uint32_t style, const std::string& title = "", const std::string& hint = "") {
        const uint32_t h = WinCreate(100, 50, 300, 200, title, hint, style);
        WinOpen(h);
        return *WinFind(h);
    }
};

// The other tests build on these four numbers. For example, the band starts at 50 + 3 + 1 = 54
// and, being 14 rows high, ends at 67.
TEST_F(WindowObjects, MetricsFollowTheScreen) {
    EXPECT_EQ(WinMetric().FrameWidth, 4);
    EXPECT_EQ(WinMetric().FrameHeight, 3);
    EXPECT_EQ(WinMetric().ButtonWidth, 16);
    EXPECT_EQ(WinMetric().ButtonHeight, 14);
}

// One style with the client rectangle it must leave; the corners are inclusive screen coordinates.
struct ClientCase {
    const char* name;
    uint32_t style;
    const char* hint;
    ScreenRec client;
};

// Two procedures with the same empty body are needed because WinDrawData finds a slot by the
// procedure it is given.
void DrawNothing(WinCore&, int16_t, int16_t, int16_t, int16_t) {}
void DrawNothingElse(WinCore&, int16_t, int16_t, int16_t, int16_t) {}

// A draw procedure finds what it keeps for its window in its own slot, of its type.
TEST_F(WindowObjects, DrawDataIsTheAttachmentInTheProceduresOwnSlot) {
    const uint32_t h = WinCreate(50, 50, 300, 200, "W", "", wsClose);
    // The other procedure is added first, so the tested slot is not simply the first one added
    // here.
    WinAddDraw(h, DrawNothingElse, nullptr);
    const int slot = WinAddDraw(h, DrawNothing, nullptr);
    int data = 0;
    WinAttach(h, slot, &data, LabelAttachment);
    const WinCore& core = WinFind(h)->Core;
    // Both the procedure and the attachment type must match; a mismatch in either gives nullptr,
    // not another entry's data.
    EXPECT_EQ(WinDrawData(core, DrawNothing, LabelAttachment), &data);
    EXPECT_EQ(WinDrawData(core, DrawNothing, MenuAttachment), nullptr) << "another type";
    EXPECT_EQ(WinDrawData(core, DrawNothingElse, LabelAttachment), nullptr) << "another slot";
}

// Calls no correct caller makes stop the debug build with the broken rule; the
// release build refuses them and the window stays as it was.
class WindowObjectsDeathTest : public WindowObjects {};

TEST_F(WindowObjectsDeathTest, ContractBreaksStopTheDebugBuild) {
    WindowRec& w = Open(wsClose, "W");
    const Screen before = Snap();
    // The core gets a rectangle and no saved background, so that the release build can close it
    // after the refused first show.
    WinCore loose;  // a core of no window record
    loose.OuterView = ScreenRec{10, 10, 60, 60};
    loose.SaveBack = 0;
    const struct {
        const char* name;
        std::function<void()> call;
        const char* broken;
    } cases[] = {
        {"draw data of another window's procedure",
         [&] { EXPECT_EQ(WinDrawData(w.Core, DrawNothing, LabelAttachment), nullptr); },
         "WinDrawData: the draw procedure is not one of the window's"},
        {"a state beyond 3", [&] { WinSetState(4, w.Core); },
         "WinSetState: the states are 0 ... 3"},
        {"first show of a loose core",
         [&] {
             WinFirstShow(loose);
             WinCloseCore(loose);
         },
         "WinFirstShow: the core is not a window record's"},
    };
    // In a debug build EXPECT_DEBUG_DEATH runs the call in a child process and matches its
    // message; in a release build the call runs right here. The state check therefore matters most
    // in release, where the refused call could have touched the window.
    for (const auto& c : cases) {
        EXPECT_DEBUG_DEATH(c.call(), std::string("contract broken: ") + c.broken) << c.name;
        EXPECT_EQ(WinStateName(w.Core.State), "selected") << c.name;
    }
    // Selecting the window again must also reproduce the picture taken before the calls.
    WinSelect(w.Core.Handle);
    EXPECT_EQ(Diff(before, Snap()), "");
}

TEST_F(WindowObjects, ClientAreaLiesInsideTheDecorationOfEachStyle) {
    // The frame takes 5 columns (4 + 1) and 4 rows (3 + 1) from each side. A title band moves the
    // top from 54 to 70 and the left edge from 105 to 106. Scroll bars take 17 columns on the
    // right and 14 rows at the bottom, and a hint takes 15 more rows: 196 becomes 181, or 182
    // becomes 167 with bars.
    const ClientCase cases[] = {
        {"plain", wsPlain, "", {100, 50, 300, 200}},
        {"frame (band drawn, not taken)", wsFrame, "", {105, 54, 295, 196}},
        {"title", wsTitle, "", {106, 70, 295, 196}},
        {"close", wsClose, "", {106, 70, 295, 196}},
        {"scroll", wsScroll, "", {106, 70, 278, 182}},
        {"full", wsFull, "", {106, 70, 278, 182}},
        {"buttons", wsButtons, "", {106, 70, 295, 196}},
        {"close with hint", wsClose, "hint", {106, 70, 295, 181}},
        {"full with hint", wsFull, "hint", {106, 70, 278, 167}},
        {"modal only", wsModal, "", {100, 50, 300, 200}},
        {"no style bits", 0, "", {100, 50, 300, 200}},
    };
    for (const ClientCase& c : cases) {
        const WindowRec& w = Open(c.style, "T", c.hint);
        const ScreenRec& v = w.Core.ClientView;
        EXPECT_TRUE(v.x1 == c.client.x1 && v.y1 == c.client.y1 && v.x2 == c.client.x2 &&
                    v.y2 == c.client.y2)
            << c.name << ": client (" << v.x1 << ", " << v.y1 << ", " << v.x2 << ", " << v.y2
            << ")";
        // Closing before the next case keeps the windows from piling up on the same rectangle.
        WinClose(w.Core.Handle);
    }
}

TEST_F(WindowObjects, FrameOnlyWindowHasAnEmptyColouredBand) {
    const WindowRec& w = Open(wsFrame, "invisible");
    // The band is drawn although TitleBar is false, and the client area starts at row 54, so
    // painting the client area covers the band.
    EXPECT_FALSE(w.TitleBar);
    const Screen s = Snap();
    // Outer and inner frame lines, the clear gap between them.
    EXPECT_EQ(At(s, 100, 50), 15);
    EXPECT_EQ(At(s, 300, 200), 15);
    EXPECT_EQ(At(s, 104, 120), 15);
    EXPECT_EQ(At(s, 296, 120), 15);
    EXPECT_EQ(At(s, 102, 120), GrLayer().ClearColor);
    // The band: colour C4 with its line at the bottom and no title in it.
    for (int x = 106; x <= 295; ++x)
        for (int y = 54; y <= 67; ++y)
            ASSERT_EQ(At(s, x, y), w.Colors[wcTitleBand]) << x << "," << y;
    EXPECT_EQ(At(s, 150, 68), 15);
}

// A point and the value expected there. BarHitParts uses the same record, with a hit part code in
// color.
struct PixelCase {
    int x, y, color;
};

TEST_F(WindowObjects, DrawButton3D_EdgesFaceAndIcon) {
    GrSetView(0, 0, kW - 1, kH - 1);
    // The button is 16 by 14, so it covers columns 10 ... 25 and rows 10 ... 23. The colours
    // passed are 0 for the icon, 7 for the face, 15 for the light edges and 8 for the dark ones.
    DrawButton3D(10, 10, 0, 7, 15, 8, IconCross);
    const Screen s = Snap();
    // Both edges are two pixels thick and meet on a diagonal: at the top right (25, 10) and (24,
    // 11) are light, while (25, 11) and (24, 12) are dark. The cross starts at (14, 14), and the
    // last two points lie just outside the button.
    const PixelCase cases[] = {
        {10, 10, 15},
        {25, 10, 15},
        {25, 11, 8},
        {24, 11, 15},
        {24, 12, 8},
        {11, 20, 15},
        {10, 23, 15},
        {11, 23, 8},
        {25, 23, 8},
        {11, 22, 15},
        {12, 22, 8},
        {13, 14, 7},
        {14, 14, 0},
        {15, 14, 0},
        {16, 14, 7},
        {20, 14, 0},
        {21, 14, 0},
        {22, 14, 7},
        {15, 16, 7},
        {16, 16, 0},
        {19, 16, 0},
        {20, 16, 7},
        {14, 19, 0},
        {18, 18, 7},
        {26, 12, GrLayer().ClearColor},
        {12, 24, GrLayer().ClearColor},
    };
    for (const PixelCase& c : cases)
        EXPECT_EQ(At(s, c.x, c.y), c.color) << "pixel (" << c.x << ", " << c.y << ")";
}

struct ModeCase {
    int mode, maxY, buttonHeight, iconTop;
};

// No window is opened here, so the metrics must follow a newly opened mode without help from
// WinOpen.
TEST_F(ScreenTest, ButtonHeightAndIconFollowTheScreenHeight) {
    const ModeCase cases[] = {
        {graph::VGALo, 199, 9, 12}, {graph::VGAMed, 349, 14, 14}, {graph::VGAHi, 479, 18, 16}};
    for (const ModeCase& c : cases) {
        int driver = graph::VGA, mode = c.mode;
        GrOpen(driver, mode, "");
        ASSERT_EQ(graph::GetMaxY(), c.maxY);
        GrSetView(0, 0, graph::GetMaxX(), graph::GetMaxY());
        GrClearView();
        DrawButton3D(10, 10, 0, 7, 15, 8, IconCross);
        EXPECT_EQ(WinMetric().ButtonHeight, c.buttonHeight) << "MaxY " << c.maxY;
        // For 350 lines the last row is 10 + 14 - 1 = 23. Column 15 is probed because the light
        // left edge runs down to the bottom corner.
        const int bottom = 10 + c.buttonHeight - 1;
        EXPECT_EQ(graph::GetPixel(15, bottom), 8) << "dark bottom edge, MaxY " << c.maxY;
        EXPECT_EQ(graph::GetPixel(15, bottom + 1), GrLayer().ClearColor) << "MaxY " << c.maxY;
        EXPECT_EQ(graph::GetPixel(14, c.iconTop), 0) << "first row of the cross, MaxY " << c.maxY;
        EXPECT_EQ(graph::GetPixel(14, c.iconTop - 1), 7) << "MaxY " << c.maxY;
    }
}

TEST_F(WindowObjects, CloseButtonAndZoomButtonsSitInTheBand) {
    const WindowRec& w = Open(wsButtons, "B");
    const Screen s = Snap();
    // The corner is at (100 + 4 + 1, 50 + 3 + 1), and the cross begins 4 pixels further in both
    // directions.
    EXPECT_EQ(At(s, 105, 54), w.Colors[wcLight]) << "close button's corner";
    EXPECT_EQ(At(s, 109, 58), w.Colors[wcIcon]) << "the cross";
    // Restore (triangle down) at x2 - 2bw - fw, maximise one button further on.
    EXPECT_EQ(At(s, 264, 54), w.Colors[wcLight]);
    EXPECT_EQ(At(s, 268, 58), w.Colors[wcIcon]) << "restore triangle's top row";
    EXPECT_EQ(At(s, 281, 54), w.Colors[wcLight]);
    EXPECT_EQ(At(s, 289, 58), w.Colors[wcIcon]) << "maximise triangle's tip";
}

TEST_F(WindowObjects, HintBandSitsAboveTheBottomFrame) {
    Open(wsClose, "", "Подсказка"_cp);
    const Screen s = Snap();
    // The probes lie inside the band's first and last rows; the client area of this style ends at
    // row 181, just above it.
    EXPECT_EQ(At(s, 106, 183), GrFitColor(7));
    EXPECT_EQ(At(s, 294, 195), GrFitColor(7));
    EXPECT_NE(At(s, 294, 181), GrFitColor(7)) << "the client area is above the band";
}

TEST_F(WindowObjects, HintBandOfAWindowWithScrollBarsSitsAboveTheHorizontalBar) {
    Open(wsFull, "", "Подсказка"_cp);
    const Screen s = Snap();
    // The horizontal bar fills rows 182 ... 195, so here the band ends at 181 and the client area
    // at 167. On the right the band stops before the vertical bar, which starts at column 280.
    EXPECT_EQ(At(s, 106, 169), GrFitColor(7));
    EXPECT_EQ(At(s, 279, 181), GrFitColor(7));
    EXPECT_NE(At(s, 285, 175), GrFitColor(7)) << "the vertical bar is beside the band";
    EXPECT_NE(At(s, 112, 190), GrFitColor(7)) << "the left arrow is below it";
}

TEST_F(WindowObjects, WinSetTitle_RedrawsTheBandOfAShownWindow) {
    const WindowRec& w = Open(wsClose, "");
    // Counts pixels in the title's text colour. It starts at column 125 to stay clear of the close
    // button, which ends at 120.
    auto titlePixels = [&] {
        const Screen s = Snap();
        int n = 0;
        for (int y = 54; y <= 67; ++y)
            for (int x = 125; x <= 295; ++x) n += At(s, x, y) == w.Colors[wcTitleText];
        return n;
    };
    // A count of zero with an empty title shows that the band itself does not use the text colour,
    // so a later count can come only from the title.
    EXPECT_EQ(titlePixels(), 0);
    WinSetTitle("Заголовок"_cp, w.Core.Handle);
    EXPECT_GT(titlePixels(), 0);
}

TEST_F(WindowObjects, ATitleWiderThanTheBandIsCutToTheSpaceBetweenTheButtons) {
    const WindowRec& w = Open(wsFull, "");
    const Screen before = Snap();
    WinSetTitle("/home/user/a/rather/deep/folder/of/results/*.*", w.Core.Handle);
    const Screen after = Snap();
    // Close button 105..120, zoom buttons from x2 - 2bw - fw = 264 to the frame.
    const ScreenRec closeButton{105, 54, 120, 67}, zoomButtons{264, 54, 296, 67};
    // The button areas must match the picture taken before the title was set, which shows that the
    // long text was cut and not merely drawn under the buttons.
    for (const ScreenRec& r : {closeButton, zoomButtons})
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x)
                ASSERT_EQ(At(after, x, y), At(before, x, y))
                    << "the title reaches (" << x << ", " << y << ")";
    // Columns 121 ... 263 leave 143 pixels for the text; some of it must still appear there.
    int ink = 0;
    for (int y = 54; y <= 67; ++y)
        for (int x = 121; x <= 263; ++x) ink += At(after, x, y) == w.Colors[wcTitleText];
    EXPECT_GT(ink, 0) << "the end of the title is shown";
}

// ---------------------------------------------------------------- states

TEST_F(WindowObjects, RefusedStateChangesLeaveTheWindowAlone) {
    WindowRec& w = Open(wsClose);
    // A refused change sounds a 500 Hz tone and leaves the state alone. The tones add up over the
    // test, so the second refusal below makes two.
    WinFirstShow(w.Core);  // already shown
    EXPECT_EQ(WinStateName(w.Core.State), "selected");
    EXPECT_EQ(Tones(), (std::vector<int>{500}));
    WinSetState(wstHidden, w.Core);
    EXPECT_EQ(WinStateName(w.Core.State), "hidden");
    const Screen hidden = Snap();
    EXPECT_EQ(Tones().size(), 1u) << "hiding a selected window is no refusal";
    WinStepDown(w.Core);  // a hidden window cannot step down
    EXPECT_EQ(WinStateName(w.Core.State), "hidden");
    EXPECT_EQ(Diff(hidden, Snap()), "");
    EXPECT_EQ(Tones(), (std::vector<int>{500, 500}));
}

TEST_F(WindowObjects, HiddenWindowComesBackWithItsPicture) {
    WindowRec& w = Open(wsClose, "P");
    PaintWindow(w.Core.Handle, 9);
    const Screen shown = Snap();
    // Hiding must uncover the desktop, and selecting must bring back the painted client area as
    // well as the decoration.
    WinSetState(wstHidden, w.Core);
    EXPECT_EQ(At(Snap(), 200, 120), GrLayer().ClearColor);
    WinSetState(wstSelected, w.Core);
    EXPECT_EQ(Diff(shown, Snap()), "");
}

// ---------------------------------------------------------------- clicks

MouseStateRec Left(int x, int y) {
    MouseStateRec m;
    m.x = static_cast<int16_t>(x);
    m.y = static_cast<int16_t>(y);
    m.left = 1;
    return m;
}

TEST_F(WindowObjects, CloseAreaAnswersEvenWithoutACloseButton) {
    WindowRec& w = Open(wsTitle, "T");
    int16_t dx, dy;
    // The close area is tied to its place in the band, not to the button: a window with just a
    // title answers there too.
    EXPECT_EQ(HitResultName(WinClick(w, Left(110, 60), dx, dy)), "hrClose");
    WindowRec& c = Open(wsClose, "C");
    // The area reaches one pixel beyond the button's corner at (105, 54), so the inner frame
    // corner counts as a hit.
    EXPECT_EQ(HitResultName(WinClick(c, Left(104, 53), dx, dy)), "hrClose");
}

TEST_F(WindowObjects, DesktopAndClicksOutsideTheBandHitNothing) {
    int16_t dx, dy;
    EXPECT_EQ(WinClick(*WinFind(desk), Left(10, 10), dx, dy), 0u);
    WindowRec& w = Open(wsClose, "C");
    EXPECT_EQ(WinClick(w, Left(200, 120), dx, dy), 0u);
    // The same point would hit the close area with the button down; with left = 0 it must give
    // nothing.
    MouseStateRec up = Left(110, 60);
    up.left = 0;
    EXPECT_EQ(WinClick(w, up, dx, dy), 0u);
}

TEST_F(WindowObjects, ZoomButtonsMaximiseAndRestoreAndRefuseTheRepeat) {
    GrLayer().WorkArea = ScreenRec{0, 14, 639, 335};
    WindowRec& w = Open(wsButtons, "Z");
    // A copy, because w.Outer changes when the window is maximised and the old rectangle is needed
    // for the checks after the restore.
    const ScreenRec normal = w.Outer;
    const Screen before = Snap();
    int16_t dx, dy;
    EXPECT_EQ(WinClick(w, Left(270, 60), dx, dy), 0u) << "restore of a normal window";
    EXPECT_EQ(Diff(before, Snap()), "");

    // Maximising takes over the work area set above, not the whole screen, so rows 0 ... 13 and
    // 336 ... 349 stay outside the window.
    EXPECT_EQ(WinClick(w, Left(290, 60), dx, dy), hrMaximize);
    EXPECT_EQ(HitResultName(hrMaximize), "hrSized+hrMaximized");
    EXPECT_EQ(w.ZoomState, 1);
    EXPECT_TRUE(w.Outer.x1 == 0 && w.Outer.y1 == 14 && w.Outer.x2 == 639 && w.Outer.y2 == 335);
    Screen s = Snap();
    EXPECT_EQ(At(s, 0, 14), 15) << "the frame is drawn at the new size";
    EXPECT_EQ(At(s, 639, 335), 15);
    EXPECT_EQ(At(s, 300, 200), GrLayer().ClearColor) << "the client area starts empty";

    const Screen maximised = Snap();
    // The maximise button now lies at the right end of the work area.
    EXPECT_EQ(WinClick(w, Left(630, 14 + 10), dx, dy), 0u) << "maximise of a maximised window";
    EXPECT_EQ(Diff(maximised, Snap()), "");

    // With x2 = 639 the restore button starts at 639 - 2 * 16 - 4 = 603, so column 610 hits it.
    // The band now starts at row 14 + 4 = 18, which puts row 24 inside it.
    EXPECT_EQ(WinClick(w, Left(610, 24), dx, dy), hrRestore);
    EXPECT_EQ(HitResultName(hrRestore), "hrSized+hrExposed+hrRestored");
    EXPECT_EQ(w.ZoomState, 0);
    EXPECT_TRUE(w.Outer.x1 == normal.x1 && w.Outer.y1 == normal.y1 && w.Outer.x2 == normal.x2 &&
                w.Outer.y2 == normal.y2);
    s = Snap();
    // What the maximised window covered must come back outside the normal rectangle. The inside is
    // left out of the comparison; there just the frame corner is checked.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (!Inside(normal, x, y)) {
                ASSERT_EQ(At(s, x, y), At(before, x, y)) << x << "," << y;
            }
    EXPECT_EQ(At(s, 100, 50), 15);
}

TEST_F(WindowObjects, DragReleasedAtItsStartLeavesTheWindowWhereItWas) {
    WindowRec& w = Open(wsClose, "D");
    PaintWindow(w.Core.Handle, 6);
    const Screen before = Snap();
    // The press lies in the title band to the right of the close button. The moves drag the
    // outline away, and the release at the starting point makes the total shift zero.
    UseScriptedMouse("press 150 60\nmove 250 100\nmove 300 120\nrelease 150 60\n");
    const MouseStateRec m = WaitForPress();
    ASSERT_TRUE(m.left);
    int16_t dx, dy;
    // A drag without a net shift still reports a move, so a caller cannot take that result as
    // proof that the position changed.
    EXPECT_EQ(HitResultName(WinClick(w, m, dx, dy)), "hrMoved+hrExposed");
    EXPECT_EQ(w.Outer.x1, 100);
    EXPECT_EQ(w.Outer.y1, 50);
    EXPECT_EQ(Diff(before, Snap()), "") << "the outline is gone, nothing moved";
}

TEST_F(WindowObjects, DragTowardsTheRightStopsAtTheWorkAreaEdge) {
    const Screen desktop = Snap();
    WindowRec& w = Open(wsClose, "D");
    PaintWindow(w.Core.Handle, 8);
    const Screen before = Snap();
    // The pointer moves 489 columns and 10 rows, which would put x2 at 789. The window stops at
    // the work area's right edge instead and keeps its width index of 200.
    UseScriptedMouse("press 150 60\nmove 400 70\nmove 639 70\nrelease 639 70\n");
    const MouseStateRec m = WaitForPress();
    ASSERT_TRUE(m.left);
    int16_t dx, dy;
    EXPECT_EQ(WinClick(w, m, dx, dy), hrDragged);
    EXPECT_EQ(w.Outer.x2, GrLayer().WorkArea.x2);
    EXPECT_EQ(w.Outer.x1, GrLayer().WorkArea.x2 - 200);
    EXPECT_EQ(w.Outer.y1, 60) << "the vertical move is kept";
    EXPECT_EQ(w.Core.ClientView.x1, 106 + w.Outer.x1 - 100);
    // The expected screen is built in two steps: the desktop goes back where the window stood,
    // then the old window picture is laid at its new place. In this sequence the window would win
    // wherever the two rectangles overlapped.
    Screen want = before;
    CopyRect(desktop, want, ScreenRec{100, 50, 300, 200});
    for (int y = 0; y <= 150; ++y)
        for (int x = 0; x <= 200; ++x)
            At(want, w.Outer.x1 + x, 60 + y) = At(before, 100 + x, 50 + y);
    EXPECT_EQ(Diff(want, Snap()), "");
}

// A click point, the result flags and the steps expected in dx and dy.
struct ScrollCase {
    int x, y;
    uint32_t result;
    int dx, dy;
};

TEST_F(WindowObjects, ScrollArrowsAndTracksGiveSteps) {
    WindowRec& w = Open(wsScroll, "S");
    // Arrows give 1 step and the track gives 10. The half of the track decides the direction, not
    // the thumb: column 150 lies right of the thumb at 121 ... 136 and still pages back. The thumb
    // takes precedence over the track, so row 95 gives no step although it lies in the back half.
    const ScrollCase cases[] = {
        {110, 190, hrScroll, -1, 0},
        {150, 190, hrScroll, -10, 0},
        {230, 190, hrScroll, 10, 0},
        {270, 190, hrScroll, 1, 0},
        {287, 75, hrScroll, 0, -1},
        {287, 100, hrScroll, 0, -10},
        {287, 95, hrScroll | hrThumb, 0, 0},  // the thumb, taken and let go in place
        {287, 150, hrScroll, 0, 10},
        {287, 175, hrScroll, 0, 1},
        {290, 190, 0, 0, 0},  // the corner beyond the right arrow
        {200, 120, 0, 0, 0},
    };
    for (const ScrollCase& c : cases) {
        // Both outputs start at 99, so the zeros expected below must have been written by
        // WinClick, even for a miss.
        int16_t dx = 99, dy = 99;
        const uint32_t r = WinClick(w, Left(c.x, c.y), dx, dy);
        EXPECT_EQ(HitResultName(r), HitResultName(c.result)) << "(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(dx, c.dx) << "(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(dy, c.dy) << "(" << c.x << ", " << c.y << ")";
    }
}

TEST_F(WindowObjects, BarHitParts) {
    const WindowRec& w = Open(wsScroll, "S");
    // The left arrow starts at 105 and the right one ends before the corner at 285. Columns 160
    // and 200 fall on different halves of the track, and row 180 is just above the bar.
    const PixelCase hor[] = {{106, 190, bhBack},        {160, 190, bhPageBack},
                             {200, 190, bhPageForward}, {275, 190, bhForward},
                             {285, 190, bhNone},        {295, 190, bhNone},
                             {104, 190, bhNone},        {200, 180, bhNone}};
    for (const PixelCase& c : hor)
        EXPECT_EQ(HorBarHit(w, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y)), c.color)
            << "(" << c.x << ", " << c.y << ")";
    const PixelCase vert[] = {{287, 70, bhBack},         {287, 100, bhPageBack},
                              {287, 110, bhPageForward}, {287, 180, bhForward},
                              {287, 185, bhNone},        {278, 100, bhNone}};
    for (const PixelCase& c : vert)
        EXPECT_EQ(VertBarHit(w, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y)), c.color)
            << "(" << c.x << ", " << c.y << ")";
}

// ---------------------------------------------------------------- bars

struct RangeCase {
    int16_t min, max, step, pos;
    int16_t wantMin, wantMax, wantStep, wantPos;
};

TEST(ScrollBarRange, BarSetRangeKeepsEverythingInsideTheRange) {
    // The position is brought inside the range, and the step is cut to Max - Min, so 50 becomes 9
    // in 1 ... 10. When min exceeds max, min comes down to max: 10 ... 5 becomes 5 ... 5 with step
    // 0 and position 5.
    const RangeCase cases[] = {
        {1, 100, 1, 50, 1, 100, 1, 50},   {1, 100, 1, -5, 1, 100, 1, 1},
        {1, 100, 1, 500, 1, 100, 1, 100}, {1, 10, 50, 3, 1, 10, 9, 3},
        {10, 5, 1, 7, 5, 5, 0, 5},        {0, 0, 1, 0, 0, 0, 0, 0},
    };
    for (const RangeCase& c : cases) {
        ScrollBarRec bar;
        BarSetRange(bar, c.min, c.max, c.step, c.pos);
        EXPECT_EQ(bar.Min, c.wantMin);
        EXPECT_EQ(bar.Max, c.wantMax);
        EXPECT_EQ(bar.Step, c.wantStep) << c.min << ".." << c.max << " step " << c.step;
        EXPECT_EQ(bar.Pos, c.wantPos) << c.min << ".." << c.max << " pos " << c.pos;
        EXPECT_TRUE(bar.RangeSet);
    }
}

TEST(ScrollBarRange, BarSetRectShiftsWhenTheFirstCornerIsMinusOne) {
    ScrollBarRec bar;
    BarSetRect(bar, 10, 20, 110, 40);
    // With -1 as the first x, the second x is a shift: 10 and 110 become 15 and 115. The y pair is
    // an ordinary one and is stored as given.
    BarSetRect(bar, -1, 20, 5, 40);
    EXPECT_EQ(bar.x1, 15);
    EXPECT_EQ(bar.x2, 115);
    EXPECT_EQ(bar.y1, 20);
    // Each axis is judged on its own: here x is set plainly while y moves by -3, from 20 and 40 to
    // 17 and 37.
    BarSetRect(bar, 0, -1, 0, -3);
    EXPECT_EQ(bar.y1, 17);
    EXPECT_EQ(bar.y2, 37);
    EXPECT_TRUE(bar.RectSet);
}

class ScrollThumbs : public WindowObjects {
  protected:
    // The window can be opened only after the base SetUp has put up the desktop.
    void SetUp() override {
        WindowObjects::SetUp();
        win = &Open(wsScroll, "S");
    }
    WindowRec* win = nullptr;
    // ReWriteHorScroll gets the bar but not its window, so the viewport must be put on the
    // window's outer area before the call.
    void RewriteInWindow(int16_t steps) {
        GrPutView(win->Core.OuterView);
        ReWriteHorScroll(win->HorBar, steps);
    }
};

// A start position, the steps to move by and the position expected after the range has limited
// them.
struct ThumbCase {
    int16_t from, steps, want;
};

TEST_F(ScrollThumbs, ReWriteHorScrollStopsAtTheEndsOfTheRange) {
    const ThumbCase cases[] = {{98, 5, 100}, {100, 3, 100}, {3, -5, 1},
                               {1, -1, 1},   {50, 0, 50},   {50, 10, 60}};
    for (const ThumbCase& c : cases) {
        SetHorPos(*win, c.from);
        // Checked before the move, so that a wrong start is not mistaken for a wrong stop.
        ASSERT_EQ(win->HorBar->Pos, c.from);
        RewriteInWindow(c.steps);
        EXPECT_EQ(win->HorBar->Pos, c.want) << "from " << c.from << " by " << c.steps;
    }
}

TEST_F(ScrollThumbs, HorizontalThumbMovesWithItsPictureAndLeavesTheTrack) {
    const Screen start = Snap();
    // The thumb at position 1 covers x 121 ... 136 of the bar's row 182 ... 195.
    const std::string thumb = Dump(start, 121, 182, 136, 195);
    // 98 + 5 passes the end, so the thumb must be drawn at the limited position 100, not at 103.
    SetHorPos(*win, 98);
    RewriteInWindow(5);
    ASSERT_EQ(win->HorBar->Pos, 100);
    const Screen s = Snap();
    // Position 100: x1 + bw + travel, travel = 190 - 4 * 16.
    EXPECT_EQ(Dump(s, 247, 182, 262, 195), thumb);
    // Columns 153 ... 168 are plain track, not covered by the thumb at positions 1, 98 or 100, and
    // serve as the pattern for the place it left.
    EXPECT_EQ(Dump(s, 121, 182, 136, 195), Dump(s, 153, 182, 168, 195))
        << "the track is back where the thumb was";
}

TEST_F(ScrollThumbs, VerticalThumbFollowsTheTargetPosition) {
    const Screen start = Snap();
    const std::string thumb = Dump(start, 280, 83, 295, 96);
    // SetVertPos takes the window and an absolute position, so no viewport is prepared here as it
    // is for RewriteInWindow.
    SetVertPos(*win, 70);
    EXPECT_EQ(win->VertBar->Pos, 70);
    Screen s = Snap();
    // travel = (132 - 19) + 1 - 3 * 14 = 72: the thumb's top at 69 + 14 + 72.
    EXPECT_EQ(Dump(s, 280, 155, 295, 168), thumb);
    // Going back to position 1 must restore the entire screen, which checks the track under the
    // old thumb as well as the thumb itself.
    SetVertPos(*win, 1);
    EXPECT_EQ(win->VertBar->Pos, 1);
    s = Snap();
    EXPECT_EQ(Diff(start, s), "");
}

TEST_F(ScrollThumbs, SetHorRangeMovesTheThumbIntoTheNewRange) {
    SetHorRange(*win, 0, 10, 1, 5);
    EXPECT_EQ(win->HorBar->Min, 0);
    EXPECT_EQ(win->HorBar->Max, 10);
    EXPECT_EQ(win->HorBar->Pos, 5);
    // Going back to 1 ... 100 leaves a bar drawn piece by piece through two range changes. The
    // full redraw that follows must give the same pixels, or the partial drawing has left traces.
    SetHorRange(*win, 1, 100, 1, 1);
    SetHorPos(*win, 1);
    const Screen s = Snap();
    WinRedraw(*win);
    EXPECT_EQ(Dump(Snap(), 105, 182, 295, 196), Dump(s, 105, 182, 295, 196));
}

}  // namespace
