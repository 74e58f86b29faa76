#include "app/core/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/core/analysis.h"
#include "app/core/report.h"
#include "gdi/graph.h"
#include "support/cp866.h"
#include "support/strutil.h"

namespace {

constexpr int kCharW = 8;
constexpr int kLineH = 10;
// Room around the plot area: the header and the vertical axis's name above it,
// the tick labels left of it and below it, the horizontal axis's name and the
// line that names the search at the bottom, the legend right of the map.
constexpr int kPlotTop = 24;
constexpr int kTickLength = 3;
// A vertical-axis label of seven characters, its gap and its tick, whole in the picture.
constexpr int kPlotLeft = 2 + 7 * kCharW + 4 + kTickLength;
constexpr int kBelowPlot = 36;
constexpr int kMapLegendWidth = 80;  // at least; wider when a label needs it
// The legend's colour strip and its labels, in pixels right of the map.
constexpr int kLegendStripLeft = 8, kLegendStripRight = 18, kLegendLabelX = 23;
constexpr int kPassRightMargin = 12;
constexpr int kMinPlotWidth = 40, kMinPlotHeight = 30;
constexpr Real kMapMargin = 0.1;  // of the path's extent, on every side
constexpr Real kPassMargin = 0.08;
// The map keeps one scale for both axes unless that would show a side more
// than this many times its own extent.
constexpr Real kMaxEqualScaleStretch = 20;
constexpr int kMaxLevels = 10;

bool Finite(Real v) {
    return std::isfinite(v);
}

std::string Number(Real v) {
    return Trim(FitReal(v, 7));
}

// v with `digits` significant digits in the shorter of two forms: fixed, without
// trailing zeros, or the exponent form the table uses ("-5.0E+35").
std::string LevelText(Real v, int digits) {
    if (v == 0) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.*E", digits - 1, v);
    const char* e = std::strchr(text, 'E');
    const int exponent = std::atoi(e + 1);
    std::string mantissa(text, static_cast<std::size_t>(e - text));
    if (mantissa.find('.') == std::string::npos) mantissa += ".0";
    while (mantissa.back() == '0' && mantissa[mantissa.size() - 2] != '.') mantissa.pop_back();
    const std::string scientific =
        mantissa + (exponent < 0 ? "E-" : "E+") + std::to_string(std::abs(exponent));
    const int decimals = std::max(0, digits - 1 - exponent);
    if (exponent >= static_cast<int>(scientific.size()) || decimals > 30) return scientific;
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string fixed = text;
    if (fixed.find('.') != std::string::npos) {
        while (fixed.back() == '0') fixed.pop_back();
        if (fixed.back() == '.') fixed.pop_back();
    }
    return fixed.size() <= scientific.size() ? fixed : scientific;
}

// True when no two neighbours have the same text.
bool Distinct(const std::vector<std::string>& texts) {
    return std::adjacent_find(texts.begin(), texts.end()) == texts.end();
}

// Round values in [low, high] with the smallest step of 1, 2, 2.5, 5 times a
// power of ten that gives at most maxCount of them; `inside` drops the ends.
std::vector<Real> RoundValues(Real low, Real high, int maxCount, bool inside, Real minStep = 0) {
    std::vector<Real> out;
    if (!Finite(low) || !Finite(high) || !(high > low) || maxCount < 1) return out;
    const Real raw = (high - low) / maxCount;
    if (!(raw > 0) || !Finite(raw)) return out;
    const int e = static_cast<int>(std::floor(std::log10(raw)));
    static constexpr Real Mantissas[] = {1, 2, 2.5, 5};
    for (int k = e - 1; k <= e + 2; ++k) {
        for (Real m : Mantissas) {
            const Real step = m * std::pow(10.0, k);
            if (step < minStep) continue;
            Real first = std::ceil(low / step), last = std::floor(high / step);
            if (!Finite(first) || !Finite(last)) continue;
            if (inside && first * step <= low) first += 1;
            if (inside && last * step >= high) last -= 1;
            if (last - first + 1 > maxCount) continue;
            for (Real i = first; i <= last; i += 1) {
                Real v = i * step;
                if (std::fabs(v) < step * 1e-9) v = 0;
                if (inside && (v <= low || v >= high)) continue;
                out.push_back(v);
            }
            return out;
        }
    }
    return out;
}

int ClampPixel(Real v) {
    if (!Finite(v)) return v > 0 ? 30000 : -30000;
    return static_cast<int>(std::lround(std::clamp(v, -30000.0, 30000.0)));
}

bool UsesVariable(const TFuncCoef& c, int i) {
    const Real squares[4] = {c.A11, c.A22, c.A33, c.A44};
    const Real linear[4] = {c.A1, c.A2, c.A3, c.A4};
    if (squares[i] != 0 || linear[i] != 0) return true;
    const Real products[4][4] = {{0, c.A12, c.A13, c.A14},
                                 {c.A12, 0, c.A23, c.A24},
                                 {c.A13, c.A23, 0, c.A34},
                                 {c.A14, c.A24, c.A34, 0}};
    for (int j = 0; j < 4; ++j)
        if (products[i][j] != 0) return true;
    return false;
}

// The extent of the path (rows and halving places) along one variable.
void Extent(const TPlotData& d, int var, Real& low, Real& high) {
    low = std::numeric_limits<Real>::infinity();
    high = -low;
    auto take = [&](Real v) {
        if (!Finite(v)) return;
        low = std::min(low, v);
        high = std::max(high, v);
    };
    for (const TPathRow& r : d.Rows) take(r.X[static_cast<std::size_t>(var)]);
    for (const THalving& h : d.Halvings) take(h.X[static_cast<std::size_t>(var)]);
    if (low > high) low = high = 0;
}

std::array<Real, 4> LastPoint(const TPlotData& d) {
    return d.Rows.empty() ? std::array<Real, 4>{} : d.Rows.back().X;
}

// The analysis of the picture's function, judged as the search ended.
TObjectiveAnalysis AnalysisOf(const TPlotData& d) {
    const std::array<Real, 4> start = d.Rows.empty() ? std::array<Real, 4>{} : d.Rows.front().X;
    return AnalyzeObjective(d.Coef, d.Direction, d.FinalStep, d.Eps, start);
}

// The function on the map's plane: the pair's variables as x1 and x2, the
// others fixed as in the last row (their terms move into the linear part).
TFuncCoef SliceCoef(const TPlotData& d, TPlotPair pair) {
    const TObjectiveAnalysis full = AnalysisOf(d);
    const std::array<Real, 4> p = LastPoint(d);
    const std::array<Real, 4> b{d.Coef.A1, d.Coef.A2, d.Coef.A3, d.Coef.A4};
    const int h = pair.H(), v = pair.V();
    const auto linear = [&](int i) {
        Real sum = b[static_cast<std::size_t>(i)];
        for (int k = 0; k < 4; ++k)
            if (k != h && k != v) sum += full.Hessian[i][k] * p[static_cast<std::size_t>(k)];
        return sum;
    };
    TFuncCoef c;
    c.A11 = full.Hessian[h][h] / 2;
    c.A22 = full.Hessian[v][v] / 2;
    c.A12 = full.Hessian[h][v];
    c.A1 = linear(h);
    c.A2 = linear(v);
    return c;
}

// The caption's few words on why there is no optimum of the kind sought.
std::string WhyNoOptimum(const TObjectiveAnalysis& a) {
    if (a.HasOptimum || a.Direction == 0) return {};
    if (a.Kind == ObjectiveKind::Saddle) return "седло, экстремума нет"_cp;
    return a.Direction > 0 ? "нет максимума: F не ограничена сверху"_cp.str()
                           : "нет минимума: F не ограничена снизу"_cp.str();
}

// The extent on the map: the path and the marked point of the analysis.
void MapExtent(const TPlotData& d, int var, Real& low, Real& high) {
    Extent(d, var, low, high);
    if (d.Rows.empty()) return;
    const TObjectiveAnalysis a = AnalysisOf(d);
    if (!a.HasStationary || a.Kind == ObjectiveKind::Constant) return;
    const Real x = a.Stationary[static_cast<std::size_t>(var)];
    if (!Finite(x) || std::fabs(x) > 1e15) return;
    low = std::min(low, x);
    high = std::max(high, x);
}

// ---- Drawing helpers (viewport-relative pixels) ------------------------------

void Fill(int x1, int y1, int x2, int y2, int colour) {
    graph::SetFillStyle(graph::SolidFill, colour);
    graph::Bar(x1, y1, x2, y2);
}

void Text(int x, int y, const std::string& text, int colour = PlotInkColour) {
    graph::SetColor(colour);
    graph::OutTextXY(x, y, text);
}

int TextW(const std::string& text) {
    return static_cast<int>(text.size()) * kCharW;
}

void Frame(int x1, int y1, int x2, int y2, int colour) {
    graph::SetColor(colour);
    graph::Rectangle(x1, y1, x2, y2);
}

void PassDot(int x, int y) {
    Fill(x - 1, y - 1, x + 1, y + 1, PlotInkColour);
}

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
    graph::SetLineStyle(graph::SolidLn, 0, graph::ThickWidth);
    graph::SetColor(PlotMarkerFace);
    graph::Line(x - r, y - r, x + r, y + r);
    graph::Line(x - r, y + r, x + r, y - r);
    graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
    graph::SetColor(PlotInkColour);
    graph::Line(x - r, y - r, x + r, y + r);
    graph::Line(x - r, y + r, x + r, y - r);
}

