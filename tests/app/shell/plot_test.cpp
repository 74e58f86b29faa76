// The search as a picture: the map's level lines, the path on the view's pixels,
// the plot window repainting itself, and gradtable's PNG against the window.
#include "app/core/plot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "app/picture/plot_drawing.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/optimize.h"
#include "app/shell/plot_window.h"
#include "app/shell/search_run.h"
#include "platform/png_writer.h"
#include "support/cp866.h"
#include "support/lists.h"
#include "support/strutil.h"
#include "tests/windows/window_fixture.h"

namespace {

using wintest::At;
using wintest::kH;
using wintest::kW;
using wintest::Screen;

struct SearchSetup {
    const char* objective;
    std::array<Real, 4> start;
    Real eps, step;
    int16_t direction;
};

// Runs one search as gradtable does and returns its picture data.
TPlotData RunSearchFor(const SearchSetup& s, ScriptedDialogs& dialogs) {
    ListsInit();
    DialogSeamInit();
    ObjectiveInit();
    SearchInit();
    SearchRunInit();
    ReportInit();
    SetAppDialogs(&dialogs);
    dialogs.ChoiceFallback = 2;
    EXPECT_TRUE(ParseObjective(s.objective).Ok);
    Search().SearchState.XStart = s.start;
    Search().SearchState.Eps = s.eps;
    Search().SearchState.StartStep = s.step;
    Search().SearchState.Direction = s.direction;
    Search().SearchState.Step = s.step;
    Search().SearchState.X = s.start;
    const SearchOutcome outcome = RunSearch(TableLayout::TwoVars, OutputTarget::Nowhere);
    return PlotDataOfLastSearch(outcome);
}

const SearchSetup kCircles{"F=x1^2+x2^2", {1, 1, 1, 1}, 0.1, 0.1, -1};
const SearchSetup kDefault{"F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0.1, +1};
// A rejection in the second pass: two halvings, then the search goes on.
const SearchSetup kHalving{"F=-x1^2-x2^2", {1, 1, 1, 1}, 0.1, 1.1, +1};

// The numbers of a table row between its frame characters.
std::vector<Real> RowNumbers(const std::string& line) {
    std::vector<Real> out;
    std::string word;
    auto flush = [&] {
        int code = 0;
        if (!word.empty()) {
            const Real v = TextToReal(word, code);
            if (code == 0) out.push_back(v);
        }
        word.clear();
    };
    for (char c : line) {
        if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'E' || c == '+')
            word += c;
        else
            flush();
    }
    flush();
    return out;
}

// Table rows of the two-variable layout: lines that start with the frame and
// hold nine numbers.
std::vector<std::vector<Real>> TableRows() {
    std::vector<std::vector<Real>> rows;
    for (int32_t i = 4; i <= Report().ResultList->Count; ++i) {
        const std::vector<Real> n = RowNumbers(ListGetStr(Report().ResultList, i));
        if (n.size() == 9) rows.push_back(n);
    }
    return rows;
}

class PlotTest : public wintest::ScreenTest {
  protected:
    ScriptedDialogs dialogs;

    void TearDown() override {
        SetAppDialogs(nullptr);
        ScreenTest::TearDown();
    }

