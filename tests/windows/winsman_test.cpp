/*
 * Drives the window manager through its calls and compares whole-screen snapshots with an expected
 * picture, next to checks of list order, window states and handles. The three-window tests keep
 * the screens seen while the windows were opened, so an expected picture can be pieced together
 * from earlier ones. Others run pseudo-random sequences of operations and compare the outcome with
 * the bare desktop or with a screen painted afresh from the bottom of the list up. The manager,
 * the graphics layer and the memory manager are shared state reached through WinsMan, GrLayer and
 * VMM, so a setting changed by a test acts on the calls that follow it.
 */
#include "windows/winsman.h"

#include <functional>

#include "support/cp866.h"
#include "tests/harness/random_windows.h"
#include "tests/windows/window_fixture.h"

namespace {

using namespace wintest;

// The window list on a fresh screen.
class WindowList : public ScreenTest {};

// Three overlapping windows: A at the bottom, B over it, C on top.
class ThreeWindows : public ScreenTest {
  protected:
    // A and B share 180..300 by 120..220, A and C share 260..300 by 60..200, B and C share
    // 260..420 by 120..200. The three meet in 260..300 by 120..200, so any change of order shows
    // on the screen.
    const ScreenRec ra{40, 40, 300, 220};
    const ScreenRec rb{180, 120, 420, 280};
    const ScreenRec rc{260, 60, 520, 200};
    uint32_t a = 0, b = 0, c = 0;
    Screen desktop, withA, withAB;  // the screen before B, and before C
    // Holds a whole screen, the same snapshot as withA; tests copy only the ra part out of it.
    Screen pictureA;                // A's own picture while nothing covers it

    uint32_t OpenPainted(const ScreenRec& r, const char* title, int seed) {
        const uint32_t h = WinCreate(r.x1, r.y1, r.x2, r.y2, title, "", wsClose);
        WinOpen(h);
        PaintWindow(h, seed);
        return h;
    }

    // The snapshots have to be taken between the openings: once B is open A is never seen whole
    // again, and withA and withAB are what must reappear under B and C when those go.
    void SetUp() override {
        ScreenTest::SetUp();
        desktop = Snap();
        a = OpenPainted(ra, "A", 3);
        withA = pictureA = Snap();
        b = OpenPainted(rb, "B", 7);
        withAB = Snap();
        c = OpenPainted(rc, "C", 11);
    }

    // Positions count from 1 at the bottom, so the last element is the top window.
    std::vector<uint32_t> Order() const {
        std::vector<uint32_t> order;
        for (int i = 1; i <= WinsMan().WinList.Count(); ++i) order.push_back(WinHandleAt(i));
        return order;
    }
};

TEST_F(ThreeWindows, WinSelect_BottomWindowComesOverTheOthersThatStayAsTheyWere) {
    // The expected picture is the present screen with A's rectangle taken from the time nothing
    // covered it. The parts of B and C outside ra come from the present screen and so must not
    // change.
    Screen want = Snap();
    CopyRect(pictureA, want, ra);
    WinSelect(a);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{b, c, a}));
    EXPECT_EQ(Diff(want, Snap()), "");
    EXPECT_EQ(WinFind(a)->Core.State, wstSelected);
    ScreenRec view;
    // Selecting a window also makes its client area the current viewport, so whatever is drawn
    // next lands in A.
    GrGetView(view);
    EXPECT_EQ(view.x1, WinFind(a)->Core.ClientView.x1);
    EXPECT_EQ(view.y1, WinFind(a)->Core.ClientView.y1);
}

TEST_F(ThreeWindows, WinSelect_TopWindowRepaintsNothing) {
    // A mark drawn straight onto the screen inside C survives only if C is not
    // repainted by the selection.
    GrSetView(0, 0, kW - 1, kH - 1);
    graph::SetColor(graph::Yellow);
    graph::Line(300, 150, 500, 150);
    const Screen before = Snap();
    WinSelect(c);
    EXPECT_EQ(Diff(before, Snap()), "");
    EXPECT_EQ(Order(), (std::vector<uint32_t>{a, b, c}));
}

TEST_F(ThreeWindows, WinSelect_WindowNotCoveredKeepsItsPictureAndComesToTheTop) {
    // D lies apart from every other window; bringing it up must not clear it.
    const uint32_t d = WinCreate(540, 230, 630, 340, "D", "", wsClose);
    WinOpen(d);
    PaintWindow(d, 5);
    // Puts A on top of D in the list; without this D would already be the top window and selecting
    // it would move nothing.
    WinSelect(a);
    const Screen before = Snap();
    WinSelect(d);
    EXPECT_EQ(Diff(before, Snap()), "");
    EXPECT_EQ(WinHandleAt(WinsMan().WinList.Count()), d);
}

TEST_F(ThreeWindows, WinSelect_OfReleasedWindowsIsSilentAndKeepsPictures) {
    // Each window is still selected after the later ones were opened, so one release only takes it
    // down to shown and leaves it on the screen.
    WinRelease(a);
    WinRelease(b);
    WinRelease(c);
    Screen want = Snap();
    CopyRect(pictureA, want, ra);
    WinSelect(a);
    EXPECT_EQ(Diff(want, Snap()), "");
    EXPECT_TRUE(Tones().empty()) << "no refusal sound";
}

