// The headless host: script input, virtual clock, PNG pictures.
#include "platform/host_headless.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/png_writer.h"

namespace host {
namespace {

// The views point into the line's own storage, so they stay valid only as long as that text does.
// ParseLine relies on this when it turns a word's address back into an offset in the line.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        // False only when trailing blanks end the line, so no empty word is ever stored and
        // w[0][0] in ParseLine is safe on a non-empty list.
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// Limits of an input script: a file that never ends (/dev/zero) or a line of a
// hundred megabytes is refused, not read into memory.
constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;
// Counted in bytes, after ParseScript has taken off the line end.
constexpr std::size_t kMaxScriptLine = 4096;
constexpr std::size_t kShownChars = 80;
// The last part of a script wait that passes poll by poll (see NextEvent).
constexpr std::uint64_t kPolledStretchMs = 10000;
// How long a busy step waits for the work while the program asks for input instead.
constexpr std::uint64_t kBusyPatienceMs = 10000;

// Script text as an error message shows it: at most 80 characters, control bytes
// and DEL as \xNN, "..." when cut.
std::string Shown(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < kShownChars; ++i) {
        // The unsigned type matters: as a signed char, the bytes of Cyrillic UTF-8 would be
        // negative, pass the test below 32 and come out as hex.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 32 || c == 127) {
            // Four characters and the closing NUL fit: a tab, for example, becomes \x09.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (s.size() > kShownChars) out += "...";
    return out;
}

// Reads at most `limit` bytes; false when the stream holds more.
bool ReadLimited(std::istream& in, std::size_t limit, std::string& out) {
    out.clear();
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually comes up short and sets the fail bit, yet gcount still tells how
        // many bytes arrived, so the tail of the file is kept.
        out.append(buf, static_cast<std::size_t>(in.gcount()));
        // Checked after each block, so the text overshoots the limit by at most one buffer before
        // reading stops.
        if (out.size() > limit) return false;
    }
    // Also reached when the stream broke off with an error. The caller has to ask in.bad() to tell
    // that from a normal end.
    return true;
}

bool Number(std::string_view s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole word must be digits with an optional minus: "12x", "+5", an empty word and a value
    // too large for int all fail.
    return ec == std::errc() && p == s.data() + s.size();
}

// Leaves the button alone when the name is unknown.
bool ButtonName(std::string_view s, unsigned& button) {
    if (s == "left")
        button = kButtonLeft;
    else if (s == "right")
        button = kButtonRight;
    else if (s == "middle")
        button = kButtonMiddle;
    else
        return false;
    return true;
}

// Splits UTF-8 text into characters (invalid bytes become U+FFFD).
std::vector<char32_t> Utf8Chars(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence. 0 marks a byte that cannot start one,
        // such as a stray continuation byte.
        std::size_t n = c < 0x80             ? 1
                        : (c & 0xE0) == 0xC0 ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 0;
        // The second test catches a sequence cut off by the end of the text, before the loop below
        // could read past it.
        if (n == 0 || i + n > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte; each continuation byte then adds six. For "ж"
        // (D0 B6): 0x10, then 0x10 << 6 | 0x36 = 0x436.
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (std::size_t k = 1; k < n; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        // After a broken sequence only the lead byte is skipped, so the following byte is looked
        // at afresh: D0 41 gives U+FFFD and then "A".
        i += ok ? n : 1;
    }
    return out;
}

// Shared by move, click, press and release. The coordinates may lie off the screen or be negative
// here, because the screen size is not known until the program runs; Deliver clamps them.
bool ParsePointerStep(const std::vector<std::string_view>& w, ScriptStep& step, std::string& why) {
    if (w.size() < 3 || w.size() > 4 || !Number(w[1], step.x) || !Number(w[2], step.y)) {
        why = "нужны X и Y";
        return false;
    }
    // Without a fourth word the step keeps the left button it was created with.
    if (w.size() == 4 && !ButtonName(w[3], step.button)) {
        why = "неизвестная кнопка \"" + Shown(w[3]) + "\"";
        return false;
    }
    return true;
}

// One line into steps; false with a reason.
bool ParseLine(std::string_view line, int lineNo, std::vector<ScriptStep>& steps,
               std::string& why) {
    const std::vector<std::string_view> w = Words(line);
    // The order counts: w[0] exists only when the list is not empty. Blank lines and comments
    // succeed without adding a step.
    if (w.empty() || w[0][0] == '#') return true;
    ScriptStep step;
    // Kept in every step made from this line, so one line of several steps shares one number.
    step.line = lineNo;
    const std::string_view verb = w[0];
    if (verb == "key") {
        if (w.size() != 2 || !ParseKeyName(w[1], step.key)) {
            why = "неизвестная клавиша";
            return false;
        }
        step.kind = ScriptStep::Key;
        steps.push_back(step);
    } else if (verb == "text") {
        // Only blanks can stand before the verb, so the first "text" found is the verb itself.
        const std::size_t at = line.find("text") + 4;
        // Drops exactly one separator and keeps further blanks as typed text: "text" with two
        // blanks and "a" types a blank and an "a". A bare "text" leaves nothing and adds no steps.
        std::string_view text = line.substr(at < line.size() ? at + 1 : line.size());
        while (!text.empty() && (text.back() == '\r')) text.remove_suffix(1);
        // Each character becomes a key step of its own, so the program receives them one event at
        // a time. After a wait, only the first one counts as the timed step.
        for (char32_t ch : Utf8Chars(text)) {
            step.kind = ScriptStep::Key;
            step.key = KeyInput{};
            step.key.ch = ch;
            steps.push_back(step);
        }
    } else if (verb == "move" || verb == "click" || verb == "press" || verb == "release") {
        // ParsePointerStep would accept a fourth word as a button, which has no meaning for a
        // move.
        if (verb == "move" && w.size() != 3) {
            why = "нужны X и Y";
            return false;
        }
        if (!ParsePointerStep(w, step, why)) return false;
        if (verb == "move") {
            step.kind = ScriptStep::Move;
            steps.push_back(step);
        }
        // A click passes through both this block and the next, giving a press and then a release
        // as two separate events at the same place.
        if (verb == "click" || verb == "press") {
            step.kind = ScriptStep::Press;
            steps.push_back(step);
        }
        if (verb == "click" || verb == "release") {
            step.kind = ScriptStep::Release;
            steps.push_back(step);
        }
    } else if (verb == "wait") {
        // Zero is allowed: such a wait runs out at once but still makes the next step a timed one.
        if (w.size() != 2 || !Number(w[1], step.ms) || step.ms < 0) {
            why = "нужно число миллисекунд";
            return false;
        }
        step.kind = ScriptStep::Wait;
        steps.push_back(step);
    } else if (verb == "shot") {
        // The name becomes a file in the shots folder: no folders, no NUL (the file
        // name would end there, without ".png").
        if (w.size() != 2 || w[1].find('/') != std::string_view::npos || w[1] == ".." ||
            w[1].find('\0') != std::string_view::npos) {
            why = "нужно имя картинки";
            return false;
        }
        step.kind = ScriptStep::Shot;
        step.name = std::string(w[1]);
        steps.push_back(step);
    } else if (verb == "wheel") {
        int n = 1;
        // The tests run from left to right, so w[1] and w[2] are read only when they exist.
        // Without a count, n stays 1.
        if (w.size() < 2 || w.size() > 3 || (w[1] != "up" && w[1] != "down") ||
            (w.size() == 3 && (!Number(w[2], n) || n < 1 || n > 100))) {
            why = "нужно up или down и число щелчков";
            return false;
        }
        step.kind = ScriptStep::Wheel;
        // The sign carries the direction: "wheel down 3" is stored as -3.
        step.notches = w[1] == "up" ? n : -n;
        steps.push_back(step);
    } else if (verb == "busy") {
        if (w.size() != 1) {
            why = "после busy ничего не пишется";
            return false;
        }
        step.kind = ScriptStep::Busy;
        steps.push_back(step);
    } else if (verb == "waitfile") {
        // The path is the rest of the line, so that it may hold blanks.
        if (w.size() < 2) {
            why = "нужен путь к файлу";
            return false;
        }
        // The words are views into the line, so the difference of the addresses is the offset
        // where the path starts.
        const std::size_t from = static_cast<std::size_t>(w[1].data() - line.data());
        const std::size_t to =
            static_cast<std::size_t>(w.back().data() - line.data()) + w.back().size();
        step.kind = ScriptStep::WaitFile;
        // Runs from the start of the second word to the end of the last one: blanks inside the
        // path survive, blanks after it are dropped.
        step.name = std::string(line.substr(from, to - from));
        steps.push_back(step);
    } else {
        why = "неизвестный шаг \"" + Shown(verb) + "\"";
        return false;
    }
    return true;
}

}  // namespace

bool ParseScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error) {
    // Steps left from an earlier parse are removed first. After a failure the list still holds the
    // steps of the lines before the bad one, so callers must go by the result.
    steps.clear();
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line feed. Then the whole rest is taken, which empties the text
        // and ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxScriptLine) {
            error = "строка " + std::to_string(lineNo) + ": длиннее " +
                    std::to_string(kMaxScriptLine) + " байт: \"" + Shown(line) + "\"";
            return false;
        }
        std::string why;
        if (!ParseLine(line, lineNo, steps, why)) {
            error = "строка " + std::to_string(lineNo) + ": " + why;
            return false;
        }
    }
    return true;
}