    // The picture drawn fresh on the hidden page at the screen rectangle r;
    // the visible page is left alone.
    static Screen FreshDraw(const TPlotData& d, const TPlotOptions& o, const ScreenRec& r) {
        graph::SetActivePage(1);
        GrSetView(0, 0, kW - 1, kH - 1, true);
        graph::ClearViewPort();
        GrSetView(r.x1, r.y1, r.x2, r.y2, true);
        DrawPlot(d, o, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
        Screen s = wintest::Snap();
        graph::SetActivePage(0);
        return s;
    }

    static std::string DiffIn(const Screen& want, const Screen& got, const ScreenRec& r) {
        Screen a(static_cast<size_t>(kW) * kH, 0), b = a;
        wintest::CopyRect(want, a, r);
        wintest::CopyRect(got, b, r);
        return wintest::Diff(a, b);
    }

    static ScreenRec Client(uint32_t window) { return WinFind(window)->Core.ClientView; }
};

TEST_F(PlotTest, LevelLinesOfASumOfSquaresAreCirclesInPixels) {
    const TPlotData d = RunSearchFor(kCircles, dialogs);
    const TPlotOptions o{PlotView::Map, DefaultPair(d)};
    GrSetView(0, 0, kW - 1, kH - 1, true);
    DrawPlot(d, o, kW, kH);
    const Screen s = wintest::Snap();
    const TPlotFrame f = MapFrame(d, o.Pair, kW, kH);
    ASSERT_TRUE(f.Valid);
    ASSERT_EQ(f.ScaleX, f.ScaleY) << "one scale on both axes";

    // F's range over the view gives the levels the picture used.
    Real high = 0;
    for (int y = f.Top; y <= f.Bottom; ++y)
        for (int x = f.Left; x <= f.Right; ++x)
            high = std::max(high, MapValue(d, o.Pair, f.X0 + (x - f.Left) / f.ScaleX,
                                           f.Y0 + (f.Bottom - y) / f.ScaleY));
    const std::vector<Real> levels = PlotLevels(0, high);
    ASSERT_GE(levels.size(), 4u);

    const Real cx = f.Left + (0 - f.X0) * f.ScaleX, cy = f.Bottom - (0 - f.Y0) * f.ScaleY;
    std::vector<int> perLevel(levels.size(), 0);
    int linePixels = 0;
    for (int y = f.Top; y <= f.Bottom; ++y)
        for (int x = f.Left; x <= f.Right; ++x) {
            if (At(s, x, y) != PlotLevelColour) continue;
            ++linePixels;
            const Real dist = std::hypot(x - cx, y - cy);
            std::size_t best = 0;
            for (std::size_t l = 1; l < levels.size(); ++l)
                if (std::fabs(dist - std::sqrt(levels[l]) * f.ScaleX) <
                    std::fabs(dist - std::sqrt(levels[best]) * f.ScaleX))
                    best = l;
            const Real radius = std::sqrt(levels[best]) * f.ScaleX;
            EXPECT_LE(std::fabs(dist - radius), 1.5)
                << "pixel (" << x << ", " << y << ") is " << dist << " from the centre, level "
                << levels[best] << " has radius " << radius;
            ++perLevel[best];
        }
    EXPECT_GT(linePixels, 500);
    // Every level whose circle crosses the view is drawn along a good length of it.
    for (std::size_t l = 0; l < levels.size(); ++l)
        if (std::sqrt(levels[l]) * f.ScaleX < (f.Right - cx)) {
            EXPECT_GT(perLevel[l], 50) << l;
        }
}

TEST_F(PlotTest, PathPointsAndMarkersLieWhereTheViewsMappingAndTheTableSayTheyDo) {
    for (const SearchSetup& setup : {kCircles, kDefault, kHalving}) {
        SCOPED_TRACE(setup.objective);
        const TPlotData d = RunSearchFor(setup, dialogs);
        ASSERT_GE(d.Rows.size(), 2u);
        const TPlotOptions o{PlotView::Map, DefaultPair(d)};
        GrSetView(0, 0, kW - 1, kH - 1, true);
        DrawPlot(d, o, kW, kH);
        const Screen s = wintest::Snap();
        const TPlotFrame f = MapFrame(d, o.Pair, kW, kH);
        const int lastX = PlotPixelX(f, d.Rows.back().X[0]);
        const int lastY = PlotPixelY(f, d.Rows.back().X[1]);
        for (const TPathRow& r : d.Rows) {
            const int x = PlotPixelX(f, r.X[0]), y = PlotPixelY(f, r.X[1]);
            // The last marker's face covers the passes that ended close to it.
            const bool underLast = std::abs(x - lastX) <= LastMarkerRadius &&
                                   std::abs(y - lastY) <= LastMarkerRadius &&
                                   (x != lastX || y != lastY);
            if (underLast) continue;
            ASSERT_TRUE(x >= f.Left && x <= f.Right && y >= f.Top && y <= f.Bottom);
            EXPECT_EQ(At(s, x, y), PlotInkColour) << "row at (" << x << ", " << y << ")\n"
                                                  << wintest::Dump(s, x - 5, y - 5, x + 5, y + 5);
        }
        // The start: a ring of radius 3 with the face inside; the last point a
        // bigger ring. Both where the first and last table rows put them.
        const std::vector<std::vector<Real>> rows = TableRows();
        ASSERT_EQ(rows.size(), d.Rows.size());
        const int sx = PlotPixelX(f, rows.front()[0]), sy = PlotPixelY(f, rows.front()[1]);
        const int lx = PlotPixelX(f, rows.back()[0]), ly = PlotPixelY(f, rows.back()[1]);
        EXPECT_NEAR(sx, PlotPixelX(f, d.Rows.front().X[0]), 1);
        EXPECT_NEAR(sy, PlotPixelY(f, d.Rows.front().X[1]), 1);
        EXPECT_NEAR(lx, PlotPixelX(f, d.Rows.back().X[0]), 1);
        EXPECT_NEAR(ly, PlotPixelY(f, d.Rows.back().X[1]), 1);
        const int x0 = PlotPixelX(f, d.Rows.front().X[0]), y0 = PlotPixelY(f, d.Rows.front().X[1]);
        const int x1 = PlotPixelX(f, d.Rows.back().X[0]), y1 = PlotPixelY(f, d.Rows.back().X[1]);
        EXPECT_EQ(At(s, x1 + LastMarkerRadius, y1), PlotInkColour);
        EXPECT_EQ(At(s, x1 + LastMarkerRadius - 1, y1 - LastMarkerRadius + 1), PlotMarkerFace);
        if (std::abs(x0 - x1) > 10 || std::abs(y0 - y1) > 10) {
            EXPECT_EQ(At(s, x0 + StartMarkerRadius, y0), PlotInkColour);
            EXPECT_EQ(At(s, x0 + StartMarkerRadius - 1, y0 - 1), PlotMarkerFace);
        }
    }
}

TEST_F(PlotTest, HalvingsAreRecordedAndMarkedInTheirColour) {
    const TPlotData d = RunSearchFor(kHalving, dialogs);
    ASSERT_EQ(d.Halvings.size(), 2u);
    EXPECT_EQ(d.Halvings[0].RowsBefore, 1);
    const TPlotOptions o{PlotView::Map, DefaultPair(d)};
    GrSetView(0, 0, kW - 1, kH - 1, true);
    DrawPlot(d, o, kW, kH);
    const Screen s = wintest::Snap();
    const TPlotFrame f = MapFrame(d, o.Pair, kW, kH);
    // The place where F got worse: x1 = x2 = 1 - 2*1.1*1 = -1.2.
    const int x = PlotPixelX(f, -1.2), y = PlotPixelY(f, -1.2);
    EXPECT_EQ(At(s, x, y), PlotHalvingColour);

    const TPlotOptions passes{PlotView::FByPass, o.Pair};
    DrawPlot(d, passes, kW, kH);
    const Screen p = wintest::Snap();
    const TPlotFrame pf = PassFrame(d, kW, kH);
    int marked = 0;
    const int hx = PlotPixelX(pf, 1.5);
    for (int yy = pf.Top; yy <= pf.Bottom; ++yy) marked += At(p, hx, yy) == PlotHalvingColour;
    EXPECT_GT(marked, (pf.Bottom - pf.Top) / 3) << "a dashed line between passes 1 and 2";
}

// Paths that left the range of the numbers, or never moved, or are a single
// pass: every picture is drawn inside its rectangle and nothing breaks.
TEST_F(PlotTest, PathsOutOfRangeOrStandingStillAreDrawnInsideThePicture) {
    const Real inf = std::numeric_limits<Real>::infinity();
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<TPathRow> rows;
    };
    const Case cases[] = {
        {"one pass", {{{1, 1, 1, 1}, 2}}},
        {"standing still", {{{1, 1, 1, 1}, 2}, {{1, 1, 1, 1}, 2}}},
        {"huge", {{{1, 1, 1, 1}, 2}, {{1e300, -1e300, 1, 1}, inf}}},
        {"not numbers", {{{1, 1, 1, 1}, 2}, {{inf, nan, 1, 1}, nan}}},
        {"tiny moves", {{{1, 1, 1, 1}, 2}, {{1 + 1e-15, 1, 1, 1}, 2}}},
    };
    ASSERT_TRUE(ParseObjective("F=x1^2+x2^2").Ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPlotData d;
        d.Coef = Objective().FuncCoef;
        d.Rows = c.rows;
        d.Outcome = SearchOutcome::OutOfRange;
        for (PlotView view : {PlotView::Map, PlotView::FByPass}) {
            const ScreenRec r{100, 50, 499, 299};
            GrSetView(0, 0, kW - 1, kH - 1, true);
            GrClearView();
            const Screen before = wintest::Snap();
            GrSetView(r.x1, r.y1, r.x2, r.y2, true);
            DrawPlot(d, {view, {0, 1}}, 400, 250);
            const Screen after = wintest::Snap();
            int outside = 0, ink = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    if (!wintest::Inside(r, x, y))
                        outside += At(after, x, y) != At(before, x, y);
                    else
                        ink += At(after, x, y) == PlotInkColour;
                }
            EXPECT_EQ(outside, 0);
            EXPECT_GT(ink, 100) << "axes and text";
        }
    }
}