TEST_F(ThreeWindows, WinClose_MiddleWindowUncoversWhatItAloneCovered) {
    Screen want = Snap();
    // Where C covers B nothing may change; the rest of B's rectangle falls back to the screen
    // before B. So (200,150) shows A, (400,250) shows the desktop and (300,150) keeps C.
    for (int y = rb.y1; y <= rb.y2; ++y)
        for (int x = rb.x1; x <= rb.x2; ++x)
            if (!Inside(rc, x, y)) At(want, x, y) = At(withA, x, y);
    WinClose(b);
    EXPECT_EQ(Diff(want, Snap()), "");
    EXPECT_EQ(Order(), (std::vector<uint32_t>{a, c}));
    EXPECT_EQ(WinFind(b), nullptr);
}

// A window never opened stays in the list when it is closed; the windows above it
// that were taken off for it come back each with its own state.
TEST_F(ThreeWindows, WinClose_OfAWindowNeverOpenedLeavesTheWindowsOverIt) {
    // N enters the list above C although nothing of it is on the screen. Selecting C then lifts C
    // over N again, which gives the closing of N a window to take off and put back.
    const uint32_t n = WinCreate(300, 100, 460, 260, "N", "", wsClose);
    WinSelect(c);  // C over N
    const Screen before = Snap();
    WinClose(n);
    EXPECT_EQ(Diff(before, Snap()), "");
    EXPECT_EQ(WinStateName(WinFind(c)->Core.State), "selected");
    EXPECT_EQ(Order(), (std::vector<uint32_t>{a, b, n, c}));
}

// Calls no correct caller makes stop the debug build with the broken rule; the
// release build refuses them and the windows stay as they were.
class WindowManagerDeathTest : public ThreeWindows {};

