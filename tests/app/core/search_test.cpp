// The search on its own: what it tells its sinks, in order, and what it returns.
#include "app/core/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/objective.h"

namespace {

// Every event as one letter: B begin, M moved, R row, H halving, r rest, N notice,
// F final step, C closing row, E close, ? question, P poll.
class EventLog : public TSearchEvents {
  public:
    std::string Log;
    bool Continue = true;
    std::int64_t StopAt = -1;
    std::vector<THalving> Halvings;
    std::vector<SearchNotice> Notices;

    bool Begin() override { return Log += 'B', true; }
    void Moved(const TSearchState&) override { Log += 'M'; }
    void Row(const TSearchState&) override { Log += 'R'; }
    void Halving(const THalving& where, const TSearchState&) override {
        Log += 'H';
        Halvings.push_back(where);
    }
    void Rest() override { Log += 'r'; }
    void Notice(SearchNotice notice, const TBoxText&) override {
        Log += 'N';
        Notices.push_back(notice);
    }
    void FinalStep(const TSearchState&) override { Log += 'F'; }
    void ClosingRow(const TSearchState&) override { Log += 'C'; }
    void Close(SearchOutcome, const TSearchState&) override { Log += 'E'; }
    bool ContinueAtSmallStep(const TSearchState&) override { return Log += '?', Continue; }
    bool StopRequested(std::int64_t passes) override {
        Log += 'P';
        return StopAt >= 0 && passes >= StopAt;
    }
    // The log without the polls, and each pass's move and row as one letter.
    std::string Shape() const {
        std::string shape;
        for (std::size_t i = 0; i < Log.size(); ++i) {
            if (Log[i] == 'P') continue;
            if (Log[i] == 'M' && i + 1 < Log.size() && Log[i + 1] == 'R') continue;
            shape += Log[i];
        }
        return shape;
    }
};

struct SearchSetup {
    const char* objective;
    std::array<Real, 4> start;
    Real eps, step;
    int direction;
};

TSearchState StateFor(const SearchSetup& setup, TFuncCoef& coef) {
    ObjectiveInit();
    EXPECT_TRUE(ParseObjective(setup.objective).Ok) << setup.objective;
    coef = Objective().FuncCoef;
    Objective().FuncCoef = TFuncCoef{};  // the search reads only the coefficients it is given
    TSearchState s;
    s.XStart = setup.start;
    s.X = setup.start;
    s.Eps = setup.eps;
    s.StartStep = setup.step;
    s.Step = setup.step;
    s.Direction = static_cast<std::int16_t>(setup.direction);
    return s;
}

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(SearchEventsTest, EachEndTellsItsSinksInTheOrderTheTableIsBuilt) {
    struct Case {
        const char* what;
        SearchSetup setup;
        SearchOutcome outcome;
        std::string shape;
    };
    const Case cases[] = {
        {"converged",
         {"F=3+2*x1+12*x2-x1^2-2*x2^2", {1, 1, 1, 1}, 0.1, 0.1, 1},
         SearchOutcome::Converged,
         "B" + std::string(10, 'R') + "rE"},
        {"halved twice",
         {"-x1^2", {1, 1, 1, 1}, 0.1, 1.1, 1},
         SearchOutcome::Converged,
         "BRHHRRRrE"},
        {"unbounded", {"x1^2", {1, 1, 1, 1}, 0.1, 0.1, 1}, SearchOutcome::Unbounded, "BRrNFCE"},
        {"out of range at once",
         {"F=1.7E38*x1^2", {1.7E38, 0, 0, 0}, 0.1, 1.7E38, 1},
         SearchOutcome::OutOfRange,
         "BrEN"},
        {"out of range at the moved point",
         {"F=1E20*x1", {1, 0, 0, 0}, 0.1, 1E18, 1},
         SearchOutcome::OutOfRange,
         "BRrEN"},
        {"out of range by the move",
         {"F=x1", {1E38, 0, 0, 0}, 0.1, 1E38, 1},
         SearchOutcome::OutOfRange,
         "BMrEN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFuncCoef coef;
        TSearchState s = StateFor(c.setup, coef);
        EventLog log;
        EXPECT_EQ(GradientSearch(coef, s, log), c.outcome);
        EXPECT_EQ(log.Shape(), c.shape);
    }
}

TEST(SearchEventsTest, ASinkThatRefusesTheStartStopsTheSearchBeforeItsFirstPass) {
    struct Refusing : EventLog {
        bool Begin() override { return Log += 'B', false; }
    };
    TFuncCoef coef;
    TSearchState s = StateFor({"x1^2", {2, 1, 1, 1}, 0.1, 0.3, 1}, coef);
    Refusing log;
    EXPECT_EQ(GradientSearch(coef, s, log), SearchOutcome::NotStarted);
    EXPECT_EQ(log.Log, "B");
    EXPECT_EQ(s.FPrev, 4) << "the search had started its state";
}

TEST(SearchEventsTest, APollThatSaysStopEndsTheSearchWithItsNotice) {
    TFuncCoef coef;
    TSearchState s = StateFor({"F=x1", {1, 1, 1, 1}, 0.1, 0.1, 1}, coef);
    EventLog log;
    log.StopAt = 2 * SearchPollPasses;
    EXPECT_EQ(GradientSearch(coef, s, log), SearchOutcome::StoppedByUser);
    EXPECT_EQ(log.Shape(), "B" + std::string(2 * SearchPollPasses - 1, 'R') + "rEN");
    EXPECT_EQ(log.Notices, std::vector<SearchNotice>{SearchNotice::StoppedByUser});
}

// -x1^2 - 1.5*x2^2 with h = 0.7: x2 oscillates with growing amplitude, so after
// four rows a step makes F worse, and from then on every restart from the start
// point is worse than the best value reached: halving follows halving. Each
// halving is followed by a pass that sees no change of F (the start point is
// evaluated twice), and the hundredth such pass ends the search.
TEST(SearchEventsTest, EveryHalvingCountsAsAPassWithoutChangeUpToTheLimit) {
    TFuncCoef coef;
    TSearchState s = StateFor({"-x1^2-1.5*x2^2", {1, 0.1, 1, 1}, 0.001, 0.7, 1}, coef);
    EventLog log;
    EXPECT_EQ(GradientSearch(coef, s, log), SearchOutcome::StoppedAtNoChange);
    std::string halvings;
    for (char c : log.Shape())
        if (c == 'H' || c == 'R') halvings += c;
    EXPECT_EQ(halvings, "RRRR" + Repeat("H", ZeroChangeLimit + 1));
    EXPECT_EQ(log.Notices, std::vector<SearchNotice>{SearchNotice::CannotCompute});
    for (const THalving& h : log.Halvings) EXPECT_EQ(h.RowsBefore, 4);
}

TEST(SearchEventsTest, TheLineLimitCountsTheHeaderRowsAndStepBlocks) {
    TFuncCoef coef;
    TSearchState s = StateFor({"-x1^2", {1, 1, 1, 1}, 0.1, 1.1, 1}, coef);
    // The header's 3 lines, a row, a step block of 3: with one line kept for the
    // bottom line, the limit is reached before the next pass.
    Search().TableLineLimit = 7;
    EventLog log;
    EXPECT_EQ(GradientSearch(coef, s, log), SearchOutcome::TableTooLong);
    EXPECT_EQ(log.Shape(), "BRHrEN");
    Search().TableLineLimit = DefaultTableLineLimit;
}

TEST(SearchEventsTest, AFanTellsEverySinkAndStopsWhenOneSaysStop) {
    TFuncCoef coef;
    TSearchState s = StateFor({"-x1^2-1.5*x2^2", {1, 0.1, 1, 1}, 0.001, 0.7, 1}, coef);
    EventLog first, second;
    second.Continue = false;
    TSearchEventsFan fan({&first, &second});
    EXPECT_EQ(GradientSearch(coef, s, fan), SearchOutcome::StoppedAtSmallStep);
    const std::string shape = first.Shape();
    EXPECT_EQ(second.Shape(), shape);
    EXPECT_EQ(shape.back(), '?');
    EXPECT_EQ(std::count(shape.begin(), shape.end(), '?'), 1);
}

}  // namespace