// On a two-colour screen the bands stay in the background and only the level
// lines are drawn, in ink.
TEST(PlotTwoColours, TheMapIsLevelLinesInInkOnTheBackground) {
    ScriptedDialogs dialogs;
    const TPlotData d = RunSearchFor(kCircles, dialogs);
    SetAppDialogs(nullptr);
    graph::GraphUnitInit();
    int driver = graph::CGA, mode = graph::CGAHi;
    graph::InitGraph(driver, mode, "");
    ASSERT_EQ(graph::GetMaxColor(), 1);
    const TPlotOptions o{PlotView::Map, DefaultPair(d)};
    DrawPlot(d, o, 640, 200);
    const TPlotFrame f = MapFrame(d, o.Pair, 640, 200);
    ASSERT_TRUE(f.Valid);
    const graph::PageView v = graph::GetPageView(0);
    int ink = 0, back = 0;
    for (int y = f.Top; y <= f.Bottom; ++y)
        for (int x = f.Left; x <= f.Right; ++x)
            (v.pixels[y * v.width + x] == (PlotInkColour & 1) ? ink : back) += 1;
    EXPECT_GT(ink, 200) << "level lines";
    EXPECT_GT(back, 10 * ink) << "the bands are not filled";
    graph::CloseGraph();
}

TEST(PlotLevels, AboutTenRoundValuesStrictlyInsideTheRange) {
    struct Case {
        Real low, high;
        std::vector<Real> want;
    };
    const Case cases[] = {
        {0, 1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}},
        {13.99, 22, {14, 15, 16, 17, 18, 19, 20, 21}},
        {-5, 5, {-4, -3, -2, -1, 0, 1, 2, 3, 4}},
        {0, 3.4, {0.5, 1, 1.5, 2, 2.5, 3}},
        {5, 5, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Real> got = PlotLevels(c.low, c.high);
        ASSERT_EQ(got.size(), c.want.size()) << c.low << " .. " << c.high;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-12);
    }
}