TEST_F(WindowManagerDeathTest, ContractBreaksStopTheDebugBuild) {
    const Screen before = Snap();
    WinCore loose;  // a core of no window record
    const struct {
        const char* name;
        std::function<void()> call;
        const char* broken;
    } cases[] = {
        {"frame of a loose core", [&] { WinRedrawFrame(loose); },
         "WinRedrawFrame: the core belongs to no window"},
        {"taking off for a position not in the list",
         [] {
             // The list has three entries, so 9 is past its end. A debug build stops at this call;
             // a release build answers 0, and the WinShowFrom after it must cope with having
             // nothing to put back.
             EXPECT_EQ(WinHideAbove(1, 9), 0);
             WinShowFrom(1);
         },
         "WinHideAbove: the target is not a position in the list"},
        {"putting back what was not taken off", [] { WinShowFrom(1); },
         "WinShowFrom: more windows to put back than WinHideAbove took off"},
    };
    for (const auto& k : cases) {
        // In a debug build the call runs in a child process and cannot touch this one's windows.
        // In a release build it runs right here, which is why the state stack, the order and the
        // screen are checked afterwards.
        EXPECT_DEBUG_DEATH(k.call(), std::string("contract broken: ") + k.broken) << k.name;
        EXPECT_TRUE(WinsMan().StateStack.empty()) << k.name;
    }
    EXPECT_EQ(Order(), (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(Diff(before, Snap()), "");
}

TEST_F(ThreeWindows, ClosingEveryWindowFromTheBottomLeavesTheDesktop) {
    // Going from the bottom up, A and B are each closed while other windows still lie over them,
    // which is harder than peeling windows off the top.
    WinClose(a);
    WinClose(b);
    WinClose(c);
    EXPECT_EQ(Diff(desktop, Snap()), "");
    EXPECT_EQ(WinsMan().WinList.Count(), 0);
    EXPECT_TRUE(HandleList().empty()) << "every saved image is released";
}

TEST_F(ThreeWindows, WinRelease_StepsDownSelectedThenHidesTopWindow) {
    const Screen shown = Snap();
    WinRelease(c);
    EXPECT_EQ(WinStateName(WinFind(c)->Core.State), "shown");
    WinRelease(c);
    EXPECT_EQ(WinStateName(WinFind(c)->Core.State), "hidden");
    EXPECT_EQ(Diff(withAB, Snap()), "") << "a hidden window leaves its background";
    // C has no draw procedure, so its picture can only come back from what was saved when it was
    // hidden. One selection goes straight from hidden to selected.
    WinSelect(c);
    EXPECT_EQ(WinStateName(WinFind(c)->Core.State), "selected");
    EXPECT_EQ(Diff(shown, Snap()), "") << "selecting the hidden top window shows it again";
}

TEST_F(ThreeWindows, ClosingAHiddenWindowPaintsNothing) {
    WinRelease(c);
    WinRelease(c);  // hidden, still on top of the list
    // Something drawn since where the window was must stay.
    GrSetView(0, 0, kW - 1, kH - 1);
    graph::SetColor(graph::Yellow);
    graph::Line(300, 100, 500, 100);
    const Screen before = Snap();
    // Hiding C has already put its background back. Doing so a second time would wipe out the line
    // at y 100, which runs inside C's 260..520 by 60..200.
    WinClose(c);
    EXPECT_EQ(Diff(before, Snap()), "");
    EXPECT_EQ(WinFind(c), nullptr);
}

TEST_F(ThreeWindows, WinRelease_ShownWindowBelowOthersLeavesThemPaintedAsBefore) {
    WinRelease(b);  // selected -> shown
    // Taken after the first release, so only the step from shown to hidden is measured.
    Screen want = Snap();
    // The screen must look as if B had been closed, although its record stays in the list: A or
    // the desktop shows wherever C does not cover B.
    for (int y = rb.y1; y <= rb.y2; ++y)
        for (int x = rb.x1; x <= rb.x2; ++x)
            if (!Inside(rc, x, y)) At(want, x, y) = At(withA, x, y);
    WinRelease(b);  // shown, not on top -> hidden
    EXPECT_EQ(WinStateName(WinFind(b)->Core.State), "hidden");
    EXPECT_EQ(Diff(want, Snap()), "");
}

TEST_F(ThreeWindows, ExitChainClosesEveryWindowAndPutsTheDesktopBack) {
    // The test closes no window itself; the procedures run at program exit have to do it.
    RunExitProcs();
    EXPECT_EQ(WinsMan().WinList.Count(), 0);
    EXPECT_EQ(Diff(desktop, Snap()), "");
}

TEST_F(ThreeWindows, OutOfMemoryStopsClosingAndRepaintingWindowByWindow) {
    const Screen before = Snap();
    // With this error set, closing and repainting must both stop before they touch a window, so
    // the count stays at 3 and no pixel changes.
    VMM().VMMError = vmeOutOfMemory;
    WinCloseAll();
    WinRedrawAll();
    EXPECT_EQ(WinsMan().WinList.Count(), 3);
    EXPECT_EQ(Diff(before, Snap()), "");
    // With full repaints windows are deleted at once even then.
    WinsMan().ReDrawAll = true;
    WinCloseAll();
    EXPECT_EQ(WinsMan().WinList.Count(), 0);
    // The error is shared state, so it is cleared before the fixture is torn down.
    VMM().VMMError = 0;
}

TEST_F(ThreeWindows, WinSetTitle_OfACoveredWindowLeavesTheWindowsOverIt) {
    const ScreenRec rd{100, 30, 200, 70};  // over A's title band
    const uint32_t d = WinCreate(rd.x1, rd.y1, rd.x2, rd.y2, "D", "", wsClose);
    WinOpen(d);
    PaintWindow(d, 13);
    const Screen before = Snap();
    WinSetTitle("Новый заголовок окна"_cp, a);
    const Screen after = Snap();
    int changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Pixels belonging to the windows over A must be the same as before; elsewhere a
            // change is allowed only inside A. The assertions end the test at the first wrong
            // pixel instead of reporting thousands.
            if (Inside(rd, x, y) || Inside(rb, x, y) || Inside(rc, x, y)) {
                ASSERT_EQ(At(after, x, y), At(before, x, y)) << x << "," << y;
            } else if (At(after, x, y) != At(before, x, y)) {
                // Without this count the test would also pass if the title were never drawn.
                ++changed;
                ASSERT_TRUE(Inside(ra, x, y)) << x << "," << y;
            }
        }
    EXPECT_GT(changed, 0) << "A's band shows the new title";
    EXPECT_EQ(Order(), (std::vector<uint32_t>{a, b, c, d}));
    ScreenRec v;
    // D was opened last, so its client area is the viewport that drawing the title of A has to put
    // back.
    GrGetView(v);
    const ScreenRec& dv = WinFind(d)->Core.ClientView;
    EXPECT_TRUE(v.x1 == dv.x1 && v.y1 == dv.y1 && v.x2 == dv.x2 && v.y2 == dv.y2)
        << "the viewport of the window being drawn into is kept";
}

TEST_F(ThreeWindows, WinHitTest_ClickOnLowerWindowBringsItUpAndReportsExposed) {
    MouseStateRec m;
    m.x = 100;
    m.y = 150;  // inside A only, in its client area
    m.left = 1;
    // Both start at 1 so that the zeros checked below prove that WinHitTest sets them.
    int16_t dx = 1, dy = 1;
    const uint32_t r = WinHitTest(m, dx, dy);
    EXPECT_EQ(HitResultName(r), "hrExposed");
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{b, c, a}));
}

TEST_F(ThreeWindows, WinHitTest_ClickInsideTopWindowClientHitsNothing) {
    MouseStateRec m;
    // The point (400,150) also lies in B, but C covers it there. A search that did not begin at
    // the top would find B and raise it.
    m.x = 400;
    m.y = 150;
    m.left = 1;
    int16_t dx, dy;
    EXPECT_EQ(HitResultName(WinHitTest(m, dx, dy)), "0");
}