// Only reads the script text; its steps are checked later, in Create. Unset variables leave the
// defaults: no script, no pictures, mouse present.
bool HeadlessHost::OptionsFromEnvironment(HeadlessOptions& options, std::string& error) {
    options = HeadlessOptions{};
    options.waitFileLimitMs = WaitFileLimitMs;
    if (const char* shots = std::getenv("OPTIGRAD_SHOTS")) options.shotsDir = shots;
    if (const char* mouse = std::getenv("OPTIGRAD_MOUSE"))
        options.mouse = std::strcmp(mouse, "0") != 0;
    // An empty value counts as no script, the same as an unset variable.
    if (const char* script = std::getenv("OPTIGRAD_SCRIPT"); script && *script) {
        // Opened without waiting (a FIFO would hold the start for ever) and taken only
        // when it is a regular file.
        const int fd = ::open(script, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0) ::close(fd);
            error = std::string("Не могу прочитать сценарий ввода ") + script;
            return false;
        }
        ::close(fd);
        if (!S_ISREG(st.st_mode)) {
            error = std::string("Сценарий ввода ") + script + " - не обычный файл";
            return false;
        }
        std::ifstream in(script, std::ios::binary);
        if (!in) {
            error = std::string("Не могу прочитать сценарий ввода ") + script;
            return false;
        }
        if (!ReadLimited(in, kMaxScriptBytes, options.script)) {
            error = std::string("Сценарий ввода ") + script + " длиннее " +
                    std::to_string(kMaxScriptBytes >> 20) + " МиБ";
            // Throws away the part already read, so that a refused script does not stay in the
            // options.
            options.script.clear();
            return false;
        }
        // Reaching the end of the file also sets the fail bit, so only the bad bit tells a real
        // read error from a normal end.
        if (in.bad()) {
            error = std::string("Не могу прочитать сценарий ввода ") + script;
            return false;
        }
    }
    return true;
}