// Levels that the table's numbers show well keep those texts; others get the
// fewest significant digits that tell neighbours apart, in the shorter form.
TEST(LegendTexts, EnoughDigitsToTellNeighboursApartAndNoMore) {
    struct Case {
        std::vector<Real> levels;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {{0.5, 1, 1.5, 2}, {"0.5", "1", "1.5", "2"}},
        {{-0.2, 0, 0.2}, {"-0.2", "0", "0.2"}},
        {{12345.5, 12346, 12346.5}, {"12345.5", "12346", "12346.5"}},
        // Too long for the table's seven characters: the exponent form, whole.
        {{-1e36, -5e35}, {"-1.0E+36", "-5.0E+35"}},
        // Five characters of the table's form would give 0.00099 to all of them.
        {{0.00099, 0.000992, 0.000994, 0.000996, 0.000998},
         {"9.9E-4", "9.92E-4", "9.94E-4", "9.96E-4", "9.98E-4"}},
        {{0.0009985, 0.000999, 0.0009995}, {"9.985E-4", "9.99E-4", "9.995E-4"}},
        {{999.9995, 1000, 1000.0005}, {"999.9995", "1000", "1000.0005"}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LegendTexts(c.levels), c.want) << c.want.size();
}

// The QA's searches: F of about 1e36, and F that moves in its fourth digit. Each
// label of the legend stands whole inside the picture, as its text says, and
// reads as its own level rather than a neighbour's.
TEST_F(PlotTest, LegendLabelsStandWholeInThePictureAndTellTheLevelsApart) {
    const SearchSetup huge{"F=-x1^2-x2^2", {1e18, 1e18, 1, 1}, 0.1, 0.1, +1};
    const SearchSetup close{"F=-x1^2-x2^2+0.001", {0.001, 0.002, 1, 1}, 0.00001, 0.3, +1};
    constexpr int w = 560, h = 300;
    for (const SearchSetup& setup : {huge, close, kDefault}) {
        SCOPED_TRACE(setup.objective);
        const TPlotData d = RunSearchFor(setup, dialogs);
        const TPlotOptions o{PlotView::Map, DefaultPair(d)};
        GrSetView(0, 0, kW - 1, kH - 1, true);
        GrClearView();
        const Screen before = wintest::Snap();
        DrawPlot(d, o, w, h);
        const Screen s = wintest::Snap();
        int outside = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                outside += (x >= w || y >= h) && At(s, x, y) != At(before, x, y);
        EXPECT_EQ(outside, 0) << "drawn outside the picture";

        const std::vector<TLegendLabel> labels = MapLegend(d, o.Pair, w, h);
        ASSERT_GE(labels.size(), 4u);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const TLegendLabel& l = labels[i];
            int code = 0;
            const Real read = TextToReal(l.Text, code);
            EXPECT_EQ(code, 0) << l.Text;
            for (std::size_t j = 0; j < labels.size(); ++j) {
                if (j == i) continue;
                EXPECT_LT(std::fabs(read - l.Level), std::fabs(read - labels[j].Level))
                    << l.Text << " reads as the level " << labels[j].Level;
            }
            // The text drawn alone on the background gives the same pixels.
            const int right = l.X + 8 * static_cast<int>(l.Text.size()) - 1;
            if (right >= w) {
                ADD_FAILURE() << l.Text << " is cut at the picture's right edge";
                continue;
            }
            graph::SetActivePage(1);
            GrSetView(0, 0, kW - 1, kH - 1, true);
            graph::SetFillStyle(graph::SolidFill, PlotBackColour);
            graph::Bar(0, 0, kW - 1, kH - 1);
            graph::SetColor(PlotInkColour);
            graph::OutTextXY(l.X, l.Y, l.Text);
            const Screen alone = wintest::Snap();
            graph::SetActivePage(0);
            const ScreenRec cells{static_cast<int16_t>(l.X), static_cast<int16_t>(l.Y),
                                  static_cast<int16_t>(right), static_cast<int16_t>(l.Y + 7)};
            EXPECT_EQ(DiffIn(alone, s, cells), "") << l.Text;
        }
    }
}

TEST(PlotPairs, TheMapShowsTheVariablesThatMovedAndTheKeysReplaceTheEarlierOne) {
    TPlotData two;
    ASSERT_TRUE(ParseObjective("F=x1^2+x2^2").Ok);
    two.Coef = Objective().FuncCoef;
    two.Rows = {{{1, 1, 5, 5}, 2}, {{1, 0.5, 9, 0}, 1}};
    EXPECT_EQ(DefaultPair(two).H(), 0);
    EXPECT_EQ(DefaultPair(two).V(), 1);

    TPlotData four = two;
    ASSERT_TRUE(ParseObjective("F=x1^2+x2^2+x3^2+x4^2").Ok);
    four.Coef = Objective().FuncCoef;
    EXPECT_EQ(DefaultPair(four).H(), 2);
    EXPECT_EQ(DefaultPair(four).V(), 3);

    struct Case {
        TPlotPair pair;
        int variable;
        int h, v;
    };
    const Case keys[] = {
        {{0, 1}, 2, 1, 2},  // x3 replaces x1, chosen before x2
        {{1, 2}, 0, 0, 2},  // x1 replaces x2
        {{0, 1}, 1, 0, 1},  // already shown
        {{2, 3}, 4, 2, 3},  // no such variable
    };
    for (const Case& k : keys) {
        const TPlotPair p = ChoosePairVariable(k.pair, k.variable);
        EXPECT_EQ(p.H(), k.h) << k.variable;
        EXPECT_EQ(p.V(), k.v) << k.variable;
    }
}

