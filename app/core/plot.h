// The search as a picture: a map of F over a plane of two variables in filled
// bands with level lines and the search path over it, or F against the pass
// number. Here what the picture shows and where each part stands; the drawing
// with the graphics library is app/picture/plot_drawing.h, so that the plot
// window and gradtable draw the same pixels for the same search and size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/objective.h"
#include "app/core/search.h"
#include "support/real48.h"

enum class PlotView { Map, FByPass };

// What the picture shows of one search; taken once, after the search.
struct TPlotData {
    std::vector<TPathRow> Rows;
    std::vector<THalving> Halvings;
    TFuncCoef Coef;
    std::string Objective;  // code page 866, as the summary shows it
    int Direction = 0;      // +1 maximum, -1 minimum, 0 never chosen
    int IterCount = 0;
    SearchOutcome Outcome = SearchOutcome::Converged;
    // The step in force when the search ended and the accuracy: what the
    // analysis of the function judges the end by.
    Real FinalStep = 0, Eps = 0;
};

// A search that went `path` on `coef`, ending with `s` and `outcome`.
TPlotData PlotDataOf(const TSearchPath& path, const TFuncCoef& coef, const std::string& objective,
                     const TSearchState& s, SearchOutcome outcome);
// The last search as SearchPath, FuncCoef, ObjectiveText and SearchState hold it.
TPlotData PlotDataOfLastSearch(SearchOutcome outcome);

// The two variables of the map's plane, 0 ... 3. Earlier is the one chosen
// before Later; the horizontal axis is always the lower-numbered one.
struct TPlotPair {
    int Earlier = 0, Later = 1;
    int H() const { return Earlier < Later ? Earlier : Later; }
    int V() const { return Earlier < Later ? Later : Earlier; }
};
// x1-x2 for a function of two variables; with more, the two that moved most
// (their range over the rows), x1-x2 again when nothing moved.
TPlotPair DefaultPair(const TPlotData& data);
// The key 1 ... 4 (variable 0 ... 3): a variable not in the pair replaces the one
// chosen earlier; one already in it changes nothing.
TPlotPair ChoosePairVariable(TPlotPair pair, int variable);

struct TPlotOptions {
    PlotView View = PlotView::Map;
    TPlotPair Pair;
    // The search replayed: 0 (or the number of rows and more) draws it whole;
    // n draws the first n rows on the whole search's frame, the n-th marked as
    // the current point and its row in the caption.
    int ReplayRows = 0;
};

// A caption cut to `fits` characters: first the function at its start (its first
// objectiveLength characters) shortened with "...", then whole words from its
// middle; the last part (after the last ", ", the iterations) and numbers stay whole.
std::string FitCaption(const std::string& text, std::size_t objectiveLength, std::size_t fits);
// The line that names the search at the bottom of a picture `width` pixels wide.
std::string PlotCaption(const TPlotData& data, int width);
// The caption of the replay at row n (1 … rows): the pass, its point, F, the
// step its move was made with and |grad F| (code page 866), as short as the
// table's columns: «Проход 2/10: x1=1 x2=1.8 F=19.12 h=0.1 |gr f|=4.8».
std::string ReplayCaption(const TPlotData& data, int n);

// Where the plot area lies in a picture of a size and which values it shows:
// a value x is at pixel Left + round((x - X0) * ScaleX), y at Bottom - round((y -
// Y0) * ScaleY). Pixels inclusive, relative to the picture's top-left corner.
struct TPlotFrame {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    Real X0 = 0, Y0 = 0;
    Real ScaleX = 1, ScaleY = 1;  // pixels per unit; equal on the map when that fits
    bool Valid = false;           // false when the picture is too small for a plot
};
// The map's frame leaves the legend room for its labels (MapLegend).
TPlotFrame MapFrame(const TPlotData& data, TPlotPair pair, int width, int height);
TPlotFrame PassFrame(const TPlotData& data, int width, int height);
int PlotPixelX(const TPlotFrame& frame, Real x);
int PlotPixelY(const TPlotFrame& frame, Real y);

// The values of the map's level lines: about ten round values strictly inside
// (low, high), none when the range is empty.
std::vector<Real> PlotLevels(Real low, Real high);

// The texts of the legend's levels: as the table shows numbers while those fit
// the legend and tell every two neighbours apart; otherwise each with the fewest
// significant digits (the same for all) that tell them apart, in the shorter of
// the fixed and the exponent form.
std::vector<std::string> LegendTexts(const std::vector<Real>& levels);