std::unique_ptr<HeadlessHost> HeadlessHost::FromEnvironment(std::string& error) {
    HeadlessOptions options;
    if (!OptionsFromEnvironment(options, error)) return nullptr;
    return Create(options, error);
}

std::unique_ptr<HeadlessHost> HeadlessHost::Create(const HeadlessOptions& options,
                                                   std::string& error) {
    // The constructor is private, which std::make_unique could not call, hence the plain new.
    std::unique_ptr<HeadlessHost> h(new HeadlessHost());
    std::string why;
    if (!ParseScript(options.script, h->steps_, why)) {
        error = "Сценарий ввода, " + why;
        return nullptr;
    }
    h->mouse_ = options.mouse;
    h->shotsDir_ = options.shotsDir;
    // A negative limit becomes 0: a waitfile step then looks for the file once and does not sleep.
    h->waitFileLimitMs_ = std::max(options.waitFileLimitMs, 0);
    return h;
}

bool HeadlessHost::OpenScreen(int width, int height, std::string&) {
    width_ = width;
    height_ = height;
    // The page starts out filled with colour index 0, so a shot taken before the first Present has
    // pixels to show.
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return true;
}

// Nothing is released: the last page stays in memory, so Finish and SavePicture still work after
// the screen has closed.
void HeadlessHost::CloseScreen() {}