TEST_F(PlotTest, TheWindowRepaintsAfterCoverMoveMaximiseAndRestoreAsAFreshDraw) {
    TPlotWindowState state;
    state.Data = RunSearchFor(kDefault, dialogs);
    state.Options.Pair = DefaultPair(state.Data);
    const uint32_t window = OpenPlotWindow(state, {8, 35, 608, 315});
    auto check = [&](const char* what) {
        const ScreenRec c = Client(window);
        EXPECT_EQ(DiffIn(FreshDraw(state.Data, state.Options, c), wintest::Snap(), c), "") << what;
    };
    check("opened");

    // A box over it that keeps the screen under it, as the message boxes do.
    const uint32_t box = WinCreate(200, 100, 420, 220, "Box", "", wsFull);
    WinOpen(box);
    wintest::PaintWindow(box, 5);
    WinClose(box);
    WinSelect(window);
    check("box closed");
    // A box left open while the plot is brought forward over it again, then
    // closed from below the plot.
    const uint32_t below = WinCreate(300, 150, 630, 340, "Box", "", wsFull);
    WinOpen(below);
    wintest::PaintWindow(below, 9);
    WinSelect(window);
    check("brought forward");
    WinClose(below);
    WinSelect(window);
    check("box below closed");
    // With full redraw on, the windows below a closed box paint themselves.
    WinsMan().ReDrawAll = true;
    const uint32_t bare = WinCreateEx(150, 80, 400, 200, "Box", "", false, false, wsFull);
    WinOpen(bare);
    wintest::PaintWindow(bare, 3);
    WinClose(bare);
    WinsMan().ReDrawAll = false;
    WinSelect(window);
    check("repainted after a box that saved nothing");

    WindowRec* w = WinFind(window);
    WinMove(*w, 20, 50);
    check("moved");
    WinSelect(window);
    WinMaximize(window);
    EXPECT_GT(Client(window).x2 - Client(window).x1, 600);
    check("maximised");
    WinRestore(*WinFind(window));
    WinSelect(window);
    check("restored");

    EXPECT_FALSE(PlotWindowKey(window, state, kc::Tab));
    EXPECT_EQ(state.Options.View, PlotView::FByPass);
    check("F by pass");
    EXPECT_FALSE(PlotWindowKey(window, state, '3'));  // no pair on this view
    EXPECT_EQ(state.Options.Pair.V(), 1);
    EXPECT_FALSE(PlotWindowKey(window, state, kc::ShiftTab));
    EXPECT_FALSE(PlotWindowKey(window, state, '3'));
    EXPECT_EQ(state.Options.Pair.H(), 1);
    EXPECT_EQ(state.Options.Pair.V(), 2);
    check("the map of x2 and x3");
    EXPECT_TRUE(PlotWindowKey(window, state, kc::Esc));
    WinClose(window);
}

// gradtable --plot at the window's client size writes the window's picture.
TEST_F(PlotTest, GradtablePictureEqualsTheWindowsClientArea) {
    for (const char* view : {"map", "f"}) {
        SCOPED_TRACE(view);
        TPlotWindowState state;
        state.Data = RunSearchFor(kDefault, dialogs);
        state.Options.Pair = DefaultPair(state.Data);
        state.Options.View = std::string(view) == "map" ? PlotView::Map : PlotView::FByPass;
        const uint32_t window = OpenPlotWindow(state, {8, 35, 608, 315});
        const ScreenRec c = Client(window);
        const int w = c.x2 - c.x1 + 1, h = c.y2 - c.y1 + 1;
        const Screen s = wintest::Snap();
        WinClose(window);

        // The process's own name: test runs of other build trees may run at once.
        const std::string png =
            StrCat(::testing::TempDir(), "plot_", view, "_", std::to_string(::getpid()), ".png");
        const std::string command = std::string(GRADTABLE_PATH) + " --plot " + png +
                                    " --plot-view " + view + " --plot-size " + std::to_string(w) +
                                    "x" + std::to_string(h) + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        int pw = 0, ph = 0;
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(host::ReadPng(png, pw, ph, pixels));
        ASSERT_EQ(pw, w);
        ASSERT_EQ(ph, h);
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const graph::RGB rgb = graph::PixelRGB(At(s, c.x1 + x, c.y1 + y));
                const uint32_t want = (uint32_t{rgb.r} << 16) | (uint32_t{rgb.g} << 8) | rgb.b;
                differ += pixels[static_cast<size_t>(y * w + x)] != want;
            }
        EXPECT_EQ(differ, 0);
        std::remove(png.c_str());
    }
}