TEST_F(ThreeWindows, WinHitTest_WithoutLeftButtonReturnsZero) {
    MouseStateRec m;
    m.x = 100;
    m.y = 150;
    // The point lies in A alone, where a left click would bring A up; only the button differs.
    m.right = 1;
    int16_t dx, dy;
    EXPECT_EQ(WinHitTest(m, dx, dy), 0u);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{a, b, c}));
}

TEST_F(ThreeWindows, WinHitTest_ClickBelowModalWindowChangesNothing) {
    // M lies clear of A, B and C, so it is the modal style that stops the click and not M covering
    // the point.
    const uint32_t m = WinCreate(540, 240, 630, 340, "M", "", wsClose | wsModal);
    WinOpen(m);
    const Screen before = Snap();
    MouseStateRec ms;
    ms.x = 100;
    ms.y = 150;  // on A, covered by nothing
    ms.left = 1;
    int16_t dx, dy;
    EXPECT_EQ(WinHitTest(ms, dx, dy), 0u);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{a, b, c, m}));
    EXPECT_EQ(Diff(before, Snap()), "");
}

TEST_F(WindowList, WinHitTest_ClickOnDesktopReturnsZero) {
    const uint32_t desk = WinCreate(0, 0, kW - 1, kH - 1, "", "", wsDesktopWindow);
    EXPECT_EQ(wsDesktopWindow, 8193u);
    WinOpen(desk);
    const uint32_t w = WinCreate(100, 100, 200, 200, "W", "", wsClose);
    WinOpen(w);
    MouseStateRec m;
    m.x = 20;
    m.y = 20;
    m.left = 1;
    int16_t dx, dy;
    EXPECT_EQ(WinHitTest(m, dx, dy), 0u);
    // The desktop window was created first and holds position 1; had the click raised it, W would
    // have dropped from position 2 to 1.
    EXPECT_EQ(WinHandleAt(2), w) << "the desktop is not brought forward";
}

// Distinct draw procedures, one per N.
template <int N>
void NumberedDraw(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    // Writing N keeps the bodies different. A linker that merges identical functions could
    // otherwise give two of them one address, and WinAddDraw would take the second for one it
    // already has.
    core.DataType[MaxWinPairs - 1] = static_cast<uint8_t>(N);
}

TEST_F(ThreeWindows, MouseDragsWindowByItsTitleAndClosesItWithTheCloseButton) {
    // C is dragged 60 pixels down by its title band, then its close button is
    // pressed where it now lies: a polling loop as the dialogs run it.
    UseScriptedMouse(
        "press 400 70\nmove 420 100\nmove 420 130\nrelease 420 130\n"
        "wait 100\npress 290 128\nrelease 290 128\n");
    // Counts the reported drags. The pointer goes from (400,70) to (420,130), so C's corner moves
    // by 20 and 60, from (260,60) to (280,120). The close button is then pressed at (290,128), 10
    // right of and 8 below the new corner.
    int moves = 0;
    // The bound turns a script that never closes the window into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 2000 && WinIsOpen(c); ++i) {
        MouseStateRec m;
        MouseRead(m);
        if (!m.left) continue;
        int16_t dx, dy;
        // The script moves the mouse twice but one move is expected: a single call follows the
        // drag to its end and reports the result once.
        const uint32_t r = WinHitTest(m, dx, dy);
        if (r & hrMoved) {
            ++moves;
            EXPECT_EQ(WinFind(c)->Outer.y1, 120);
            EXPECT_EQ(WinFind(c)->Outer.x1, 280);
        }
        // The hit test only reports the close button; closing the window is left to the caller.
        if (r & hrClose) WinClose(c);
    }
    EXPECT_EQ(moves, 1);
    EXPECT_FALSE(WinIsOpen(c));
    EXPECT_EQ(Diff(withAB, Snap()), "") << "A and B as they were before C opened";
}

TEST_F(WindowList, WinCreate_ARectangleRunningOffTheScreenIsMovedBackAndCutOnlyIfItMustBe) {
    struct Case {
        const char* what;
        ScreenRec area, asked, got;
    };
    // Corners are inclusive. In the second case x2 is 81 past 319, so both ends move left:
    // 200..400 becomes 119..319. In the third the 505 columns asked for cannot fit into 320, so
    // the window starts at 0 and is cut at 319. In the fourth 150..230 moves up by 31 to 119..199.
    const Case cases[] = {
        {"fits: stays", {0, 0, 639, 349}, {72, 80, 576, 152}, {72, 80, 576, 152}},
        {"too far right: moved left", {0, 0, 319, 199}, {200, 80, 400, 152}, {119, 80, 319, 152}},
        {"wider than the screen: moved to the left edge and cut",
         {0, 0, 319, 199},
         {72, 80, 576, 152},
         {0, 80, 319, 152}},
        {"too low: moved up", {0, 0, 319, 199}, {10, 150, 100, 230}, {10, 119, 100, 199}},
    };
    const ScreenRec saved = GrLayer().WorkArea;
    for (const Case& c : cases) {
        GrLayer().WorkArea = c.area;
        const uint32_t h = WinCreate(c.asked.x1, c.asked.y1, c.asked.x2, c.asked.y2, "", "", 0);
        const ScreenRec& r = WinFind(h)->Outer;
        EXPECT_EQ((std::vector<int>{r.x1, r.y1, r.x2, r.y2}),
                  (std::vector<int>{c.got.x1, c.got.y1, c.got.x2, c.got.y2}))
            << c.what;
    }
    // The work area is shared by the whole graphics layer and is put back once the cases have run.
    GrLayer().WorkArea = saved;
}