void HalvingMarker(int x, int y) {
    Fill(x - 2, y - 2, x + 2, y + 2, PlotHalvingColour);
    Frame(x - 2, y - 2, x + 2, y + 2, PlotInkColour);
}

// Drawing clipped to the plot area: the viewport narrowed to it while alive,
// coordinates still relative to the picture.
class PlotClip {
  public:
    explicit PlotClip(const TPlotFrame& f) {
        graph::GetViewSettings(saved_);
        dx_ = f.Left;
        dy_ = f.Top;
        graph::SetViewPort(saved_.x1 + f.Left, saved_.y1 + f.Top,
                           std::min(saved_.x2, saved_.x1 + f.Right),
                           std::min(saved_.y2, saved_.y1 + f.Bottom), true);
    }
    ~PlotClip() { graph::SetViewPort(saved_.x1, saved_.y1, saved_.x2, saved_.y2, saved_.clip); }
    PlotClip(const PlotClip&) = delete;
    PlotClip& operator=(const PlotClip&) = delete;
    int X(int x) const { return x - dx_; }
    int Y(int y) const { return y - dy_; }

  private:
    graph::ViewPortType saved_{};
    int dx_ = 0, dy_ = 0;
};

// How a search that the growth test ended is named: unbounded only when the
// function has no optimum of the kind sought.
std::string UnboundedCaption(const TPlotData& d) {
    const TObjectiveAnalysis a = AnalysisOf(d);
    switch (GrowthVerdictOf(a)) {
        case GrowthVerdict::StepTooLarge:
            return " - шаг больше границы "_cp.str() + AnalysisNumber(a.StepBound);
        case GrowthVerdict::RoundingNoise:
            return " - |grad F| вырос от округления"_cp.str();
        case GrowthVerdict::Unbounded:
            break;
    }
    const std::string why = WhyNoOptimum(a);
    return " - функция не ограничена"_cp.str() + (why.empty() ? "" : ": " + why);
}

