// A random window-operation driver: a seeded sequence of opens, selections,
// releases, closes, moves and zooms through the window manager, the way the dialogs
// and the mouse reach windows (moves and zooms only on the window just selected).
// The tests say what a new window holds and what they check after each step.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace harness {

class RandomWindows {
  public:
    struct Plan {
        std::vector<uint32_t> styles;  // a new window takes one of these
        int steps = 40;
        std::size_t fewestOpen = 1;  // with fewer windows open, the step opens one
        int kinds = 7;               // 7: every operation; 6: no restore
        int spreadX = 500, spreadY = 250, smallest = 60;  // where new windows go, how small
        const char* title = "W";
        // A new window (created, not yet open): opens and fills it.
        std::function<void(RandomWindows&, uint32_t)> opened;
        // After a selection.
        std::function<void(RandomWindows&)> selected;
        // The zoom of a selected window (default: maximised).
        std::function<void(uint32_t)> zoom;
        // After every step; false stops the run.
        std::function<bool(RandomWindows&)> stepped;
    };

    RandomWindows(Plan plan, unsigned seed) : plan_(std::move(plan)), rng_(seed) {}

    // Runs the steps; false when `stepped` stopped it.
    bool Run();
    // A number from 0 to n - 1 from the run's sequence.
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    // "operation:handle " for every step so far, to name a failing sequence.
    const std::string& Log() const { return log_; }

  private:
    void Step();

    Plan plan_;
    std::mt19937 rng_;
    std::string log_;
    std::vector<uint32_t> open_;
};

}  // namespace harness