TEST_F(WindowList, WinAddDraw_NinePairsThenTheTenthIsRefused) {
    const uint32_t h = WinCreate(10, 10, 100, 100, "", "", wsPlain);
    const DrawProc procs[10] = {NumberedDraw<0>, NumberedDraw<1>, NumberedDraw<2>, NumberedDraw<3>,
                                NumberedDraw<4>, NumberedDraw<5>, NumberedDraw<6>, NumberedDraw<7>,
                                NumberedDraw<8>, NumberedDraw<9>};
    // Numbers run from 1, which leaves 0 free to mean refused.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(WinAddDraw(h, procs[i], nullptr), i + 1);
    EXPECT_EQ(WinAddDraw(h, procs[9], nullptr), 0);
    // The table is full by now, yet a known procedure is still found: the search for an existing
    // entry wins over the check for room.
    EXPECT_EQ(WinAddDraw(h, procs[4], nullptr), 5) << "a registered procedure keeps its number";
    EXPECT_EQ(WinAddDraw(999, procs[0], nullptr), 0);
}

TEST_F(WindowList, WinAttach_SetsOnlySlotsInUse) {
    const uint32_t h = WinCreate(10, 10, 100, 100, "", "", wsPlain);
    int data = 0;
    // No pair has been added yet, so slot 1 is not in use and the data must be dropped.
    WinAttach(h, 1, &data, 3);
    EXPECT_EQ(WinFind(h)->Core.Data[0], nullptr);
    // A pair without procedures still takes a slot, which lets a window carry data alone. Slot
    // numbers count from 1, so slot 1 is Data[0].
    WinAddDraw(h, nullptr, nullptr);
    WinAttach(h, 1, &data, 3);
    EXPECT_EQ(WinFind(h)->Core.Data[0], &data);
    EXPECT_EQ(WinFind(h)->Core.DataType[0], 3);
}

TEST_F(WindowList, ListAttachmentIsReleasedWhenTheWindowCloses) {
    const uint32_t h = WinCreate(10, 10, 100, 100, "", "", wsPlain);
    WinOpen(h);
    TListHead* list = nullptr;
    ListNew(list);
    ASSERT_NE(list, nullptr);
    WinAddDraw(h, nullptr, nullptr);
    // The type tells the manager that the pointer is a list, which it then releases itself on
    // closing; the test must not free it again.
    WinAttach(h, 1, list, ListAttachment);
    WinCore& core = WinFind(h)->Core;
    // This closes the window but leaves its record in the list, so the reference can still be read
    // afterwards. WinClose would delete the record as well.
    WinCloseCore(core);
    EXPECT_EQ(core.Data[0], nullptr);
    EXPECT_EQ(core.State, wstClosed);
}

TEST_F(WindowList, HandlesKeepCountingAfterWindowsAreDeleted) {
    const uint32_t h1 = WinCreate(10, 10, 100, 100, "", "", wsPlain);
    const uint32_t h2 = WinCreate(20, 20, 110, 110, "", "", wsPlain);
    EXPECT_EQ(h1, 1u);
    EXPECT_EQ(h2, 2u);
    WinOpen(h1);
    WinOpen(h2);
    WinClose(h2);
    WinClose(h1);
    EXPECT_EQ(WinsMan().WinList.Count(), 0);
    // Handles come from a running counter and not from list positions. Even with the list empty
    // the next one is 3, so a stale 1 or 2 cannot name a new window.
    EXPECT_EQ(WinCreate(10, 10, 100, 100, "", "", wsPlain), 3u);
}

TEST_F(WindowList, UnknownHandleDoesNothingAndIsReported) {
    EXPECT_EQ(WinFind(42), nullptr);
    // A failed search reports itself twice, by the null result and by the list's error code.
    // WinIndexOf can use 0 for the same purpose because positions begin at 1.
    EXPECT_EQ(WinsMan().WinList.Error, WinErrBadHandle);
    EXPECT_EQ(WinIndexOf(42), 0);
    EXPECT_FALSE(WinIsOpen(42));
    const Screen before = Snap();
    WinOpen(42);
    WinSelect(42);
    WinRelease(42);
    WinClose(42);
    EXPECT_EQ(Diff(before, Snap()), "");
}

