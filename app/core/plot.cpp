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
#include "support/cp866.h"
#include "support/strutil.h"

namespace {

// Room around the plot area: the header and the vertical axis's name above it,
// the tick labels left of it and below it, the horizontal axis's name and the
// line that names the search at the bottom, the legend right of the map.
constexpr int kPlotTop = 24;
// A vertical-axis label of seven characters, its gap and its tick, whole in the picture.
constexpr int kPlotLeft = 2 + 7 * PlotCharWidth + 4 + PlotTickLength;
constexpr int kBelowPlot = 36;
constexpr int kMapLegendWidth = 80;  // at least; wider when a label needs it
// The legend's labels, in pixels right of the map.
constexpr int kLegendLabelX = 23;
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
                at += PlotNumber(d.Rows.back().X[static_cast<std::size_t>(i)]);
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

// F at every pixel centre of the plot area, its range, the levels in it and the
// band of each pixel. Reuses its buffers between drawings.
void ComputeBands(const TPlotData& d, TPlotPair pair, const TPlotFrame& f, TMapBands& m) {
    m.Width = f.Right - f.Left + 1;
    m.Height = f.Bottom - f.Top + 1;
    static std::vector<Real> values;
    values.resize(static_cast<std::size_t>(m.Width) * static_cast<std::size_t>(m.Height));
    Real low = std::numeric_limits<Real>::infinity(), high = -low;
    std::size_t i = 0;
    for (int py = 0; py < m.Height; ++py) {
        const Real v = f.Y0 + (f.Bottom - f.Top - py) / f.ScaleY;
        for (int px = 0; px < m.Width; ++px, ++i) {
            const Real value = MapValue(d, pair, f.X0 + px / f.ScaleX, v);
            values[i] = value;
            if (Finite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    m.Levels = PlotLevels(low, high);
    m.Band.resize(values.size());
    for (i = 0; i < values.size(); ++i)
        m.Band[i] = static_cast<std::uint8_t>(
            std::upper_bound(m.Levels.begin(), m.Levels.end(), values[i]) - m.Levels.begin());
}

std::vector<Real> LabelledLevels(const TPlotFrame& f, const TMapBands& m) {
    const std::size_t every = LegendRowsOf(f, m.Levels.size()).Every;
    std::vector<Real> shown;
    for (std::size_t l = 0; l < m.Levels.size(); l += every) shown.push_back(m.Levels[l]);
    return shown;
}

// The legend's width for these texts: the least one, or wider for a long text.
int LegendRoom(const std::vector<std::string>& texts) {
    int room = kMapLegendWidth;
    for (const std::string& t : texts) room = std::max(room, kLegendLabelX - 1 + PlotTextWidth(t));
    return room;
}

// The labelled levels and where their texts stand, for a legend of `room` pixels
// right of the map. A text that does not fit whole is left out.
std::vector<TLegendLabel> LegendLabelsOf(const TPlotFrame& f, const TMapBands& m, int room) {
    const TLegendRows rows = LegendRowsOf(f, m.Levels.size());
    const std::vector<Real> shown = LabelledLevels(f, m);
    const std::vector<std::string> texts = LegendTexts(shown);
    std::vector<TLegendLabel> labels;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (kLegendLabelX - 1 + PlotTextWidth(texts[i]) > room) continue;
        const int y = f.Bottom - static_cast<int>(i * rows.Every + 1) * rows.Seg + 1;
        labels.push_back({shown[i], texts[i], f.Right + kLegendLabelX, y - 4});
    }
    return labels;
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

}  // namespace

std::string PlotNumber(Real v) {
    return Trim(FitReal(v, 7));
}

int PlotTextWidth(const std::string& text) {
    return static_cast<int>(text.size()) * PlotCharWidth;
}

int PlotClampPixel(Real v) {
    if (!Finite(v)) return v > 0 ? 30000 : -30000;
    return static_cast<int>(std::lround(std::clamp(v, -30000.0, 30000.0)));
}

std::vector<Real> PlotTicks(Real low, Real high, int maxCount, Real minStep) {
    return RoundValues(low, high, maxCount, false, minStep);
}

TLegendRows LegendRowsOf(const TPlotFrame& f, std::size_t levels) {
    const int bands = static_cast<int>(levels) + 1;
    TLegendRows r;
    r.Seg = std::max(1, (f.Bottom - f.Top + 1) / bands);
    r.Every = static_cast<std::size_t>((PlotLineHeight + r.Seg - 1) / r.Seg);
    return r;
}

TPlotFrame LayOutMap(const TPlotData& d, TPlotPair pair, int width, int height, TMapBands& m,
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

TPlotData FirstRows(const TPlotData& d, int n) {
    TPlotData part = d;
    part.Rows.assign(d.Rows.begin(), d.Rows.begin() + n);
    part.Halvings.clear();
    for (const THalving& h : d.Halvings)
        if (h.RowsBefore < n) part.Halvings.push_back(h);
    return part;
}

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
    const std::size_t fits = static_cast<std::size_t>(std::max(0, (width - 2) / PlotCharWidth));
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

TPlotData PlotDataOfLastSearch(SearchOutcome outcome) {
    return PlotDataOf(Search().SearchPath, Objective().FuncCoef, Objective().ObjectiveText,
                      Search().SearchState, outcome);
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
    return f.Left + PlotClampPixel((x - f.X0) * f.ScaleX);
}

int PlotPixelY(const TPlotFrame& f, Real y) {
    return f.Bottom - PlotClampPixel((y - f.Y0) * f.ScaleY);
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
    static TMapBands bands;
    std::vector<TLegendLabel> labels;
    return LayOutMap(data, pair, width, height, bands, labels);
}

std::vector<TLegendLabel> MapLegend(const TPlotData& data, TPlotPair pair, int width, int height) {
    static TMapBands bands;
    std::vector<TLegendLabel> labels;
    LayOutMap(data, pair, width, height, bands, labels);
    return labels;
}

std::vector<std::string> LegendTexts(const std::vector<Real>& levels) {
    std::vector<std::string> texts;
    for (Real v : levels) texts.push_back(PlotNumber(v));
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