// The line that names the search: the function, the direction, the optimum
// (with its point when asked) and the iterations.
std::string SummaryText(const TPlotData& d, bool withPoint) {
    std::string t = d.Objective + ": ";
    t += d.Direction > 0   ? "максимум"_cp.str()
         : d.Direction < 0 ? "минимум"_cp.str()
                           : "экстремум"_cp.str();
    switch (d.Outcome) {
        case SearchOutcome::Converged: {
            if (d.Rows.empty()) break;
            std::string at;
            for (int i = 0; i < 4; ++i) {
                if (!UsesVariable(d.Coef, i) && i >= 2) continue;
                if (!at.empty()) at += "; ";
                at += Number(d.Rows.back().X[static_cast<std::size_t>(i)]);
            }
            t += StrCat(" ", Trim(FitReal(d.Rows.back().F, 9)));
            if (withPoint) t += " в ("_cp.str() + at + ")";
            break;
        }
        case SearchOutcome::Unbounded:
            t += UnboundedCaption(d);
            break;
        default:
            t += " - поиск прерван"_cp.str();
            break;
    }
    const std::string why = WhyNoOptimum(AnalysisOf(d));
    if (!why.empty() && d.Outcome != SearchOutcome::Unbounded) t += " - " + why;
    return t + ", итераций "_cp.str() + std::to_string(d.IterCount);
}

void DrawTextLine(int x, int y, int width, const std::string& text) {
    Text(x, y, FitCaption(text, 0, static_cast<std::size_t>(std::max(0, width / kCharW))));
}

// Axes: the plot area's outline, ticks outside it with their values, the names.
void DrawAxes(const TPlotFrame& f, Real xLow, Real xHigh, Real yLow, Real yHigh, Real xMinStep,
              const std::string& xName, const std::string& yName) {
    Frame(f.Left - 1, f.Top - 1, f.Right + 1, f.Bottom + 1, PlotInkColour);
    graph::SetColor(PlotInkColour);
    const int w = f.Right - f.Left, h = f.Bottom - f.Top;
    for (Real v : RoundValues(xLow, xHigh, std::max(2, w / 72), false, xMinStep)) {
        const int x = PlotPixelX(f, v);
        if (x < f.Left || x > f.Right) continue;
        graph::SetColor(PlotInkColour);
        graph::Line(x, f.Bottom + 2, x, f.Bottom + 1 + kTickLength);
        const std::string label = Number(v);
        Text(x - TextW(label) / 2, f.Bottom + 5, label);
    }
    for (Real v : RoundValues(yLow, yHigh, std::max(2, h / 28), false)) {
        const int y = PlotPixelY(f, v);
        if (y < f.Top || y > f.Bottom) continue;
        graph::SetColor(PlotInkColour);
        graph::Line(f.Left - 2 - kTickLength, y, f.Left - 2, y);
        const std::string label = Number(v);
        Text(f.Left - 4 - kTickLength - TextW(label), y - 4, label);
    }
    Text(f.Left + (w - TextW(xName)) / 2, f.Bottom + 15, xName);
    Text(std::max(0, f.Left - 4 - TextW(yName)), f.Top - 11, yName);
}