TEST(GradtablePlot, ThePictureIs640x350UnlessASizeIsAsked) {
    const std::string png =
        StrCat(::testing::TempDir(), "plot_default_", std::to_string(::getpid()), ".png");
    for (const char* size : {"", "1024x768", "200x120"}) {
        const std::string command = std::string(GRADTABLE_PATH) + " --plot " + png +
                                    (*size ? std::string(" --plot-size ") + size : "") +
                                    " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        int w = 0, h = 0;
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(host::ReadPng(png, w, h, pixels));
        EXPECT_EQ(std::to_string(w) + "x" + std::to_string(h), *size ? size : "640x350");
    }
    std::remove(png.c_str());
}

class PlotWindowDeathTest : public PlotTest {};

// The picture's draw procedure asked to paint a window it was never registered on:
// a debug build stops there; a release build paints the decoration and no picture.
TEST_F(PlotWindowDeathTest, RedrawOnAWindowWithoutThePictureIsAContractBreak) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const uint32_t window = WinCreate(100, 100, 300, 200, "", "", wsFull);
    WinOpen(window);
    WindowRec* w = WinFind(window);
    ASSERT_NE(w, nullptr);
    EXPECT_DEBUG_DEATH(
        RedrawPlot(w->Core, 0, 0, 0, 0),
        "contract broken: WinDrawData: the draw procedure is not one of the window's");
    WinClose(window);
}

// ---- The analysis on the map --------------------------------------------------

TEST(PlotTheory, MarksTheOptimumOrTheSaddleAndSaysWhyThereIsNone) {
    struct Case {
        SearchSetup setup;
        TMapTheory::Mark mark;
        Real h, v;  // the marked point
        bool axes;
        const char* why;
    };
    const Case cases[] = {
        {kDefault, TMapTheory::Mark::Optimum, 1, 3, true, ""},
        {kCircles, TMapTheory::Mark::Optimum, 0, 0, true, ""},
        {{"F=x1^2-x2^2", {1, 0, 1, 1}, 0.1, 0.1, -1},
         TMapTheory::Mark::Saddle,
         0,
         0,
         true,
         "седло, экстремума нет"},
        // No maximum; the level lines still have their axes (x1 = 0 and the x2 line).
        {{"F=x1^2", {1, 1, 1, 1}, 0.1, 0.1, +1},
         TMapTheory::Mark::None,
         0,
         0,
         true,
         "нет максимума: F не ограничена сверху"},
        // Parallel level lines: no centre, no axes.
        {{"F=x1+x2", {1, 1, 1, 1}, 0.1, 0.1, -1},
         TMapTheory::Mark::None,
         0,
         0,
         false,
         "нет минимума: F не ограничена снизу"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup.objective);
        ScriptedDialogs dialogs;
        const TPlotData d = RunSearchFor(c.setup, dialogs);
        const TMapTheory t = MapTheory(d, DefaultPair(d));
        EXPECT_EQ(static_cast<int>(t.PointMark), static_cast<int>(c.mark));
        if (c.mark != TMapTheory::Mark::None) {
            EXPECT_NEAR(t.H, c.h, 1e-12);
            EXPECT_NEAR(t.V, c.v, 1e-12);
        }
        EXPECT_EQ(t.HasAxes, c.axes);
        EXPECT_EQ(cp866::ToUtf8(t.Why), c.why);
        SetAppDialogs(nullptr);
    }
}

// With more variables the axes are those of the level lines drawn: the
// eigenvectors of H over the pair, through the centre of the plane's function.
TEST(PlotTheory, TheAxesOfAPlaneOfFourVariablesAreThoseOfItsLevelLines) {
    ScriptedDialogs dialogs;
    const TPlotData d = RunSearchFor(
        {"F=2*x1^2+3*x2^2+x3^2+x4^2+x1*x2+x1*x3-x2*x4+x3*x4-x1", {1, 2, 3, 4}, 0.01, 0.1, -1},
        dialogs);
    const TPlotPair pair{0, 2};  // x1, x3
    const TMapTheory t = MapTheory(d, pair);
    ASSERT_TRUE(t.HasAxes);
    // H over (x1, x3): [[4, 1], [1, 2]].
    const Real h[2][2] = {{4, 1}, {1, 2}};
    for (const auto& a : t.Axes) {
        const Real hv0 = h[0][0] * a[0] + h[0][1] * a[1], hv1 = h[1][0] * a[0] + h[1][1] * a[1];
        EXPECT_NEAR(hv0 * a[1] - hv1 * a[0], 0, 1e-12) << "not an eigenvector";
        EXPECT_NEAR(std::hypot(a[0], a[1]), 1, 1e-12);
    }
    // The centre: the plane's gradient vanishes there, x2 and x4 as in the last row.
    const std::array<Real, 4> last = d.Rows.back().X;
    const Real g1 = 4 * t.CentreH + last[1] + t.CentreV - 1;
    const Real g3 = 2 * t.CentreV + t.CentreH + last[3];
    EXPECT_NEAR(g1, 0, 1e-12);
    EXPECT_NEAR(g3, 0, 1e-12);
    SetAppDialogs(nullptr);
}