// Copies the whole frame, so the caller's buffer need not outlive the call. The size is taken from
// the frame and replaces the one given to OpenScreen.
void HeadlessHost::Present(const Frame& frame) {
    width_ = frame.width;
    height_ = frame.height;
    page_ = frame.page;
    // Must come before the copy, which writes straight into this buffer. Rows are stored without
    // gaps here, while the frame's rows lie pitch bytes apart, hence one copy for each row.
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y)
        std::memcpy(&pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)],
                    frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch,
                    static_cast<std::size_t>(width_));
    std::copy(frame.palette, frame.palette + 16, palette_);
}

// Returns true when the step yields an event for the program. On false the step is used up, and
// NextEvent goes straight on to the next one.
bool HeadlessHost::Deliver(const ScriptStep& step, Event& ev) {
    ev = Event{};
    switch (step.kind) {
        case ScriptStep::Key:
            ev.kind = EventKind::Key;
            ev.key = step.key;
            // Only a lock key pressed alone, with no character and no modifier, flips its state;
            // every further press flips it back.
            if (step.key.ch == 0 && !(step.key.mods & (kModCtrl | kModAlt | kModShift))) {
                if (step.key.key == KeyId::CapsLock) locks_ ^= kLockCaps;
                if (step.key.key == KeyId::NumLock) locks_ ^= kLockNum;
                if (step.key.key == KeyId::ScrollLock) locks_ ^= kLockScroll;
            }
            return true;
        case ScriptStep::Move:
        case ScriptStep::Press:
        case ScriptStep::Release:
            // Without a mouse the step is dropped silently, so one script can run with and without
            // a pointer.
            if (!mouse_) return false;
            // Keeps the pointer on the page: on a page 640 wide, x = 700 becomes 639. The inner
            // max keeps the range valid while the width is still 0.
            px_ = std::clamp(step.x, 0, std::max(width_ - 1, 0));
            py_ = std::clamp(step.y, 0, std::max(height_ - 1, 0));
            ev.kind = step.kind == ScriptStep::Move    ? EventKind::PointerMove
                      : step.kind == ScriptStep::Press ? EventKind::ButtonDown
                                                       : EventKind::ButtonUp;
            ev.x = px_;
            ev.y = py_;
            ev.button = step.button;
            return true;
        case ScriptStep::Wheel:
            if (!mouse_) return false;
            ev.kind = EventKind::Wheel;
            ev.wheel = step.notches;
            // A wheel step has no coordinates of its own; it happens where the pointer was last
            // put.
            ev.x = px_;
            ev.y = py_;
            return true;
        case ScriptStep::Shot:
            TakeShot(step.name);
            return false;
        case ScriptStep::WaitFile:
            HoldForFile(step.name);
            return false;
        case ScriptStep::Wait:
        case ScriptStep::Busy:
            return false;
    }
    return false;
}

// The step after a wait that has run out comes at once, whatever the program is
// doing, as a click or a break key would; any other key is typed then but, as in
// the window, read only when the program asks for input: a key typed while the
// program is busy (a flash, a flush of the type-ahead) is not taken and dropped.
bool HeadlessHost::StepIsDue(const ScriptStep& step, bool askingForInput) const {
    // An ordinary step is never due by itself; NextEvent hands it out only when the program waits
    // for input.
    if (!timedStep_) return false;
    if (step.kind != ScriptStep::Key || askingForInput) return true;
    return step.key.key == KeyId::Pause;  // Ctrl-Break and the emergency key
}