// The key to the markers, right-aligned in the header when it fits; `point`
// names the analysis's marked point when there is one. Without room for it, the
// key goes without the point's entry.
void DrawMarkerKey(int width, int titleEnd, bool withEnds, const std::string& point = {}) {
    const std::string start = "начало"_cp, last = "конец"_cp, halving = "деление шага"_cp;
    int need = TextW(halving) + 12;
    if (withEnds) need += TextW(start) + TextW(last) + 2 * (12 + 10);
    const int pointNeed = point.empty() ? 0 : 14 + TextW(point) + 10;
    int x = width - 4 - need - pointNeed;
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
        x += 12 + TextW(start) + 10;
        LastMarker(x + 4, 6);
        Text(x + 12, 2, last);
        x += 12 + TextW(last) + 10;
    }
    HalvingMarker(x + 4, 6);
    Text(x + 12, 2, halving);
}

// ---- The map -------------------------------------------------------------------

// A device of two or four colours has no ramp: the bands stay in the
// background and the level lines are drawn in ink.
bool HasRamp() {
    return graph::GetMaxColor() >= 15;
}

int LevelColour() {
    return HasRamp() ? PlotLevelColour : PlotInkColour;
}

int RampColour(std::size_t band, std::size_t levels) {
    if (!HasRamp()) return PlotBackColour;
    constexpr std::size_t rampSize = std::size(PlotRamp);
    if (levels == 0) return PlotRamp[rampSize / 2];
    return PlotRamp[(band * (rampSize - 1) + levels / 2) / levels];
}

struct MapBands {
    int width = 0, height = 0;
    std::vector<Real> levels;
    std::vector<std::uint8_t> band;  // per pixel of the plot area
};

// F at every pixel centre of the plot area, its range, the levels in it and the
// band of each pixel. Reuses its buffers between drawings.
void ComputeBands(const TPlotData& d, TPlotPair pair, const TPlotFrame& f, MapBands& m) {
    m.width = f.Right - f.Left + 1;
    m.height = f.Bottom - f.Top + 1;
    static std::vector<Real> values;
    values.resize(static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.height));
    Real low = std::numeric_limits<Real>::infinity(), high = -low;
    std::size_t i = 0;
    for (int py = 0; py < m.height; ++py) {
        const Real v = f.Y0 + (f.Bottom - f.Top - py) / f.ScaleY;
        for (int px = 0; px < m.width; ++px, ++i) {
            const Real value = MapValue(d, pair, f.X0 + px / f.ScaleX, v);
            values[i] = value;
            if (Finite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    m.levels = PlotLevels(low, high);
    m.band.resize(values.size());
    for (i = 0; i < values.size(); ++i)
        m.band[i] = static_cast<std::uint8_t>(
            std::upper_bound(m.levels.begin(), m.levels.end(), values[i]) - m.levels.begin());
}

void DrawBands(const TPlotFrame& f, const MapBands& m) {
    for (int py = 0; py < m.height; ++py) {
        const std::uint8_t* row = &m.band[static_cast<std::size_t>(py * m.width)];
        int runStart = 0;
        for (int px = 1; px <= m.width; ++px) {
            if (px < m.width && row[px] == row[runStart]) continue;
            Fill(f.Left + runStart, f.Top + py, f.Left + px - 1, f.Top + py,
                 RampColour(row[runStart], m.levels.size()));
            runStart = px;
        }
    }
    // A level line runs where a pixel's band differs from its right or lower neighbour.
    const int level = LevelColour();
    for (int py = 0; py < m.height; ++py) {
        const std::uint8_t* row = &m.band[static_cast<std::size_t>(py * m.width)];
        const std::uint8_t* below = py + 1 < m.height ? row + m.width : nullptr;
        for (int px = 0; px < m.width; ++px) {
            const bool edge =
                (px + 1 < m.width && row[px + 1] != row[px]) || (below && below[px] != row[px]);
            if (edge) graph::PutPixel(f.Left + px, f.Top + py, level);
        }
    }
}

// How the legend divides the map's height: the height of each band's segment
// and which levels are labelled (every one, or every second ... when the
// segments are lower than a line of text).
struct LegendRows {
    int seg = 1;
    std::size_t every = 1;
};
LegendRows LegendRowsOf(const TPlotFrame& f, std::size_t levels) {
    const int bands = static_cast<int>(levels) + 1;
    LegendRows r;
    r.seg = std::max(1, (f.Bottom - f.Top + 1) / bands);
    r.every = static_cast<std::size_t>((kLineH + r.seg - 1) / r.seg);
    return r;
}

std::vector<Real> LabelledLevels(const TPlotFrame& f, const MapBands& m) {
    const std::size_t every = LegendRowsOf(f, m.levels.size()).every;
    std::vector<Real> shown;
    for (std::size_t l = 0; l < m.levels.size(); l += every) shown.push_back(m.levels[l]);
    return shown;
}

// The legend's width for these texts: the least one, or wider for a long text.
int LegendRoom(const std::vector<std::string>& texts) {
    int room = kMapLegendWidth;
    for (const std::string& t : texts) room = std::max(room, kLegendLabelX - 1 + TextW(t));
    return room;
}

// The labelled levels and where their texts stand, for a legend of `room` pixels
// right of the map. A text that does not fit whole is left out.
std::vector<TLegendLabel> LegendLabelsOf(const TPlotFrame& f, const MapBands& m, int room) {
    const LegendRows rows = LegendRowsOf(f, m.levels.size());
    const std::vector<Real> shown = LabelledLevels(f, m);
    const std::vector<std::string> texts = LegendTexts(shown);
    std::vector<TLegendLabel> labels;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (kLegendLabelX - 1 + TextW(texts[i]) > room) continue;
        const int y = f.Bottom - static_cast<int>(i * rows.every + 1) * rows.seg + 1;
        labels.push_back({shown[i], texts[i], f.Right + kLegendLabelX, y - 4});
    }
    return labels;
}

void DrawLegend(const TPlotFrame& f, const MapBands& m, const std::vector<TLegendLabel>& labels) {
    const int x1 = f.Right + kLegendStripLeft, x2 = f.Right + kLegendStripRight;
    const std::size_t bands = m.levels.size() + 1;
    const int seg = LegendRowsOf(f, m.levels.size()).seg;
    const int bottom = f.Bottom, top = bottom - seg * static_cast<int>(bands) + 1;
    for (std::size_t b = 0; b < bands; ++b) {
        const int y2 = bottom - static_cast<int>(b) * seg;
        Fill(x1, y2 - seg + 1, x2, y2, RampColour(b, m.levels.size()));
        if (!HasRamp() && b > 0) {
            graph::SetColor(PlotInkColour);
            graph::Line(x1, y2 + 1, x2, y2 + 1);
        }
    }
    Frame(x1 - 1, top - 1, x2 + 1, bottom + 1, PlotInkColour);
    for (const TLegendLabel& l : labels) {
        graph::SetColor(PlotInkColour);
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
            broken = broken || static_cast<std::size_t>(d.Halvings[nextHalving].RowsBefore) == i;
            ++nextHalving;
        }
        if (broken) continue;
        const int x1 = toX(i - 1), y1 = toY(i - 1), x2 = toX(i), y2 = toY(i);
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
            if (before == 0 || before > d.Rows.size()) continue;
            const int hx = clip.X(toX(h)), hy = clip.Y(toY(h));
            graph::Line(clip.X(toX(before - 1)), clip.Y(toY(before - 1)), hx, hy);
            if (before < d.Rows.size())
                graph::Line(hx, hy, clip.X(toX(before)), clip.Y(toY(before)));
        }
        graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
    }
    for (const THalving& h : d.Halvings) {
        if (halvingLines) {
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
        if (x == lastX && y == lastY) continue;
        PassDot(clip.X(x), clip.Y(y));
        lastX = x;
        lastY = y;
    }
    if (d.Rows.empty()) return;
    StartMarker(clip.X(toX(std::size_t{0})), clip.Y(toY(std::size_t{0})));
    LastMarker(clip.X(toX(d.Rows.size() - 1)), clip.Y(toY(d.Rows.size() - 1)));
}