TEST_F(PlotTest, TheMapDrawsTheOptimumsCrossAndDashedAxesThroughIt) {
    const TPlotData d = RunSearchFor(kDefault, dialogs);
    const TPlotOptions o{PlotView::Map, DefaultPair(d)};
    GrSetView(0, 0, kW - 1, kH - 1, true);
    DrawPlot(d, o, kW, kH);
    const Screen s = wintest::Snap();
    const TPlotFrame f = MapFrame(d, o.Pair, kW, kH);
    ASSERT_TRUE(f.Valid);
    const int cx = PlotPixelX(f, 1), cy = PlotPixelY(f, 3);
    // The cross's arms reach past the last point's square.
    const int r = OptimumMarkerRadius;
    for (const auto& [dx, dy] : {std::pair{r, r}, {-r, -r}, {r, -r}, {-r, r}})
        EXPECT_EQ(At(s, cx + dx, cy + dy), PlotInkColour) << dx << ", " << dy;
    // H is diagonal: the axes are the column and the row through the optimum,
    // dashed in ink over the bands.
    int column = 0, row = 0;
    for (int y = f.Top; y <= f.Bottom; ++y) column += At(s, cx, y) == PlotAxisColour;
    for (int x = f.Left; x <= f.Right; ++x) row += At(s, x, cy) == PlotAxisColour;
    EXPECT_GT(column, (f.Bottom - f.Top) / 3);
    EXPECT_GT(row, (f.Right - f.Left) / 3);
    int beside = 0;
    for (int y = f.Top; y <= f.Bottom; ++y) beside += At(s, cx + 20, y) == PlotAxisColour;
    EXPECT_LT(beside, column / 4) << "not a line of its own";
}

// ---- The search replayed -------------------------------------------------------

// After N presses of → the window shows the first N rows with the N-th marked as
// the current point, on the whole search's frame, pixel for pixel where the whole
// path has that row's dot; End, or → at the last row, shows the whole search.
TEST_F(PlotTest, ArrowsReplayTheSearchRowByRowWhereThePathDrewIt) {
    TPlotWindowState state;
    state.Data = RunSearchFor(kHalving, dialogs);
    state.Options.Pair = DefaultPair(state.Data);
    const int rows = static_cast<int>(state.Data.Rows.size());
    ASSERT_GE(rows, 4);
    ASSERT_FALSE(state.Data.Halvings.empty());
    const uint32_t window = OpenPlotWindow(state, {8, 35, 608, 315});
    const ScreenRec c = Client(window);
    const TPlotOptions whole = state.Options;
    const Screen full = FreshDraw(state.Data, whole, c);
    const TPlotFrame f = MapFrame(state.Data, whole.Pair, c.x2 - c.x1 + 1, c.y2 - c.y1 + 1);
    ASSERT_TRUE(f.Valid);
    int dotsSeen = 0;
    for (int n = 1; n < rows; ++n) {
        SCOPED_TRACE("row " + std::to_string(n));
        EXPECT_FALSE(PlotWindowKey(window, state, kc::Right));
        ASSERT_EQ(state.Options.ReplayRows, n);
        const Screen shown = wintest::Snap();
        EXPECT_EQ(DiffIn(FreshDraw(state.Data, state.Options, c), shown, c), "");
        const TPathRow& r = state.Data.Rows[static_cast<std::size_t>(n - 1)];
        if (n == 2) {
            // The first row after the halvings: the move that made F worse and the
            // jump back to the start point, dashed in the halving colour.
            const THalving& h = state.Data.Halvings.front();
            int dashed = 0;
            for (int k = 1; k < 20; ++k) {
                const Real t = k / 20.0;
                const int px = c.x1 + PlotPixelX(f, h.X[0] + t * (r.X[0] - h.X[0]));
                const int py = c.y1 + PlotPixelY(f, h.X[1] + t * (r.X[1] - h.X[1]));
                bool hit = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        hit = hit || At(shown, px + dx, py + dy) == PlotHalvingColour;
                dashed += hit;
            }
            EXPECT_GE(dashed, 8) << "no jump back to the start point";
        }
        const int x = c.x1 + PlotPixelX(f, r.X[0]), y = c.y1 + PlotPixelY(f, r.X[1]);
        // The current point: the last point's square around the row's dot …
        EXPECT_EQ(At(shown, x, y), PlotInkColour);
        EXPECT_EQ(At(shown, x + LastMarkerRadius, y), PlotInkColour);
        EXPECT_EQ(At(shown, x + LastMarkerRadius - 2, y), PlotMarkerFace);
        // … where the whole path has the same row's dot (unless the whole
        // picture's start or last marker lies over it).
        const auto near = [&](const TPathRow& o, int radius) {
            return std::abs(c.x1 + PlotPixelX(f, o.X[0]) - x) <= radius &&
                   std::abs(c.y1 + PlotPixelY(f, o.X[1]) - y) <= radius;
        };
        if (!near(state.Data.Rows.front(), StartMarkerRadius) &&
            !near(state.Data.Rows.back(), LastMarkerRadius)) {
            EXPECT_EQ(At(full, x, y), PlotInkColour);
            ++dotsSeen;
        }
    }
    EXPECT_GT(dotsSeen, 0);
    EXPECT_FALSE(PlotWindowKey(window, state, kc::Right));
    EXPECT_EQ(state.Options.ReplayRows, 0);
    EXPECT_EQ(DiffIn(full, wintest::Snap(), c), "") << "the last row is the whole search";
    EXPECT_FALSE(PlotWindowKey(window, state, kc::Left));
    EXPECT_EQ(state.Options.ReplayRows, rows - 1);
    EXPECT_FALSE(PlotWindowKey(window, state, kc::Home));
    EXPECT_EQ(state.Options.ReplayRows, 1);
    EXPECT_FALSE(PlotWindowKey(window, state, kc::Left));
    EXPECT_EQ(state.Options.ReplayRows, 1);
    EXPECT_FALSE(PlotWindowKey(window, state, kc::End));
    EXPECT_EQ(state.Options.ReplayRows, 0);
    EXPECT_TRUE(PlotWindowKey(window, state, kc::Esc));
    WinClose(window);
}

