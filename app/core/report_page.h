// The report page of one search: a single HTML file in UTF-8 that needs nothing
// else (pictures embedded as PNG data, no script, no outside link), with the
// problem, the first passes and every halving told in words, the table exactly as
// the program prints it, the summary, the map and F by pass. gradtable and the
// program write the same page for the same search.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "support/real48.h"

// What the words of the page tell about one block of the table.
struct TReportEvent {
    enum class Kind { Pass, Halving, Closing };
    Kind Type = Kind::Pass;
    int Iteration = 0;
    std::array<Real, 4> X{};     // pass and closing: the point the row shows
    std::array<Real, 4> G{};     // the gradient there
    std::array<Real, 4> HG{};    // the move h*g
    std::array<Real, 4> Next{};  // pass: where the search went; halving: the start point
    Real GNorm = 0, GNormPrev = 0, F = 0, FBest = 0, Step = 0;
    // Halving: the point F was computed at, and whether F got worse there (else F
    // and the norm stood still).
    std::array<Real, 4> At{};
    bool Worse = false;
};

// Keeps the events of the search that runs, as a sink of it: call Start before
// the search.
class ReportRecorder : public TSearchEvents {
  public:
    void Start(const TSearchState& s);
    const std::vector<TReportEvent>& Events() const { return events_; }

    void Row(const TSearchState& s) override;
    void Halving(const THalving& where, const TSearchState& s) override;
    void ClosingRow(const TSearchState& s) override;

  private:
    TReportEvent Of(const TSearchState& s) const;

    std::vector<TReportEvent> events_;
    std::array<Real, 4> point_{};  // where the search stands
};

struct TReportPage {
    std::string Objective;  // code page 866, as the program keeps it (upper-cased)
    TFuncCoef Coef;
    std::array<Real, 4> Start{};
    Real Eps = 0, Step = 0;
    int Direction = 0;
    TableLayout Layout = TableLayout::TwoVars;
    SearchOutcome Outcome = SearchOutcome::Converged;
    std::string Date;                // UTF-8
    std::vector<std::string> Table;  // code page 866, the lines of ResultList
    std::vector<TReportEvent> Events;
    std::string MapPng, PassesPng;  // PNG files as bytes; empty: no picture
    std::string PictureNote;        // UTF-8, said instead of a missing picture
};

// The page, UTF-8.
std::string ReportPageHtml(const TReportPage& page);

// The lines the page's table block holds (UTF-8, the screen glyphs), as
// gradtable prints the table.
std::vector<std::string> ReportTableLines(const TReportPage& page);

// Standard base64 (for the pictures' data addresses).
std::string Base64(const std::string& bytes);

// How many passes the words tell in full before they keep to the halvings, and
// how many halvings at most.
inline constexpr int ReportPassesInWords = 3;
inline constexpr int ReportHalvingsInWords = 20;