std::string VarName(int i) {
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
            if (!(len > 0)) continue;
            const Real reach = 2.0 * (f.Right - f.Left + f.Bottom - f.Top) / len;
            graph::Line(clip.X(ClampPixel(cx - dx * reach)), clip.Y(ClampPixel(cy - dy * reach)),
                        clip.X(ClampPixel(cx + dx * reach)), clip.Y(ClampPixel(cy + dy * reach)));
        }
        graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
    }
    if (t.PointMark != TMapTheory::Mark::None)
        OptimumMarker(clip.X(PlotPixelX(f, t.H)), clip.Y(PlotPixelY(f, t.V)));
}

void DrawMap(const TPlotData& d, const TPlotData& path, TPlotPair pair, const TPlotFrame& f,
             const MapBands& bands, const std::vector<TLegendLabel>& labels, int width) {
    const std::string title =
        "Линии уровня F("_cp.str() + VarName(pair.H()) + ", " + VarName(pair.V()) + ")";
    const TMapTheory theory = MapTheory(d, pair);
    Text(4, 2, title);
    DrawMarkerKey(width, 4 + TextW(title), true,
                  theory.PointMark == TMapTheory::Mark::Optimum  ? "оптимум"_cp.str()
                  : theory.PointMark == TMapTheory::Mark::Saddle ? "седло"_cp.str()
                                                                 : std::string());
    DrawBands(f, bands);
    DrawLegend(f, bands, labels);
    const Real xHigh = f.X0 + (f.Right - f.Left) / f.ScaleX;
    const Real yHigh = f.Y0 + (f.Bottom - f.Top) / f.ScaleY;
    DrawAxes(f, f.X0, xHigh, f.Y0, yHigh, 0, VarName(pair.H()), VarName(pair.V()));
    DrawTheory(theory, f);
    const auto h = static_cast<std::size_t>(pair.H()), v = static_cast<std::size_t>(pair.V());
    struct ToX {
        const TPlotData& d;
        const TPlotFrame& f;
        std::size_t h;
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
    DrawMarkerKey(width, 4 + TextW(title), true);
    const Real xHigh = f.X0 + (f.Right - f.Left) / f.ScaleX;
    const Real yHigh = f.Y0 + (f.Bottom - f.Top) / f.ScaleY;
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
        int operator()(const THalving&) const { return f.Top; }
    };
    DrawPath(d, ToX{f}, ToY{d, f}, true, f);
}

