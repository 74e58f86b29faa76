/*
 * Draws one picture of a search through the graph unit: either level bands over two chosen
 * variables with the path on top, or F against the pass number. DrawPlot resets the drawing state,
 * paints the background and caption, obtains a frame and hands it to DrawMap or DrawPasses. Both
 * turn frame values into pixels with PlotPixelX and PlotPixelY and share DrawAxes, DrawMarkerKey
 * and DrawPath, the last being given small functors that map a row or a halving to a pixel. Line
 * style, colour and viewport are global to the graph unit, so a helper that changes the line style
 * or viewport puts it back.
 */
#include "app/picture/plot_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gdi/graph.h"
#include "support/cp866.h"
#include "support/strutil.h"

namespace {

// ---- Drawing helpers (viewport-relative pixels) ------------------------------

void Fill(int x1, int y1, int x2, int y2, int colour) {
    // Bar paints with the current fill style, so it is set at every call. Both corners are
    // inclusive: x1 equal to x2 still paints one column.
    graph::SetFillStyle(graph::SolidFill, colour);
    graph::Bar(x1, y1, x2, y2);
}

void Text(int x, int y, const std::string& text, int colour = PlotInkColour) {
    graph::SetColor(colour);
    graph::OutTextXY(x, y, text);
}

void Frame(int x1, int y1, int x2, int y2, int colour) {
    graph::SetColor(colour);
    graph::Rectangle(x1, y1, x2, y2);
}

// Three by three pixels centred on the point.
void PassDot(int x, int y) {
    Fill(x - 1, y - 1, x + 1, y + 1, PlotInkColour);
}

// The face is filled before the frame because both cover the same rectangle; the other order would
// paint the outline away. A single centre pixel tells it from the last point's marker, which holds
// a full pass dot.
void StartMarker(int x, int y) {
    const int r = StartMarkerRadius;
    Fill(x - r, y - r, x + r, y + r, PlotMarkerFace);
    Frame(x - r, y - r, x + r, y + r, PlotInkColour);
    graph::PutPixel(x, y, PlotInkColour);
}

void LastMarker(int x, int y) {
    const int r = LastMarkerRadius;
    Fill(x - r, y - r, x + r, y + r, PlotMarkerFace);
    Frame(x - r, y - r, x + r, y + r, PlotInkColour);
    PassDot(x, y);
}

// A cross: ink on a white halo, so that it shows on every band and under the
// last point's square.
void OptimumMarker(int x, int y, int r = OptimumMarkerRadius) {
    // The thick pass in the face colour must come first, so that the thin ink strokes leave a rim
    // of it on both sides.
    graph::SetLineStyle(graph::SolidLn, 0, graph::ThickWidth);
    graph::SetColor(PlotMarkerFace);
    graph::Line(x - r, y - r, x + r, y + r);
    graph::Line(x - r, y + r, x + r, y - r);
    // Besides thinning the ink strokes, this leaves the solid normal line that later drawing, such
    // as the path's first lines, takes for granted.
    graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
    graph::SetColor(PlotInkColour);
    graph::Line(x - r, y - r, x + r, y + r);
    graph::Line(x - r, y + r, x + r, y - r);
}

// A square of five by five pixels whose outer ring becomes the ink outline, leaving three by three
// in the halving colour.
void HalvingMarker(int x, int y) {
    Fill(x - 2, y - 2, x + 2, y + 2, PlotHalvingColour);
    Frame(x - 2, y - 2, x + 2, y + 2, PlotInkColour);
}

// Drawing clipped to the plot area: the viewport narrowed to it while alive,
// coordinates still relative to the picture.
class PlotClip {
  public:
    // SetViewPort takes absolute device coordinates, hence the saved origin is added; the right
    // and bottom edges never pass those of the viewport found. Two clips must not be alive at
    // once: the second would add the frame's offset to a viewport already moved by it.
    explicit PlotClip(const TPlotFrame& f) {
        graph::GetViewSettings(saved_);
        dx_ = f.Left;
        dy_ = f.Top;
        graph::SetViewPort(saved_.x1 + f.Left, saved_.y1 + f.Top,
                           std::min(saved_.x2, saved_.x1 + f.Right),
                           std::min(saved_.y2, saved_.y1 + f.Bottom), true);
    }
    // Puts the whole former viewport back, its clip flag included, so code after the scope can
    // again use coordinates relative to the picture.
    ~PlotClip() { graph::SetViewPort(saved_.x1, saved_.y1, saved_.x2, saved_.y2, saved_.clip); }
    PlotClip(const PlotClip&) = delete;
    PlotClip& operator=(const PlotClip&) = delete;
    // Frame pixels count from the picture's corner, the narrowed viewport from the plot area's.
    // With f.Left = 50, picture column 60 becomes 10; a coordinate passed without this shift would
    // land too far right.
    int X(int x) const { return x - dx_; }
    int Y(int y) const { return y - dy_; }