TEST_F(WindowList, WinAccept_MakesTheCurrentViewportTheWindowsOwn) {
    const uint32_t h = WinCreate(100, 100, 300, 250, "A", "", wsClose);
    WinOpen(h);
    GrSetView(150, 120, 200, 170);
    WinAccept(h);
    // Replaces the accepted viewport with the full screen, so the one read at the end can only
    // have come from the window's own record through WinSelect.
    GrSetView(0, 0, kW - 1, kH - 1);
    WinSelect(h);
    ScreenRec v;
    GrGetView(v);
    EXPECT_TRUE(v.x1 == 150 && v.y1 == 120 && v.x2 == 200 && v.y2 == 170)
        << v.x1 << "," << v.y1 << "," << v.x2 << "," << v.y2;
}

// Neither deleting by handle nor closing all windows removes a record whose window was never
// opened.
TEST_F(WindowList, WinDelete_LeavesWindowThatWasNeverOpened) {
    const uint32_t h = WinCreate(10, 10, 100, 100, "", "", wsPlain);
    WinDelete(h);
    EXPECT_NE(WinFind(h), nullptr);
    WinCloseAll();
    EXPECT_NE(WinFind(h), nullptr);
}

TEST_F(WindowList, WinCreate_ClipsIntoWorkAreaAndCutsTexts) {
    GrLayer().WorkArea = ScreenRec{0, 14, 639, 335};
    const std::string longText(130, 'x');
    // The request runs past all four sides of the work area, so the window ends up filling it
    // exactly. The two copies of the 130-character text are cut to different lengths, 108 for the
    // title and 120 for the hint.
    const uint32_t h = WinCreate(-20, 0, 700, 400, longText, longText, wsClose);
    const WindowRec& w = *WinFind(h);
    EXPECT_EQ(w.Outer.x1, 0);
    EXPECT_EQ(w.Outer.y1, 14);
    EXPECT_EQ(w.Outer.x2, 639);
    EXPECT_EQ(w.Outer.y2, 335);
    // The other rectangles kept for the window must hold the corrected position too, not the one
    // asked for.
    EXPECT_EQ(w.Normal.y1, 14);
    EXPECT_EQ(w.Core.OuterView.y2, 335);
    EXPECT_EQ(w.Core.Title.size(), 108u);
    EXPECT_EQ(w.Hint.size(), 120u);
    EXPECT_EQ(w.Core.State, wstClosed);
    EXPECT_TRUE(w.Core.SaveBack);
    WinSetTitle(longText, h);
    EXPECT_EQ(WinFind(h)->Core.Title.size(), 108u);
}

TEST_F(WindowList, WinCreate_SaveBackSettingDecidesTheBackgroundFlag) {
    // The setting is read when a window is created and kept in its core, so it has to be changed
    // before WinCreate.
    WinsMan().SaveBack = false;
    const uint32_t h = WinCreate(10, 10, 100, 100, "", "", wsPlain);
    EXPECT_FALSE(WinFind(h)->Core.SaveBack);
    // Without a saved background the area is cleared when the window goes.
    WinOpen(h);
    PaintWindow(h, 4);
    WinClose(h);
    const Screen s = Snap();
    EXPECT_EQ(At(s, 50, 50), GrLayer().ClearColor);
}

// Random work on windows through the manager (the way the dialogs and the mouse
// reach them: moves and zooms only on the window just selected) must always leave
// a screen that closing every window turns back into the desktop.
void RunRandomWindows(unsigned seeds) {
    harness::RandomWindows::Plan plan;
    plan.styles = {wsPlain, wsFrame, wsTitle, wsClose, wsScroll, wsFull, wsButtons};
    // The callback gets a window that is created but not yet open and must open it itself.
    // PaintView then draws into the viewport that opening the window made current.
    plan.opened = [](harness::RandomWindows& run, uint32_t w) {
        WinOpen(w);
        PaintView(run.Pick(16));
    };
    plan.selected = [](harness::RandomWindows& run) { PaintView(run.Pick(16)); };
    const Screen desktop = Snap();
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        harness::RandomWindows run(plan, seed);
        run.Run();
        WinCloseAll();
        // An assertion ends the whole loop, since windows left over from one seed would spoil the
        // runs after it. The seed and the log tell how to repeat a failure.
        ASSERT_EQ(WinsMan().WinList.Count(), 0);
        ASSERT_EQ(Diff(desktop, Snap()), "") << "seed " << seed << ": " << run.Log();
        ASSERT_TRUE(HandleList().empty()) << "seed " << seed;
    }
}

TEST_F(WindowList, AnySequenceOfWindowOperationsEndsOnTheDesktop) {
    RunRandomWindows(60);
}

// The same with backgrounds moving out to XMS and swap files.
class TightWindowList : public ScreenTest {
  protected:
    void SetUp() override {
        // The sizes must be set before the base SetUp, which builds the memory from them.
        heapBytes = 160 * 1024;
        xmsKB = 192;
        ScreenTest::SetUp();
    }
    void TearDown() override {
        // The error is cleared before the memory manager shuts down, and that comes before the
        // base fixture goes, the reverse of the order in which they were set up.
        VMM().VMMError = 0;
        VMMDone();
        ScreenTest::TearDown();
    }
};