// The plot area of a picture, without its values.
TPlotFrame Area(int width, int height, int rightRoom) {
    TPlotFrame f;
    f.Left = kPlotLeft;
    f.Top = kPlotTop;
    f.Right = width - 1 - rightRoom;
    f.Bottom = height - 1 - kBelowPlot;
    f.Valid = f.Right - f.Left >= kMinPlotWidth && f.Bottom - f.Top >= kMinPlotHeight;
    return f;
}

// The map's frame with `room` pixels for the legend.
TPlotFrame MapFrameWithRoom(const TPlotData& data, TPlotPair pair, int width, int height,
                            int room) {
    TPlotFrame f = Area(width, height, room);
    Real xLow, xHigh, yLow, yHigh;
    MapExtent(data, pair.H(), xLow, xHigh);
    MapExtent(data, pair.V(), yLow, yHigh);
    Real spanX = xHigh - xLow, spanY = yHigh - yLow;
    // A path that did not move along a side still gets a view around it.
    Real base = std::max(spanX, spanY);
    if (!(base > 0)) base = std::max({Real{1}, std::fabs(xLow), std::fabs(yLow)}) * 0.5;
    const bool flatX = !(spanX > 0), flatY = !(spanY > 0);
    if (flatX) spanX = base;
    if (flatY) spanY = base;
    spanX *= 1 + 2 * kMapMargin;
    spanY *= 1 + 2 * kMapMargin;
    const Real w = f.Right - f.Left, h = f.Bottom - f.Top;
    const Real scale = std::min(w / spanX, h / spanY);
    const bool stretchX = !flatX && (w / scale) / spanX > kMaxEqualScaleStretch;
    const bool stretchY = !flatY && (h / scale) / spanY > kMaxEqualScaleStretch;
    f.ScaleX = stretchX || stretchY ? w / spanX : scale;
    f.ScaleY = stretchX || stretchY ? h / spanY : scale;
    f.X0 = (xLow + xHigh) / 2 - w / f.ScaleX / 2;
    f.Y0 = (yLow + yHigh) / 2 - h / f.ScaleY / 2;
    return f;
}

// The map's frame, its bands and its legend's labels. The legend widens (and
// the map narrows) while a label would not fit whole; where the map would become
// too small for that, the labels that do not fit are left out instead.
TPlotFrame LayOutMap(const TPlotData& d, TPlotPair pair, int width, int height, MapBands& m,
                     std::vector<TLegendLabel>& labels) {
    int room = kMapLegendWidth;
    TPlotFrame f = MapFrameWithRoom(d, pair, width, height, room);
    labels.clear();
    while (f.Valid) {
        ComputeBands(d, pair, f, m);
        const int need = LegendRoom(LegendTexts(LabelledLevels(f, m)));
        if (need <= room) break;
        const TPlotFrame wider = MapFrameWithRoom(d, pair, width, height, need);
        if (!wider.Valid) break;
        room = need;
        f = wider;
    }
    if (f.Valid) labels = LegendLabelsOf(f, m, room);
    return f;
}

// The first n rows of the search and the halvings among them.
TPlotData FirstRows(const TPlotData& d, int n) {
    TPlotData part = d;
    part.Rows.assign(d.Rows.begin(), d.Rows.begin() + n);
    part.Halvings.clear();
    for (const THalving& h : d.Halvings)
        if (h.RowsBefore < n) part.Halvings.push_back(h);
    return part;
}

}  // namespace

std::string FitCaption(const std::string& text, std::size_t objectiveLength, std::size_t fits) {
    if (text.size() <= fits) return text;
    const std::string more = "...";
    // The function first: its start and "..." in its place, down to "F=x1...".
    constexpr std::size_t kKeptOfObjective = 4;
    std::string line = text;
    if (objectiveLength >= kKeptOfObjective + more.size()) {
        const std::size_t over = text.size() - fits;
        const std::size_t kept = std::max(
            kKeptOfObjective, objectiveLength - std::min(objectiveLength, over + more.size()));
        line = text.substr(0, kept) + more + text.substr(objectiveLength);
        if (line.size() <= fits) return line;
    }
    // Then whole words from the end of the line's middle; its last part (after the
    // last ", ": the iterations) and every number stay whole.
    const std::size_t tailAt = line.rfind(", ");
    const std::string tail = tailAt == std::string::npos ? "" : line.substr(tailAt);
    std::string head = tailAt == std::string::npos ? line : line.substr(0, tailAt);
    while (!head.empty() && head.size() + more.size() + tail.size() > fits) {
        const std::size_t blank = head.find_last_of(' ');
        head.erase(blank == std::string::npos ? 0 : blank);
        while (!head.empty() &&
               std::string_view(", :-").find(head.back()) != std::string_view::npos)
            head.pop_back();
    }
    std::string out =
        head.empty() ? tail.substr(std::min<std::size_t>(2, tail.size())) : head + more + tail;
    if (out.size() > fits) {  // even the last part is too long: its words that fit
        const std::size_t blank = out.rfind(' ', fits);
        out.resize(blank == std::string::npos ? 0 : blank);
    }
    return out;
}