// One label of the map's legend: its level, its text and where the text stands
// (its top-left pixel in the picture).
struct TLegendLabel {
    Real Level = 0;
    std::string Text;
    int X = 0, Y = 0;
};
// The labels the map's legend shows, lowest level first: every level, or every
// second ... when the bands are lower than a line of text. The legend is made
// wide enough for the longest; in a picture too narrow for that, a label that
// would not fit whole is left out.
std::vector<TLegendLabel> MapLegend(const TPlotData& data, TPlotPair pair, int width, int height);

// F at a point of the plane: the pair's variables set, the others from the last row.
Real MapValue(const TPlotData& data, TPlotPair pair, Real h, Real v);

// What the map shows of the analysis of the function, in the map's plane: the
// optimum sought (or the saddle point), and the principal axes of the level
// lines drawn (the eigenvectors of H over the pair, with the other variables
// as in the last row) through their centre.
struct TMapTheory {
    enum class Mark { None, Optimum, Saddle };
    Mark PointMark = Mark::None;
    Real H = 0, V = 0;  // the marked point
    bool HasAxes = false;
    Real CentreH = 0, CentreV = 0;
    std::array<std::array<Real, 2>, 2> Axes{};  // unit directions (h, v)
    // Why there is no optimum of the kind sought (code page 866, a few words
    // for the caption); empty when there is one.
    std::string Why;
};
TMapTheory MapTheory(const TPlotData& data, TPlotPair pair);

// Colours of the picture, for tests and the legend.
inline constexpr int PlotBackColour = 15;
inline constexpr int PlotInkColour = 0;    // text, axes, path, pass markers
inline constexpr int PlotLevelColour = 8;  // level lines
inline constexpr int PlotHalvingColour = 13;
inline constexpr int PlotMarkerFace = 15;  // inside the start and last markers
// Cold to warm: the bands from the lowest F to the highest.
inline constexpr int PlotRamp[] = {1, 9, 3, 11, 2, 10, 14, 6, 12, 4, 5};
// Marker half-sizes: the start marker is a square ring, the last one a bigger
// square with a dot, each pass a small dot.
inline constexpr int StartMarkerRadius = 3;
inline constexpr int LastMarkerRadius = 4;
// The optimum: a cross of this half-size in ink on a white halo; the principal
// axes through it are dashed in ink.
inline constexpr int OptimumMarkerRadius = 6;
inline constexpr int PlotAxisColour = 0;

// ---- The layout the drawing follows ---------------------------------------------

// The picture's font cell and the length of an axis's ticks, in pixels.
inline constexpr int PlotCharWidth = 8;
inline constexpr int PlotLineHeight = 10;
inline constexpr int PlotTickLength = 3;
// The legend's colour strip, in pixels right of the map.
inline constexpr int LegendStripLeft = 8, LegendStripRight = 18;

// A number as the axes and the legend show it.
std::string PlotNumber(Real v);
// The width of a text in the picture's font.
int PlotTextWidth(const std::string& text);
// A value as a pixel coordinate, held within what the device takes.
int PlotClampPixel(Real v);
// The round values for an axis's ticks in [low, high]: the smallest step of 1,
// 2, 2.5, 5 times a power of ten (and at least minStep) giving at most maxCount.
std::vector<Real> PlotTicks(Real low, Real high, int maxCount, Real minStep = 0);

// The map's bands: F's levels over the plot area and the band of each pixel.
struct TMapBands {
    int Width = 0, Height = 0;
    std::vector<Real> Levels;
    std::vector<std::uint8_t> Band;  // per pixel of the plot area, row by row
};
// The map's frame, its bands and its legend's labels. The legend widens (and
// the map narrows) while a label would not fit whole; where the map would become
// too small for that, the labels that do not fit are left out instead.
TPlotFrame LayOutMap(const TPlotData& d, TPlotPair pair, int width, int height, TMapBands& m,
                     std::vector<TLegendLabel>& labels);

// How the legend divides the map's height: the height of each band's segment
// and which levels are labelled (every one, or every second ... when the
// segments are lower than a line of text).
struct TLegendRows {
    int Seg = 1;
    std::size_t Every = 1;
};
TLegendRows LegendRowsOf(const TPlotFrame& f, std::size_t levels);

// The first n rows of the search and the halvings among them.
TPlotData FirstRows(const TPlotData& d, int n);