TEST_F(TightWindowList, AnySequenceOfWindowOperationsEndsOnTheDesktop) {
    RunRandomWindows(60);
}

// A window that repaints itself: a frame and a fill in the colour kept in slot 1.
// The whole window area is cleared first: the decoration leaves the column at the
// left end of the title band as it finds it.
void DrawFilled(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    GrPutView(core.OuterView);
    GrClearView();
    WinRedrawFrame(core);
    // The slot holds the colour number itself in place of an address, so the pointer must never be
    // followed.
    const int color = static_cast<int>(reinterpret_cast<intptr_t>(core.Data[0]));
    graph::SetFillStyle(graph::SolidFill, color);
    // The bar fills whatever viewport is current. It relies on WinRedrawFrame leaving the inside
    // of the window selected; otherwise it would paint over the frame.
    GrBar(0, 0, GrMaxViewX(), GrMaxViewY());
}

class RedrawAllMode : public ScreenTest {
  protected:
    uint32_t OpenDrawn(int x1, int y1, int x2, int y2, int color) {
        const uint32_t h =
            WinCreate(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                      static_cast<int16_t>(y2), "R", "", wsClose);
        WinAddDraw(h, DrawFilled, nullptr);
        // Must follow WinAddDraw, because data for a slot not yet in use is ignored. The colour
        // travels as a pointer value with type 0, not as a list to be released.
        WinAttach(h, 1, reinterpret_cast<void*>(static_cast<intptr_t>(color)), 0);
        WinOpen(h);
        WinRedrawAll();
        return h;
    }
};

TEST_F(RedrawAllMode, WinClose_RepaintsTheRemainingWindowsFromTheBottom) {
    // With no saved backgrounds, what lay under B can only come back through the draw procedures
    // of the remaining windows.
    WinsMan().SaveBack = false;
    WinsMan().ReDrawAll = true;
    const uint32_t a = OpenDrawn(50, 50, 300, 250, graph::Green);
    const uint32_t b = OpenDrawn(150, 100, 400, 300, graph::Red);
    const uint32_t c = OpenDrawn(250, 80, 500, 200, graph::Cyan);
    (void)a;
    (void)c;
    WinClose(b);
    // The points are picked by cover: (200,200) lies in A and B, (350,270) in B alone, and
    // (400,150) in both B and C.
    const Screen s = Snap();
    EXPECT_EQ(At(s, 200, 200), graph::Green) << "A repainted where B was";
    EXPECT_EQ(At(s, 350, 270), GrLayer().ClearColor) << "only the desktop under B's own corner";
    EXPECT_EQ(At(s, 400, 150), graph::Cyan) << "C is still on top";
}

TEST_F(RedrawAllMode, WinSelect_WithRedrawAllPaintsTheWindowOverTheOthers) {
    WinsMan().ReDrawAll = true;
    const uint32_t a = OpenDrawn(50, 50, 300, 250, graph::Green);
    OpenDrawn(150, 100, 400, 300, graph::Red);
    WinSelect(a);
    const Screen s = Snap();
    // This point lies in both windows and was red until A came up; (350,270) lies outside A and
    // must stay red.
    EXPECT_EQ(At(s, 200, 200), graph::Green);
    EXPECT_EQ(At(s, 350, 270), graph::Red);
    EXPECT_EQ(WinHandleAt(2), a);
}

TEST_F(RedrawAllMode, WinRedrawAll_WithPagesDrawsOnTheHiddenPageAndShowsIt) {
    WinsMan().ReDrawAll = true;
    WinsMan().UsePages = true;
    OpenDrawn(50, 50, 300, 250, graph::Green);
    ASSERT_EQ(GrLayer().VisualPage, 1) << "the first repaint went to page 1 and shows it";
    // Reads page 1 directly, row by row with one element a pixel, so the index is y times the
    // width plus x, here (200,200).
    const graph::PageView shown = graph::GetPageView(1);
    EXPECT_EQ(shown.pixels[200 * kW + 200], graph::Green);
}

}  // namespace

