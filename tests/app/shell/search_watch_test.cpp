// The watch on a running search, on the headless host's virtual clock: the
// progress shows once the search has run half a second on the program's clock and
// is renewed every quarter second, whatever the count of passes; the status line
// comes back when the search ends.
#include "app/shell/search_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/search_run.h"
#include "dialogs/menus.h"
#include "gdi/mouse.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "tests/dialogs/choice_fixture.h"

namespace {

constexpr int kHourglass = 2;

int CurrentShape() {
    int shape = 0, ignored = 0;
    MouseSetShape(0, shape);
    MouseSetShape(shape, ignored);
    return shape;
}

// What the screen showed at one poll of the search, as the watch left it at the
// poll before.
struct Seen {
    std::int64_t passes;
    double f;  // F as the watch finds it at this poll
    std::string status;
    int shape;
};

// Asked before the watch at every poll: the passes took `msPerPoll` of the
// program's time (the headless host is told, as of work), and the search stops
// after `polls` polls.
class Work : public TSearchEvents {
  public:
    Work(host::HeadlessHost& h, std::uint64_t msPerPoll, int polls)
        : host_(h), msPerPoll_(msPerPoll), polls_(polls) {}
    bool StopRequested(std::int64_t passes) override {
        seen.push_back({passes, Search().SearchState.FValue, Menus().StatusText, CurrentShape()});
        host_.Elapse(msPerPoll_);
        // The passes' real time is the machine's, not the test's: it starts over
        // here, so that a loaded machine adds nothing to the time given.
        host::BeginWork();
        return static_cast<int>(seen.size()) >= polls_;
    }
    std::vector<Seen> seen;

  private:
    host::HeadlessHost& host_;
    std::uint64_t msPerPoll_;
    int polls_;
};

class SearchWatchTest : public dlgtest::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(MouseReset());  // the pointer, for the hourglass
        DialogSeamInit();
        ObjectiveInit();
        SearchInit();
        SearchRunInit();
        ReportInit();
        SearchWatchInit();
        SetAppDialogs(&dialogs);
        OpenStatusLine({0, dlgtest::kH - 20, dlgtest::kW - 1, dlgtest::kH - 1});
        ShowStatus(kReady, 0, 0);
        // F = x1 towards a maximum never converges: the search runs until stopped.
        ASSERT_TRUE(ParseObjective("F=x1").Ok);
        Search().SearchState.XStart = {1, 1, 1, 1};
        Search().SearchState.X = Search().SearchState.XStart;
        Search().SearchState.Eps = 0.1;
        Search().SearchState.StartStep = Search().SearchState.Step = 0.1;
        Search().SearchState.Direction = 1;
    }
    void TearDown() override {
        ReportInit();
        DialogSeamInit();
        SearchRunInit();
        DialogTest::TearDown();
    }
    std::vector<Seen> Run(std::uint64_t msPerPoll, int polls) {
        Work work(*host_, msPerPoll, polls);
        EXPECT_EQ(RunSearch(TableLayout::TwoVars, OutputTarget::Nowhere, &work),
                  SearchOutcome::StoppedByUser);
        return work.seen;
    }

    const std::string kReady = "Готов"_cp.str();
    ScriptedDialogs dialogs;
};

// 100 ms a poll: the watch starts at the first poll (100 ms), shows the progress at
// the sixth (600 ms: half a second on) and renews it every third poll after. The
// table gives, for every poll, the poll whose passes and F the status line shows
// when it comes (0: the status line's own text).
TEST_F(SearchWatchTest, TheProgressShowsAfterHalfASecondOnTheVirtualClockAndIsRenewed) {
    const std::vector<Seen> seen = Run(100, 14);
    const std::size_t shownFrom[] = {0, 0, 0, 0, 0, 0, 6, 6, 6, 9, 9, 9, 12, 12};
    ASSERT_EQ(seen.size(), std::size(shownFrom));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("poll " + std::to_string(i + 1));
        EXPECT_EQ(seen[i].passes, static_cast<std::int64_t>(i + 1) * SearchPollPasses);
        const std::size_t from = shownFrom[i];
        const std::string want =
            from == 0 ? kReady : SearchProgressText(seen[from - 1].passes, seen[from - 1].f);
        EXPECT_EQ(cp866::ToUtf8(seen[i].status), cp866::ToUtf8(want));
        EXPECT_EQ(seen[i].shape == kHourglass, from != 0) << "shape " << seen[i].shape;
    }
    EXPECT_EQ(cp866::ToUtf8(Menus().StatusText), cp866::ToUtf8(kReady))
        << "the status line was not put back";
}

// Passes without time on the program's clock show nothing, however many: it is
// the time that counts.
TEST_F(SearchWatchTest, PassesWithoutTimeOnTheClockShowNoProgress) {
    for (const Seen& s : Run(0, 200)) {
        ASSERT_EQ(cp866::ToUtf8(s.status), cp866::ToUtf8(kReady)) << "at " << s.passes << " passes";
        ASSERT_NE(s.shape, kHourglass);
    }
}

}  // namespace