  private:
    graph::ViewPortType saved_{};
    int dx_ = 0, dy_ = 0;
};

// The room is counted in whole characters. A negative width is raised to zero first, since the
// cast to size_t would turn it into a huge count.
void DrawTextLine(int x, int y, int width, const std::string& text) {
    Text(x, y, FitCaption(text, 0, static_cast<std::size_t>(std::max(0, width / PlotCharWidth))));
}

// Axes: the plot area's outline, ticks outside it with their values, the names.
void DrawAxes(const TPlotFrame& f, Real xLow, Real xHigh, Real yLow, Real yHigh, Real xMinStep,
              const std::string& xName, const std::string& yName) {
    // The outline lies one pixel outside the area, so it covers no band or path pixel at the edge.
    Frame(f.Left - 1, f.Top - 1, f.Right + 1, f.Bottom + 1, PlotInkColour);
    graph::SetColor(PlotInkColour);
    const int w = f.Right - f.Left, h = f.Bottom - f.Top;
    // The tick count asked for follows the size, one per 72 pixels across but at least two: a
    // width of 360 asks for 5. The vertical axis below uses 28 pixels, as its labels stack by
    // height.
    for (Real v : PlotTicks(xLow, xHigh, std::max(2, w / 72), xMinStep)) {
        const int x = PlotPixelX(f, v);
        if (x < f.Left || x > f.Right) continue;
        graph::SetColor(PlotInkColour);
        // Starts at Bottom + 2 because Bottom + 1 already belongs to the outline.
        graph::Line(x, f.Bottom + 2, x, f.Bottom + 1 + PlotTickLength);
        const std::string label = PlotNumber(v);
        Text(x - PlotTextWidth(label) / 2, f.Bottom + 5, label);
    }
    for (Real v : PlotTicks(yLow, yHigh, std::max(2, h / 28))) {
        const int y = PlotPixelY(f, v);
        if (y < f.Top || y > f.Bottom) continue;
        graph::SetColor(PlotInkColour);
        graph::Line(f.Left - 2 - PlotTickLength, y, f.Left - 2, y);
        const std::string label = PlotNumber(v);
        Text(f.Left - 4 - PlotTickLength - PlotTextWidth(label), y - 4, label);
    }
    Text(f.Left + (w - PlotTextWidth(xName)) / 2, f.Bottom + 15, xName);
    // A long name would begin left of the picture, so it is held at column zero.
    Text(std::max(0, f.Left - 4 - PlotTextWidth(yName)), f.Top - 11, yName);
}

// The key to the markers, right-aligned in the header when it fits; `point`
// names the analysis's marked point when there is one. Without room for it, the
// key goes without the point's entry.
void DrawMarkerKey(int width, int titleEnd, bool withEnds, const std::string& point = {}) {
    // Each entry takes 12 pixels for its marker and the gap to the text, and 10 more after the
    // text when another entry follows. The halving entry comes last and so has no trailing 10.
    const std::string start = "начало"_cp, last = "конец"_cp, halving = "деление шага"_cp;
    int need = PlotTextWidth(halving) + 12;
    if (withEnds) need += PlotTextWidth(start) + PlotTextWidth(last) + 2 * (12 + 10);
    const int pointNeed = point.empty() ? 0 : 14 + PlotTextWidth(point) + 10;
    int x = width - 4 - need - pointNeed;
    // The whole key must start at least 16 pixels after the title. If it does not, x still moves
    // on by pointNeed, which keeps the remaining entries right-aligned, and the test is made again
    // for them alone.
    if (!point.empty() && x >= titleEnd + 16) {
        OptimumMarker(x + 6, 6, 3);  // clear of the picture's top row
        Text(x + 14, 2, point);
        x += pointNeed;
    } else {
        x += pointNeed;
    }
    if (x < titleEnd + 16) return;
    if (withEnds) {
        StartMarker(x + 4, 6);
        Text(x + 12, 2, start);
        x += 12 + PlotTextWidth(start) + 10;
        LastMarker(x + 4, 6);
        Text(x + 12, 2, last);
        x += 12 + PlotTextWidth(last) + 10;
    }
    HalvingMarker(x + 4, 6);
    Text(x + 12, 2, halving);
}

// ---- The map -------------------------------------------------------------------

// A device of two or four colours has no ramp: the bands stay in the
// background and the level lines are drawn in ink.
bool HasRamp() {
    // GetMaxColor gives the highest colour number, so 15 means at least sixteen colours.
    return graph::GetMaxColor() >= 15;
}

int LevelColour() {
    return HasRamp() ? PlotLevelColour : PlotInkColour;
}

int RampColour(std::size_t band, std::size_t levels) {
    if (!HasRamp()) return PlotBackColour;
    constexpr std::size_t rampSize = std::size(PlotRamp);
    // With no levels there is a single band; it takes the middle of the ramp, and the division
    // below by zero is avoided.
    if (levels == 0) return PlotRamp[rampSize / 2];
    // Spreads levels + 1 bands over the ramp, rounding to the nearest entry, so the first band
    // gets the first colour and the last band the last. With 9 colours and 4 levels, band 1 gives
    // (1 * 8 + 2) / 4 = 2 and band 4 gives 34 / 4 = 8.
    return PlotRamp[(band * (rampSize - 1) + levels / 2) / levels];
}

void DrawBands(const TPlotFrame& f, const TMapBands& m) {
    for (int py = 0; py < m.Height; ++py) {
        const std::uint8_t* row = &m.Band[static_cast<std::size_t>(py * m.Width)];
        int runStart = 0;
        for (int px = 1; px <= m.Width; ++px) {
            // Equal neighbours are gathered into one Bar. The loop runs to px == Width so that the
            // last run is closed too, and the bound is tested first so that row[Width] is not
            // read. Bands 2 2 3 give the runs 0..1 and 2..2.
            if (px < m.Width && row[px] == row[runStart]) continue;
            Fill(f.Left + runStart, f.Top + py, f.Left + px - 1, f.Top + py,
                 RampColour(row[runStart], m.Levels.size()));
            runStart = px;
        }
    }
    // A level line runs where a pixel's band differs from its right or lower neighbour.
    const int level = LevelColour();
    for (int py = 0; py < m.Height; ++py) {
        const std::uint8_t* row = &m.Band[static_cast<std::size_t>(py * m.Width)];
        const std::uint8_t* below = py + 1 < m.Height ? row + m.Width : nullptr;
        for (int px = 0; px < m.Width; ++px) {
            const bool edge =
                (px + 1 < m.Width && row[px + 1] != row[px]) || (below && below[px] != row[px]);
            // Only the left or upper pixel of a differing pair is marked, so the line stays one
            // pixel wide instead of being drawn from both sides.
            if (edge) graph::PutPixel(f.Left + px, f.Top + py, level);
        }
    }
}

void DrawLegend(const TPlotFrame& f, const TMapBands& m, const std::vector<TLegendLabel>& labels) {
    const int x1 = f.Right + LegendStripLeft, x2 = f.Right + LegendStripRight;
    const std::size_t bands = m.Levels.size() + 1;
    const int seg = LegendRowsOf(f, m.Levels.size()).Seg;
    // Band 0 is at the bottom and higher bands stack upwards. With seg = 10, five bands and bottom
    // = 200, top is 151: band 0 fills rows 191..200 and band 4 rows 151..160.
    const int bottom = f.Bottom, top = bottom - seg * static_cast<int>(bands) + 1;
    for (std::size_t b = 0; b < bands; ++b) {
        const int y2 = bottom - static_cast<int>(b) * seg;
        Fill(x1, y2 - seg + 1, x2, y2, RampColour(b, m.Levels.size()));
        // Without a ramp all segments have the background colour, so ink lines must part them;
        // band 0 has no segment below it and needs none.
        if (!HasRamp() && b > 0) {
            graph::SetColor(PlotInkColour);
            graph::Line(x1, y2 + 1, x2, y2 + 1);
        }
    }
    Frame(x1 - 1, top - 1, x2 + 1, bottom + 1, PlotInkColour);
    for (const TLegendLabel& l : labels) {
        graph::SetColor(PlotInkColour);
        // The text is placed by its top edge, so the tick goes four pixels lower, level with the
        // middle of the characters.
        graph::Line(x2 + 2, l.Y + 4, x2 + 3, l.Y + 4);
        Text(l.X, l.Y, l.Text);
    }
    Text(x1, f.Top - 11, "F");
}

// The path: rows joined within each stretch between halvings, then the
// halving places, the pass dots, the start and the last point.
template <class ToX, class ToY>
void DrawPath(const TPlotData& d, ToX toX, ToY toY, bool halvingLines, const TPlotFrame& f) {
    const PlotClip clip(f);
    graph::SetColor(PlotInkColour);
    std::size_t nextHalving = 0;
    for (std::size_t i = 1; i < d.Rows.size(); ++i) {
        bool broken = false;
        while (nextHalving < d.Halvings.size() &&
               static_cast<std::size_t>(d.Halvings[nextHalving].RowsBefore) <= i) {
            // RowsBefore = 3 means rows 0, 1 and 2 came before the halving, so the segment from
            // row 2 to row 3 is left out. Halvings are taken in order with one running index,
            // which needs RowsBefore never to decrease; several at the same place break the line
            // once.
            broken = broken || static_cast<std::size_t>(d.Halvings[nextHalving].RowsBefore) == i;
            ++nextHalving;
        }
        if (broken) continue;
        const int x1 = toX(i - 1), y1 = toY(i - 1), x2 = toX(i), y2 = toY(i);
        // Both ends on one pixel: the pass dots drawn later cover it.
        if (x1 == x2 && y1 == y2) continue;
        graph::Line(clip.X(x1), clip.Y(y1), clip.X(x2), clip.Y(y2));
    }
    // On the map a halving is the move that made F worse and the jump back to
    // the start point that follows it.
    if (!halvingLines) {
        graph::SetColor(PlotHalvingColour);
        graph::SetLineStyle(graph::DashedLn, 0, graph::NormWidth);
        for (const THalving& h : d.Halvings) {
            const auto before = static_cast<std::size_t>(h.RowsBefore);
            // The dashed move starts at the last row before the halving, so one must exist and be
            // among the rows drawn.
            if (before == 0 || before > d.Rows.size()) continue;
            const int hx = clip.X(toX(h)), hy = clip.Y(toY(h));
            graph::Line(clip.X(toX(before - 1)), clip.Y(toY(before - 1)), hx, hy);
            // The row at index `before` is the first one after the restart. A path that ends with
            // the halving has no such row and gets no line back.
            if (before < d.Rows.size())
                graph::Line(hx, hy, clip.X(toX(before)), clip.Y(toY(before)));
        }
        graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
    }
    for (const THalving& h : d.Halvings) {
        if (halvingLines) {
            // Rows stand at whole pass numbers counted from 1, so half a pass further lies between
            // two of them: RowsBefore = 3 gives 3.5, between passes 3 and 4.
            const int x = PlotPixelX(f, h.RowsBefore + 0.5);
            graph::SetColor(PlotHalvingColour);
            graph::SetLineStyle(graph::DashedLn, 0, graph::NormWidth);
            graph::Line(clip.X(x), 0, clip.X(x), f.Bottom - f.Top);
            graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
        } else {
            HalvingMarker(clip.X(toX(h)), clip.Y(toY(h)));
        }
    }
    // A long search puts many passes on one pixel: each dot is drawn once.
    int lastX = INT32_MIN, lastY = INT32_MIN;
    for (std::size_t i = 0; i < d.Rows.size(); ++i) {
        const int x = toX(i), y = toY(i);
        // Only the dot just drawn is compared, which is enough for a search creeping within one
        // pixel; a path that returns to an earlier pixel draws it again with the same result.
        if (x == lastX && y == lastY) continue;
        PassDot(clip.X(x), clip.Y(y));
        lastX = x;
        lastY = y;
    }
    if (d.Rows.empty()) return;
    StartMarker(clip.X(toX(std::size_t{0})), clip.Y(toY(std::size_t{0})));
    // Drawn after everything else, so it stays visible. With a single row it falls on the same
    // pixel as the start marker and lies over it.
    LastMarker(clip.X(toX(d.Rows.size() - 1)), clip.Y(toY(d.Rows.size() - 1)));
}

std::string VarName(int i) {
    // Indices count from 0 and the names from 1: index 0 is x1.
    return StrCat("x", std::to_string(i + 1));
}

// The principal axes, dashed across the plot area through their centre, then
// the marked point.
void DrawTheory(const TMapTheory& t, const TPlotFrame& f) {
    const PlotClip clip(f);
    if (t.HasAxes) {
        const int cx = PlotPixelX(f, t.CentreH), cy = PlotPixelY(f, t.CentreV);
        graph::SetColor(PlotAxisColour);
        graph::SetLineStyle(graph::DashedLn, 0, graph::NormWidth);
        for (const auto& axis : t.Axes) {
            // The direction in pixels, long enough to cross the whole area.
            Real dx = axis[0] * f.ScaleX, dy = -axis[1] * f.ScaleY;
            const Real len = std::hypot(dx, dy);
            // Written as a negated test so that a NaN length is skipped as well as a zero one;
            // either would spoil the division below.
            if (!(len > 0)) continue;
            // Scales the direction so that each half of the line is twice the area's width plus
            // height: an area of 400 by 200 gives 1200 pixels either way from the centre. The sign
            // of dy was turned because pixel rows grow downwards.
            const Real reach = 2.0 * (f.Right - f.Left + f.Bottom - f.Top) / len;
            graph::Line(
                clip.X(PlotClampPixel(cx - dx * reach)), clip.Y(PlotClampPixel(cy - dy * reach)),
                clip.X(PlotClampPixel(cx + dx * reach)), clip.Y(PlotClampPixel(cy + dy * reach)));
        }
        graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
    }
    if (t.PointMark != TMapTheory::Mark::None)
        OptimumMarker(clip.X(PlotPixelX(f, t.H)), clip.Y(PlotPixelY(f, t.V)));
}

// `d` is the whole search and supplies the theory, while `path` holds the rows to draw, fewer
// during a replay. The order of the calls is the stacking order: bands, then axes, then the
// theory, and the path on top.
void DrawMap(const TPlotData& d, const TPlotData& path, TPlotPair pair, const TPlotFrame& f,
             const TMapBands& bands, const std::vector<TLegendLabel>& labels, int width) {
    const std::string title =
        "Линии уровня F("_cp.str() + VarName(pair.H()) + ", " + VarName(pair.V()) + ")";
    const TMapTheory theory = MapTheory(d, pair);
    Text(4, 2, title);
    DrawMarkerKey(width, 4 + PlotTextWidth(title), true,
                  theory.PointMark == TMapTheory::Mark::Optimum  ? "оптимум"_cp.str()
                  : theory.PointMark == TMapTheory::Mark::Saddle ? "седло"_cp.str()
                                                                 : std::string());
    DrawBands(f, bands);
    DrawLegend(f, bands, labels);
    // Recovers the upper end of the axis from the frame, whose scale is in pixels per unit: X0 =
    // -5, 400 pixels and a scale of 40 give 5.
    const Real xHigh = f.X0 + (f.Right - f.Left) / f.ScaleX;
    const Real yHigh = f.Y0 + (f.Bottom - f.Top) / f.ScaleY;
    DrawAxes(f, f.X0, xHigh, f.Y0, yHigh, 0, VarName(pair.H()), VarName(pair.V()));
    DrawTheory(theory, f);
    const auto h = static_cast<std::size_t>(pair.H()), v = static_cast<std::size_t>(pair.V());
    struct ToX {
        const TPlotData& d;
        const TPlotFrame& f;
        std::size_t h;
        // DrawPath calls the functors both with a row index and with a halving, hence the two
        // overloads in each.
        int operator()(std::size_t i) const { return PlotPixelX(f, d.Rows[i].X[h]); }
        int operator()(const THalving& x) const { return PlotPixelX(f, x.X[h]); }
    };
    struct ToY {
        const TPlotData& d;
        const TPlotFrame& f;
        std::size_t v;
        int operator()(std::size_t i) const { return PlotPixelY(f, d.Rows[i].X[v]); }
        int operator()(const THalving& x) const { return PlotPixelY(f, x.X[v]); }
    };
    DrawPath(path, ToX{path, f, h}, ToY{path, f, v}, false, f);
}

void DrawPasses(const TPlotData& d, const TPlotFrame& f, int width) {
    // d: the rows drawn; the frame is the whole search's.
    const std::string title = "F по проходам"_cp;
    Text(4, 2, title);
    DrawMarkerKey(width, 4 + PlotTextWidth(title), true);
    const Real xHigh = f.X0 + (f.Right - f.Left) / f.ScaleX;
    const Real yHigh = f.Y0 + (f.Bottom - f.Top) / f.ScaleY;
    // The 1 is the least step between horizontal ticks, since passes are counted in whole numbers;
    // the map sets no such limit and gives 0.
    DrawAxes(f, f.X0, xHigh, f.Y0, yHigh, 1, "проход"_cp, "F");
    struct ToX {
        const TPlotFrame& f;
        int operator()(std::size_t i) const { return PlotPixelX(f, static_cast<Real>(i + 1)); }
        int operator()(const THalving& x) const { return PlotPixelX(f, x.RowsBefore + 0.5); }
    };
    struct ToY {
        const TPlotData& d;
        const TPlotFrame& f;
        int operator()(std::size_t i) const { return PlotPixelY(f, d.Rows[i].F); }
        // DrawPath chooses between the views at run time, so both branches are compiled and this
        // overload has to exist. With halvingLines true the halvings are drawn as full-height
        // lines and their F is not asked for.
        int operator()(const THalving&) const { return f.Top; }
    };
    DrawPath(d, ToX{f}, ToY{d, f}, true, f);
}

}  // namespace