// Walks the script from next_ until a step yields an event, a wait has time left, or a step must
// be held back. Virtual time moves here by no more than the caller's time-out, except when a long
// wait is shortened.
bool HeadlessHost::NextEvent(Event& ev, int timeoutMs, bool askingForInput) {
    const bool waiting = timeoutMs > 0;
    std::uint64_t spent = 0;  // of this call's time-out, on the script's waits
    // A poll from work the program reported (Elapse): a busy step may pass, and a
    // key due now is typed into the work's own polling, as in the window.
    const bool working = busy_;
    // One report of work lets one busy step pass; a second busy step in a row needs a new report,
    // or the patience to run out.
    bool busyLeft = busy_;
    busy_ = false;
    while (next_ < steps_.size()) {
        const ScriptStep& step = steps_[next_];
        if (step.kind == ScriptStep::Wait) {
            // The end of the wait is fixed when the step is first reached. Later calls continue
            // the same wait, and time added by Elapse or Waited counts towards it.
            if (!waitStarted_) {
                waitStarted_ = true;
                waitUntil_ = clock_ + static_cast<std::uint64_t>(step.ms);
            }
            if (clock_ < waitUntil_) {
                // A long wait passes in one step while the program waits for input;
                // only its last stretch goes poll by poll, so that what runs while
                // the program is idle (a blinking caret, a message check) sees time
                // pass as before and a wait of days costs no processor time.
                const std::uint64_t left = waitUntil_ - clock_;
                const auto timeout = static_cast<std::uint64_t>(std::max(timeoutMs, 0));
                // What is left of this call's time-out after earlier waits in the same call; the
                // comparison keeps the unsigned subtraction from wrapping.
                std::uint64_t budget = spent < timeout ? timeout - spent : 0;
                // With "wait 25000" and a 50 ms time-out, the first call moves the clock by 15000.
                // The remaining 10000 then pass 50 at a time, in 200 calls.
                if (askingForInput && left > kPolledStretchMs)
                    budget = std::max(budget, left - kPolledStretchMs);
                const std::uint64_t passed = std::min(left, budget);
                clock_ += passed;
                spent += passed;
                // The call's time is already spent in full, so the clock must not be moved again
                // at the end of the function.
                if (clock_ < waitUntil_) return false;
            }
            waitStarted_ = false;
            // Lets the next step come without a request for input. The mark lasts for one step;
            // even a shot or a dropped pointer step uses it up.
            timedStep_ = true;
            ++next_;
            continue;
        }
        if (step.kind == ScriptStep::Busy) {
            if (!busyLeft) {
                // A program that waits for input instead of working never holds the
                // script for ever: after kBusyPatienceMs of waiting the step passes.
                if (!(askingForInput && waiting)) break;
                const auto timeout = static_cast<std::uint64_t>(timeoutMs);
                const std::uint64_t budget = spent < timeout ? timeout - spent : 0;
                // Takes no more than the patience still left: with a 50 ms time-out, 200 calls use
                // up the 10000 ms.
                const std::uint64_t passed = std::min(kBusyPatienceMs - busyWaited_, budget);
                clock_ += passed;
                spent += passed;
                busyWaited_ += passed;
                if (busyWaited_ < kBusyPatienceMs) return false;
            }
            busyLeft = false;
            // Reset so that the next busy step starts with its full patience.
            busyWaited_ = 0;
            timedStep_ = true;
            ++next_;
            continue;
        }
        // An ordinary step needs a real wait for input. A mere poll with time-out 0 takes only a
        // timed step, which keeps a program that polls in a loop from racing through the script.
        if (!(StepIsDue(step, askingForInput || working) || (askingForInput && waiting))) break;
        timedStep_ = false;
        // Moves on before Deliver, because HoldForFile may set next_ to the end of the script and
        // that value must stand.
        ++next_;
        if (Deliver(step, ev)) return true;
    }
    // A poll, or a wait that does not ask for input, does not end the program: work begun by the
    // last step can finish first.
    if (next_ >= steps_.size() && askingForInput && waiting) {
        if (!endReported_) {
            endReported_ = true;
            std::fprintf(stderr, "optigrad: сценарий ввода кончился, а программа ждет ввода\n");
        }
        ev = Event{};
        // Returned again on each later wait for input; only the message is limited to one.
        ev.kind = EventKind::Quit;
        return true;
    }
    // The program waited its whole time-out without an event. What the script's waits already used
    // is taken off, so that no millisecond counts twice.
    if (waiting) clock_ += static_cast<std::uint64_t>(timeoutMs) - spent;
    return false;
}

