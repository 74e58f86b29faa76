#include "app/shell/search_watch.h"

#include <cstdint>

#include "app/core/report.h"
#include "app/core/search.h"
#include "app/shell/search_run.h"
#include "dialogs/menus.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/strutil.h"

namespace {

// The host hears from the search at least this often (the passes themselves are
// far shorter), ...
constexpr int kKeepAliveEveryMs = 20;
// ... the search shows that it works once it has run this long on the program's
// clock, ...
constexpr std::uint64_t kShowAfterMs = 500;
// ... and then renews the pass count and F this often.
constexpr std::uint64_t kProgressEveryMs = 250;

constexpr int kHourglassShape = 2;

struct WatchState {
    bool running = false;                    // passes are being made since the first poll
    bool shown = false;                      // hourglass and progress are on the screen
    std::uint64_t start = 0, lastShown = 0;  // the program's clock (host::NowMs)
    std::uint64_t breaksAtStart = 0;
    std::string savedStatus;
    int savedShape = 0;
};

WatchState w;

void Begin() {
    w.running = true;
    w.shown = false;
    w.start = host::NowMs();
    w.breaksAtStart = host::BreaksSeen();
    host::BeginWork();
}

void ShowProgress(std::int64_t passes) {
    if (!w.shown) {
        w.shown = true;
        w.savedStatus = Menus().StatusText;
        MouseSetShape(kHourglassShape, w.savedShape);
    }
    w.lastShown = host::NowMs();
    ShowStatus(SearchProgressText(passes, Search().SearchState.FValue), 0, 0);
}

bool PollWatch(std::int64_t passes) {
    if (!w.running) Begin();
    // First the host hears how long the passes took, so that a virtual clock has
    // counted them when the progress is due.
    const bool keepAlive = host::WorkReportDue(kKeepAliveEveryMs);
    if (host::MsSince(w.start) >= kShowAfterMs &&
        (!w.shown || host::MsSince(w.lastShown) >= kProgressEveryMs))
        ShowProgress(passes);
    if (!keepAlive) return false;
    host::PumpWhileBusy();
    // Closing the window has ended the program by now, unless its handler came
    // back; then the search ends too.
    return host::TakeKeyCode(kc::Esc) || host::BreaksSeen() != w.breaksAtStart ||
           host::EndRequested();
}

void RestWatch() {
    if (w.shown) {
        ShowStatus(w.savedStatus, 0, 0);
        int ignored = 0;
        MouseSetShape(w.savedShape, ignored);
    }
    w = WatchState{};
}

// The watch as the search hears it: its polls and its rests.
class Watch : public TSearchEvents {
  public:
    bool StopRequested(std::int64_t passes) override { return PollWatch(passes); }
    void Rest() override { RestWatch(); }
};

Watch watch;

}  // namespace

std::string SearchProgressText(std::int64_t passes, double f) {
    return "Идет поиск: проход "_cp + Trim(NumStr(static_cast<Real>(passes), 1)) +
           ", F = " + Trim(FitReal(f, 12)) + ".  Esc - прервать"_cp;
}

void SearchWatchInit() {
    w = WatchState{};
    SetSearchWatch(&watch);
}