namespace {

using namespace wintest;

// The screen as it should be: the desktop, then every window on the screen painted
// by its own procedure from the bottom of the list up.
Screen PaintedFromScratch() {
    // This wipes the screen, so a caller must take its own snapshot first.
    GrSetView(0, 0, kW - 1, kH - 1);
    GrClearView();
    for (int i = 1; i <= WinsMan().WinList.Count(); ++i) {
        WinCore& core = WinAt(i)->Core;
        // States are ordered: those below shown, closed and hidden among them, have nothing on the
        // screen.
        if (core.State < wstShown) continue;
        GrRestoreState(core.DrawState);
        // Called directly and not through the window's own pair, so windows registered without a
        // procedure are painted by the same rule.
        DrawFilled(core, 0, 0, 0, 0);
    }
    return Snap();
}

// Windows worked at random: after every step the screen the manager repaired piece
// by piece equals one painted from scratch. Self-drawing windows repaint through
// their procedure; the others come back from their saved pictures (and are not
// zoomed, which clears them, and have no scroll bars: fill patterns follow the
// screen, so a track moved by an odd number of pixels differs from one drawn there).
void RunRepairs(bool selfDrawing, unsigned seeds) {
    harness::RandomWindows::Plan plan;
    if (selfDrawing)
        plan.styles = {wsFrame, wsTitle, wsClose, wsScroll, wsFull, wsButtons};
    else
        plan.styles = {wsFrame, wsTitle, wsClose, wsButtons, wsClose, wsButtons};
    plan.steps = 30;
    plan.fewestOpen = 2;
    plan.kinds = 6;
    plan.spreadX = 480;
    plan.spreadY = 240;
    plan.smallest = 80;
    plan.title = "R";
    plan.opened = [selfDrawing](harness::RandomWindows& run, uint32_t w) {
        // Even the null procedure is added, since the colour needs a slot in use to be attached
        // to.
        WinAddDraw(w, selfDrawing ? DrawFilled : nullptr, nullptr);
        // With picks from 0 to 14 the added 1 gives colours 1 to 15, so no window is filled with
        // colour 0.
        WinAttach(w, 1, reinterpret_cast<void*>(static_cast<intptr_t>(run.Pick(15) + 1)), 0);
        WinOpen(w);
        // A window without a procedure gets its contents only here; from then on the manager has
        // to preserve these pixels.
        DrawFilled(WinFind(w)->Core, 0, 0, 0, 0);
    };
    plan.zoom = [selfDrawing](uint32_t h) {
        if (selfDrawing) {
            // Zooms out and straight back, so the comparison after the step sees the window at its
            // former size, repainted by its procedure.
            WinMaximize(*WinFind(h));
            WinRestore(*WinFind(h));
        }
    };
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        plan.stepped = [seed](harness::RandomWindows& run) {
            // Has to come before PaintedFromScratch, which draws over the screen. When the two are
            // equal the repaint has left the same picture behind, so the run can simply go on.
            const Screen got = Snap();
            std::string states;
            for (int i = 1; i <= WinsMan().WinList.Count(); ++i) {
                const WindowRec& w = *WinAt(i);
                // Each entry reads handle/state(x1,y1,x2,y2), from the bottom of the list up.
                states += std::to_string(w.Core.Handle) + "/" + std::to_string(w.Core.State) + "(" +
                          std::to_string(w.Outer.x1) + "," + std::to_string(w.Outer.y1) + "," +
                          std::to_string(w.Outer.x2) + "," + std::to_string(w.Outer.y2) + ") ";
            }
            const std::string diff = Diff(PaintedFromScratch(), got);
            if (diff.empty()) return true;
            ADD_FAILURE() << diff << "seed " << seed << ": " << run.Log() << "\nlist " << states;
            return false;
        };
        harness::RandomWindows run(plan, seed);
        // A false result from the step check ends the run, and the remaining seeds are skipped, so
        // one fault is reported once.
        if (!run.Run()) return;
        WinCloseAll();
    }
}

// C lies over B only; B lies over A. Bringing A up takes B off the screen, and with
// it C: putting back B's background alone would paint over C.
TEST_F(WindowList, WinSelect_AlsoTakesOffWindowsLyingOverThoseItTakesOff) {
    // A and B share 150..200 by 100..200, B and C share 300..350 by 100..150, and C begins at x
    // 300, well past A's right edge at 200.
    const ScreenRec rects[] = {{40, 40, 200, 200}, {150, 100, 350, 300}, {300, 50, 500, 150}};
    std::vector<uint32_t> h;
    for (int i = 0; i < 3; ++i) {
        const ScreenRec& r = rects[i];
        h.push_back(WinCreate(r.x1, r.y1, r.x2, r.y2, "W", "", wsClose));
        WinAddDraw(h.back(), DrawFilled, nullptr);
        WinAttach(h.back(), 1, reinterpret_cast<void*>(static_cast<intptr_t>(10 + i)), 0);
        WinOpen(h.back());
        DrawFilled(WinFind(h.back())->Core, 0, 0, 0, 0);
    }
    WinSelect(h[0]);
    const Screen got = Snap();
    EXPECT_EQ(Diff(PaintedFromScratch(), got), "");
    // The colours are 10, 11 and 12 from A to C. The point lies in both B and C, so 11 here would
    // mean B was put back over C.
    EXPECT_EQ(At(got, 320, 120), 12) << "C is still over B";
}

TEST_F(WindowList, PieceByPieceRepairsOfSelfDrawingWindowsEqualAFullRepaint) {
    RunRepairs(true, 25);
}

TEST_F(WindowList, PieceByPieceRepairsFromSavedPicturesEqualAFullRepaint) {
    RunRepairs(false, 25);
}

// Uses windows without draw procedures, because only their pictures must survive being moved out
// of the small heap and brought back.
TEST_F(TightWindowList, PieceByPieceRepairsFromSwappedPicturesEqualAFullRepaint) {
    RunRepairs(false, 15);
}

}  // namespace