std::string PlotCaption(const TPlotData& data, int width) {
    const std::size_t fits = static_cast<std::size_t>(std::max(0, (width - 2) / kCharW));
    // The optimum's point goes when the line would not fit with it.
    std::string summary = SummaryText(data, true);
    if (summary.size() > fits) summary = SummaryText(data, false);
    return FitCaption(summary, data.Objective.size(), fits);
}

std::string ReplayCaption(const TPlotData& d, int n) {
    if (n < 1 || n > static_cast<int>(d.Rows.size())) return {};
    const TPathRow& r = d.Rows[static_cast<std::size_t>(n - 1)];
    const auto num = [](Real v) { return Trim(FitReal(v, 9)); };
    std::string t =
        StrCat("Проход "_cp.str(), std::to_string(n), "/", std::to_string(d.Rows.size()), ":");
    for (int i = 0; i < 4; ++i) {
        if (!UsesVariable(d.Coef, i) && i >= 2) continue;
        t += StrCat(" x", std::to_string(i + 1), "=", num(r.X[static_cast<std::size_t>(i)]));
    }
    return StrCat(t, " F=", num(r.F), " h=", num(r.Step), " |gr f|=", num(r.GNorm));
}

TPlotData PlotDataOf(const TSearchPath& path, const TFuncCoef& coef, const std::string& objective,
                     const TSearchState& s, SearchOutcome outcome) {
    TPlotData d;
    d.Rows.assign(path.Rows.begin(), path.Rows.end());
    d.Halvings = path.Halvings;
    d.Coef = coef;
    d.Objective = objective;
    d.Direction = s.Direction;
    d.IterCount = s.IterCount;
    d.Outcome = outcome;
    d.FinalStep = s.Step;
    d.Eps = s.Eps;
    return d;
}

TPlotPair DefaultPair(const TPlotData& data) {
    bool beyondTwo = false;
    for (int i = 2; i < 4; ++i) beyondTwo = beyondTwo || UsesVariable(data.Coef, i);
    if (!beyondTwo) return {0, 1};
    Real moved[4];
    for (int i = 0; i < 4; ++i) {
        Real low, high;
        Extent(data, i, low, high);
        moved[i] = high - low;
    }
    int first = 0;
    for (int i = 1; i < 4; ++i)
        if (moved[i] > moved[first]) first = i;
    int second = first == 0 ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        if (i != first && moved[i] > moved[second]) second = i;
    if (!(moved[first] > 0)) return {0, 1};
    return {std::min(first, second), std::max(first, second)};
}

TPlotPair ChoosePairVariable(TPlotPair pair, int variable) {
    if (variable < 0 || variable > 3 || variable == pair.Earlier || variable == pair.Later)
        return pair;
    return {pair.Later, variable};
}

int PlotPixelX(const TPlotFrame& f, Real x) {
    return f.Left + ClampPixel((x - f.X0) * f.ScaleX);
}

int PlotPixelY(const TPlotFrame& f, Real y) {
    return f.Bottom - ClampPixel((y - f.Y0) * f.ScaleY);
}

TPlotFrame PassFrame(const TPlotData& data, int width, int height) {
    TPlotFrame f = Area(width, height, kPassRightMargin);
    const Real passes = static_cast<Real>(std::max<std::size_t>(data.Rows.size(), 1));
    Real low = std::numeric_limits<Real>::infinity(), high = -low;
    for (const TPathRow& r : data.Rows)
        if (Finite(r.F)) {
            low = std::min(low, r.F);
            high = std::max(high, r.F);
        }
    if (low > high) low = high = 0;
    Real span = high - low;
    if (!(span > 0)) span = std::max(Real{1}, std::fabs(low) * 0.2);
    const Real xMargin = std::max(0.5, (passes - 1) * 0.03);
    const Real w = f.Right - f.Left, h = f.Bottom - f.Top;
    f.ScaleX = w / (passes - 1 + 2 * xMargin);
    f.ScaleY = h / (span * (1 + 2 * kPassMargin));
    f.X0 = 1 - xMargin;
    f.Y0 = (low + high) / 2 - h / f.ScaleY / 2;
    return f;
}

std::vector<Real> PlotLevels(Real low, Real high) {
    return RoundValues(low, high, kMaxLevels, true);
}