void HeadlessHost::HoldForFile(const std::string& path) {
    using Clock = std::chrono::steady_clock;
    // Measured on the real clock, since the file comes from outside and the virtual clock does not
    // move here.
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(waitFileLimitMs_);
    for (;;) {
        std::error_code ignored;
        // Looked at before the deadline, so a file that is already there is accepted even with a
        // limit of 0. An error while looking counts as not there yet.
        if (std::filesystem::exists(path, ignored)) return;
        if (Clock::now() >= giveUp) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::fprintf(stderr, "optigrad: файл %s так и не появился; остаток сценария ввода отброшен\n",
                 path.c_str());
    // Skips all remaining steps, so the next wait for input asks the program to end.
    next_ = steps_.size();
}

void HeadlessHost::ToneOn(int hz) {
    // A new tone ends the one still sounding, so at most the last entry of the list is ever open.
    ToneOff();
    // The end time equals the start until ToneOff fills it in, so it means something only once
    // sounding is false.
    tones_.push_back({hz, clock_, clock_, true});
}

void HeadlessHost::ToneOff() {
    if (!tones_.empty() && tones_.back().sounding) {
        tones_.back().offMs = clock_;
        tones_.back().sounding = false;
    }
}

void HeadlessHost::PointerPosition(int& x, int& y) const {
    x = px_;
    y = py_;
}

void HeadlessHost::WarpPointer(int x, int y) {
    px_ = x;
    py_ = y;
}

void HeadlessHost::SetCursor(const CursorImage* image, bool visible, int page) {
    // Without an image the old one stays in cursor_ but is no longer drawn.
    hasCursor_ = image != nullptr;
    if (image) cursor_ = *image;
    cursorVisible_ = visible;
    cursorPage_ = page;
}

std::vector<std::uint8_t> HeadlessHost::Picture(int& width, int& height) const {
    width = width_;
    height = height_;
    // The cursor is drawn into a copy, so the stored page stays as it was presented and the cursor
    // leaves no trace on it.
    std::vector<std::uint8_t> out = pixels_;
    if (out.empty() || !mouse_ || !hasCursor_ || !cursorVisible_ || cursorPage_ != page_)
        return out;
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            // The hot spot, not the corner of the image, lies on the pointer: at px_ = 100 with
            // hotX = 2, column 0 falls on x = 98. Parts beyond the edge are skipped.
            const int x = px_ - cursor_.hotX + col, y = py_ - cursor_.hotY + row;
            if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
            // The highest bit of a mask row is its leftmost pixel.
            const unsigned bit = 0x8000u >> col;
            std::uint8_t& p = out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                  static_cast<std::size_t>(x)];
            // A clear screen bit blackens the pixel, then a set cursor bit inverts its four colour
            // bits. Clear and set gives 15, set and set turns 3 into 12, and set and clear leaves
            // the page visible.
            if (!(cursor_.screenMask[row] & bit)) p = 0;
            if (cursor_.cursorMask[row] & bit) p ^= 15;
        }
    return out;
}

bool HeadlessHost::SavePicture(const std::string& path) const {
    int w = 0, h = 0;
    const std::vector<std::uint8_t> indices = Picture(w, h);
    // No page exists before OpenScreen or Present, so there is nothing to write.
    if (indices.empty()) return false;
    std::vector<std::uint32_t> rgb(indices.size());
    Frame frame;
    frame.pixels = indices.data();
    frame.width = w;
    frame.height = h;
    frame.pitch = w;
    frame.palette = palette_;
    ConvertFrame(frame, rgb.data(), w);
    return WritePng(path, w, h, rgb.data(), w);
}

void HeadlessHost::TakeShot(const std::string& name) {
    if (shotsDir_.empty()) return;
    std::error_code ignored;
    // The error is ignored here because a folder that could not be made shows up as a failed save
    // below.
    std::filesystem::create_directories(shotsDir_, ignored);
    const std::string path = shotsDir_ + "/" + name + ".png";
    if (!SavePicture(path))
        std::fprintf(stderr, "optigrad: не могу записать картинку %s\n", path.c_str());
}

void HeadlessHost::Finish() {
    // Makes a second call harmless: final.png is written only once.
    if (finished_) return;
    finished_ = true;
    // Closes a tone still sounding, so every entry in the list has its end time.
    ToneOff();
    if (!shotsDir_.empty() && !pixels_.empty()) TakeShot("final");
}

}  // namespace host