TEST(PlotReplay, TheCaptionIsThePassRow) {
    ScriptedDialogs dialogs;
    const TPlotData d = RunSearchFor(kDefault, dialogs);
    // The second row of the default table: x2 1.8, F 19.12, |grad F| 4.8.
    EXPECT_EQ(cp866::ToUtf8(ReplayCaption(d, 2)),
              "Проход 2/10: x1=1 x2=1.8 F=19.12 h=0.1 |gr f|=4.8");
    EXPECT_EQ(ReplayCaption(d, 0), "");
    EXPECT_EQ(ReplayCaption(d, 11), "");
    // After a double halving the row's move was made with the earlier step: the
    // table says «Новый шаг = 0.275», the row moves by 0.55·g.
    const TPlotData halved = RunSearchFor(kHalving, dialogs);
    ASSERT_EQ(halved.Halvings.size(), 2u);
    EXPECT_DOUBLE_EQ(halved.Rows[1].Step, 0.55);
    EXPECT_EQ(halved.Rows[1].Iteration, 1);
    SetAppDialogs(nullptr);
}

// A caption that does not fit is shortened: the function first, then whole words;
// the count of iterations and every number stay whole.
TEST(PlotCaption, ALineThatDoesNotFitKeepsItsNumbersWhole) {
    const std::string text = "F=1+2*x1+3*x2: максимум 22.000 в (1; 3), итераций 28";
    struct Case {
        std::size_t fits;
        const char* expected;  // UTF-8
    } cases[] = {
        {60, "F=1+2*x1+3*x2: максимум 22.000 в (1; 3), итераций 28"},
        {49, "F=1+2*x...: максимум 22.000 в (1; 3), итераций 28"},
        {44, "F=1+...: максимум 22.000 в..., итераций 28"},
        {36, "F=1+...: максимум..., итераций 28"},
        {26, "F=1+......, итераций 28"},
        {12, "итераций 28"},
        {9, "итераций"},
    };
    for (const Case& c : cases) {
        const std::string got = FitCaption(cp866::FromUtf8(text), 13, c.fits);
        EXPECT_LE(got.size(), c.fits) << c.fits;
        EXPECT_EQ(cp866::ToUtf8(got), c.expected) << c.fits;
    }
}

// The longest function of four variables with the widest numbers, on the screens of
// every size: the whole caption or one shortened, the count whole; the vertical
// axis's labels of seven characters stand whole inside the picture.
TEST_F(PlotTest, CaptionsAndAxisLabelsFitEveryScreen) {
    const std::string longest =
        "F=-1.5*x1^2-2.5*x2^2-3.5*x3^2-4.5*x4^2+1.25*x1*x2+2.75*x3*x4+12*x1+34*x2-5*x4+7";
    ASSERT_EQ(longest.size(), 79u);
    const SearchSetup four{longest.c_str(), {-1000, -1000, -1000, -1000}, 0.001, 0.01, +1};
    const TPlotData d = RunSearchFor(four, dialogs);
    ASSERT_GE(d.IterCount, 10);
    const std::string count = std::to_string(d.IterCount);
    for (int width : {640, 560, 400, 320}) {
        SCOPED_TRACE(width);
        const std::string caption = PlotCaption(d, width);
        EXPECT_LE(8 * static_cast<int>(caption.size()), width - 2) << cp866::ToUtf8(caption);
        EXPECT_EQ(caption.substr(caption.size() - count.size() - 1), " " + count)
            << cp866::ToUtf8(caption);

        for (PlotView view : {PlotView::Map, PlotView::FByPass}) {
            const TPlotOptions o{view, DefaultPair(d)};
            GrSetView(0, 0, kW - 1, kH - 1, true);
            GrClearView();
            DrawPlot(d, o, width, 300);
            const Screen s = wintest::Snap();
            int column0 = 0;
            for (int y = 0; y < 300 - 12; ++y) column0 += At(s, 0, y) != PlotBackColour;
            EXPECT_EQ(column0, 0) << "a label runs off the picture's left edge";
        }
    }
    SetAppDialogs(nullptr);
}

}  // namespace