void DrawPlot(const TPlotData& data, const TPlotOptions& options, int width, int height) {
    // The graph state may be left over from other drawing, so everything the helpers rely on is
    // set here. The text justification matters most: all label positions are computed for the left
    // top corner.
    graph::SetWriteMode(graph::CopyPut);
    graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
    graph::SetTextStyle(graph::DefaultFont, graph::HorizDir, 1);
    graph::SetTextJustify(graph::LeftText, graph::TopText);
    Fill(0, 0, width - 1, height - 1, PlotBackColour);
    const int rows = static_cast<int>(data.Rows.size());
    // Only a count from 1 to rows - 1 is a replay. With 10 rows, 0, 10 and 12 all draw the whole
    // search with the ordinary caption.
    const bool replay = options.ReplayRows > 0 && options.ReplayRows < rows;
    if (replay) {
        DrawTextLine(2, height - PlotLineHeight, width - 2,
                     ReplayCaption(data, options.ReplayRows));
    } else {
        Text(2, height - PlotLineHeight, PlotCaption(data, width));
    }
    TPlotData part;
    if (replay) part = FirstRows(data, options.ReplayRows);
    // `part` is declared outside the branch because this reference may bind to it until the end.
    // The frames below are still laid out from `data`, so the scale stays the same while a replay
    // adds rows.
    const TPlotData& path = replay ? part : data;
    if (options.View == PlotView::Map) {
        // Static, so the band buffer outlives the call and is shared by all calls: two maps must
        // not be drawn at the same time from different threads.
        static TMapBands bands;
        std::vector<TLegendLabel> labels;
        const TPlotFrame f = LayOutMap(data, options.Pair, width, height, bands, labels);
        // When the layout reports no valid frame, the picture keeps just its background and
        // caption.
        if (f.Valid) DrawMap(data, path, options.Pair, f, bands, labels, width);
    } else {
        const TPlotFrame f = PassFrame(data, width, height);
        if (f.Valid) DrawPasses(path, f, width);
    }
}
