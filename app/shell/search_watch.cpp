#include "app/shell/search_watch.h"

#include <chrono>

#include "app/core/report.h"
#include "app/core/search.h"
#include "app/shell/search_run.h"
#include "dialogs/menus.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/strutil.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The host hears from the search at least this often (the passes themselves are
// far shorter), ...
constexpr milliseconds kKeepAliveEvery{20};
// ... the search shows that it works once it has run this long, ...
constexpr milliseconds kShowAfter{500};
// ... and then renews the pass count and F this often.
constexpr milliseconds kProgressEvery{250};

constexpr int kHourglassShape = 2;

struct WatchState {
    bool running = false;  // passes are being made since the first poll
    bool shown = false;    // hourglass and progress are on the screen
    Clock::time_point start, lastKeepAlive, lastShown;
    std::uint64_t breaksAtStart = 0;
    std::string savedStatus;
    int savedShape = 0;
};

WatchState w;

void Begin(Clock::time_point now) {
    w.running = true;
    w.shown = false;
    w.start = w.lastKeepAlive = now;
    w.breaksAtStart = host::BreaksSeen();
}

void ShowProgress(std::int64_t passes, Clock::time_point now) {
    if (!w.shown) {
        w.shown = true;
        w.savedStatus = StatusText;
        MouseSetShape(kHourglassShape, w.savedShape);
    }
    w.lastShown = now;
    ShowStatus(SearchProgressText(passes, SearchState.FValue), 0, 0);
}

bool PollWatch(std::int64_t passes) {
    const Clock::time_point now = Clock::now();
    if (!w.running) Begin(now);
    if (now - w.lastKeepAlive < kKeepAliveEvery) return false;
    const auto busy = std::chrono::duration_cast<milliseconds>(now - w.lastKeepAlive);
    w.lastKeepAlive = now;
    if (now - w.start >= kShowAfter && (!w.shown || now - w.lastShown >= kProgressEvery))
        ShowProgress(passes, now);
    host::PumpWhileBusy(static_cast<int>(busy.count()));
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
