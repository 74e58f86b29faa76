// The headless host: no display. Input comes from a script, time is a virtual
// clock that the script's waits and the program's own waits advance, and pictures
// are saved as PNG files.
//
// Script, one step a line (blank lines and lines starting with # are skipped):
//   key NAME            a key press (see ParseKeyName: "F1", "Alt+X", "Ctrl+Y", "ж")
//   text TEXT           the UTF-8 text typed character by character
//   move X Y            pointer to screen pixel X, Y
//   click X Y [BUTTON]  move, press and release (left, right or middle; left default)
//   press X Y [BUTTON]  move and press
//   release X Y [BUTTON] move and release
//   wait MS             the user does nothing for MS milliseconds
//   shot NAME           the visual page with the cursor as NAME.png in the shots folder
//                       (made when missing; without a shots folder the step does nothing)
//   wheel up|down [N]   the mouse wheel turned N notches (1 when not given)
//   busy                waits until the program works without asking for input (a
//                       running search tells the host so); the next step is then
//                       taken at once, as after a wait. A program that waits for
//                       input instead passes the step after 10 s of virtual time.
//   waitfile PATH       holds the program, in real time, until the file PATH exists:
//                       nothing runs meanwhile, not even idle work, and the virtual clock
//                       stands still (for tests that drive several running programs).
//                       When it does not appear within the hold limit, the host says so
//                       on standard error and drops the rest of the script.
// Pacing: a step is taken when the program waits for input; the step right after
// a wait is taken as soon as the wait has run out, whatever the program is doing,
// except a key (other than Ctrl+Pause, Alt+Pause): it is read the next time the
// program asks for input, as a key typed in the window is, or polls from work it
// reports (a running search takes keys in as it goes).
// When the program waits for input after the last step, the host says so on
// standard error and asks the program to end (input.h end handler). With a shots
// folder, Finish() saves the last picture as final.png.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace host {

struct ScriptStep {
    enum Kind { Key, Move, Press, Release, Wheel, Wait, Shot, WaitFile, Busy } kind = Key;
    KeyInput key;      // Key
    int x = 0, y = 0;  // Move, Press, Release
    unsigned button = kButtonLeft;
    int ms = 0;        // Wait
    int notches = 0;   // Wheel: positive up (away from the user)
    std::string name;  // Shot: the picture name; WaitFile: the path
    int line = 0;      // script line it came from
};

// Parses a script; false with "line N: reason" in `error` on the first bad line.
bool ParseScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error);

struct HeadlessOptions {
    std::string script;    // script text (empty: no input at all)
    std::string shotsDir;  // where shots and final.png go (empty: no pictures)
    bool mouse = true;     // false: no pointer
    // Longest real time a waitfile step holds the program, in ms (0: the file must
    // be there already). OptionsFromEnvironment sets WaitFileLimitMs.
    int waitFileLimitMs = 0;
};
constexpr int WaitFileLimitMs = 60000;

class HeadlessHost : public Host {
  public:
    struct Tone {
        int hz;
        std::uint64_t onMs, offMs;
        bool sounding;
    };

    // Options from the environment: OPTIGRAD_SCRIPT (file), OPTIGRAD_SHOTS (folder),
    // OPTIGRAD_MOUSE=0; waitfile steps hold at most WaitFileLimitMs. False with a
    // reason when the script cannot be read or parsed.
    static bool OptionsFromEnvironment(HeadlessOptions& options, std::string& error);
    static std::unique_ptr<HeadlessHost> Create(const HeadlessOptions& options, std::string& error);
    // OptionsFromEnvironment, then Create; nullptr with the reason on failure.
    static std::unique_ptr<HeadlessHost> FromEnvironment(std::string& error);

    const char* Name() const override { return "headless"; }
    bool Scripted() const override { return true; }
    bool OpenScreen(int width, int height, std::string& error) override;
    void CloseScreen() override;
    void Present(const Frame& frame) override;
    bool NextEvent(Event& ev, int timeoutMs, bool askingForInput) override;
    std::uint64_t ClockMs() override { return clock_; }
    void Elapse(std::uint64_t ms) override {
        clock_ += ms;
        busy_ = true;
    }
    void Waited(std::uint64_t ms) override { clock_ += ms; }
    unsigned LockKeys() override { return locks_; }
    void ToneOn(int hz) override;
    void ToneOff() override;
    bool PointerPresent() const override { return mouse_; }
    void PointerPosition(int& x, int& y) const override;
    void WarpPointer(int x, int y) override;
    void SetCursor(const CursorImage* image, bool visible, int page) override;
    void Finish() override;

    // For tests and tools.
    const std::vector<Tone>& Tones() const { return tones_; }
    bool ScriptDone() const { return next_ >= steps_.size(); }
    // Writes the last presented page (with the cursor) as a PNG; false on failure.
    bool SavePicture(const std::string& path) const;
    // The last presented page with the cursor, as palette indices (empty: none).
    std::vector<std::uint8_t> Picture(int& width, int& height) const;

  private:
    HeadlessHost() = default;
    bool StepIsDue(const ScriptStep& step, bool askingForInput) const;
    bool Deliver(const ScriptStep& step, Event& ev);
    void TakeShot(const std::string& name);
    void HoldForFile(const std::string& path);

    std::vector<ScriptStep> steps_;
    std::size_t next_ = 0;
    bool waitStarted_ = false;
    std::uint64_t waitUntil_ = 0;
    bool timedStep_ = false;        // the current step follows a wait that has run out
    bool busy_ = false;             // the program has reported work since the last poll
    std::uint64_t busyWaited_ = 0;  // ms the program has waited for input at a busy step
    std::uint64_t clock_ = 0;
    unsigned locks_ = 0;
    std::vector<Tone> tones_;
    bool mouse_ = true;
    int px_ = 0, py_ = 0;
    std::string shotsDir_;
    int waitFileLimitMs_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;  // last presented page
    Rgb palette_[16];
    int page_ = 0;
    bool hasCursor_ = false, cursorVisible_ = false;
    int cursorPage_ = 0;
    CursorImage cursor_;
    bool finished_ = false;
    bool endReported_ = false;
};

}  // namespace host