TPlotFrame MapFrame(const TPlotData& data, TPlotPair pair, int width, int height) {
    static MapBands bands;
    std::vector<TLegendLabel> labels;
    return LayOutMap(data, pair, width, height, bands, labels);
}

std::vector<TLegendLabel> MapLegend(const TPlotData& data, TPlotPair pair, int width, int height) {
    static MapBands bands;
    std::vector<TLegendLabel> labels;
    LayOutMap(data, pair, width, height, bands, labels);
    return labels;
}

std::vector<std::string> LegendTexts(const std::vector<Real>& levels) {
    std::vector<std::string> texts;
    for (Real v : levels) texts.push_back(Number(v));
    const bool fit = std::all_of(texts.begin(), texts.end(), [](const std::string& t) {
        return LegendRoom({t}) <= kMapLegendWidth;
    });
    if (fit && Distinct(texts)) return texts;
    // The fewest significant digits that tell every two neighbours apart.
    for (int digits = 1; digits <= 17; ++digits) {
        for (std::size_t i = 0; i < levels.size(); ++i) texts[i] = LevelText(levels[i], digits);
        if (Distinct(texts)) break;
    }
    return texts;
}

Real MapValue(const TPlotData& data, TPlotPair pair, Real h, Real v) {
    std::array<Real, 4> x = LastPoint(data);
    x[static_cast<std::size_t>(pair.H())] = h;
    x[static_cast<std::size_t>(pair.V())] = v;
    const TFuncCoef& c = data.Coef;
    // The same sum as FuncValue, on the picture's own coefficients.
    return c.A0 + c.A1 * x[0] + c.A2 * x[1] + c.A3 * x[2] + c.A4 * x[3] + c.A11 * x[0] * x[0] +
           c.A22 * x[1] * x[1] + c.A33 * x[2] * x[2] + c.A44 * x[3] * x[3] + c.A12 * x[0] * x[1] +
           c.A13 * x[0] * x[2] + c.A14 * x[0] * x[3] + c.A23 * x[1] * x[2] + c.A24 * x[1] * x[3] +
           c.A34 * x[2] * x[3];
}

TMapTheory MapTheory(const TPlotData& data, TPlotPair pair) {
    TMapTheory t;
    if (data.Rows.empty()) return t;
    const TObjectiveAnalysis full = AnalysisOf(data);
    t.Why = WhyNoOptimum(full);
    const auto h = static_cast<std::size_t>(pair.H()), v = static_cast<std::size_t>(pair.V());
    if (full.HasStationary && full.Kind != ObjectiveKind::Constant &&
        (full.HasOptimum || full.Kind == ObjectiveKind::Saddle)) {
        t.PointMark = full.HasOptimum ? TMapTheory::Mark::Optimum : TMapTheory::Mark::Saddle;
        t.H = full.Stationary[h];
        t.V = full.Stationary[v];
    }
    const std::array<Real, 4> p = LastPoint(data);
    const TObjectiveAnalysis slice =
        AnalyzeObjective(SliceCoef(data, pair), data.Direction, 0, 0, {p[h], p[v], 0, 0});
    if (slice.HasStationary && slice.Kind != ObjectiveKind::Constant) {
        t.HasAxes = true;
        t.CentreH = slice.Stationary[0];
        t.CentreV = slice.Stationary[1];
        for (int k = 0; k < 2; ++k)
            t.Axes[static_cast<std::size_t>(k)] = {slice.Eigenvectors[k][0],
                                                   slice.Eigenvectors[k][1]};
    }
    return t;
}

void DrawPlot(const TPlotData& data, const TPlotOptions& options, int width, int height) {
    graph::SetWriteMode(graph::CopyPut);
    graph::SetLineStyle(graph::SolidLn, 0, graph::NormWidth);
    graph::SetTextStyle(graph::DefaultFont, graph::HorizDir, 1);
    graph::SetTextJustify(graph::LeftText, graph::TopText);
    Fill(0, 0, width - 1, height - 1, PlotBackColour);
    const int rows = static_cast<int>(data.Rows.size());
    const bool replay = options.ReplayRows > 0 && options.ReplayRows < rows;
    if (replay) {
        DrawTextLine(2, height - kLineH, width - 2, ReplayCaption(data, options.ReplayRows));
    } else {
        Text(2, height - kLineH, PlotCaption(data, width));
    }
    TPlotData part;
    if (replay) part = FirstRows(data, options.ReplayRows);
    const TPlotData& path = replay ? part : data;
    if (options.View == PlotView::Map) {
        static MapBands bands;
        std::vector<TLegendLabel> labels;
        const TPlotFrame f = LayOutMap(data, options.Pair, width, height, bands, labels);
        if (f.Valid) DrawMap(data, path, options.Pair, f, bands, labels, width);
    } else {
        const TPlotFrame f = PassFrame(data, width, height);
        if (f.Valid) DrawPasses(path, f, width);
    }
}
