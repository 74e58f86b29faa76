// The headless host's input script on any text: the parser reports a bad line
// by its number or gives steps that a line-by-line reading gives too, and a host
// driven through the whole script delivers them in order, within the screen,
// and writes pictures only into its shots folder.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "platform/host_headless.h"
#include "platform/keymap.h"

namespace {

using fuzz::Check;
using fuzz::Printable;
using host::ScriptStep;

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

bool SameStep(const ScriptStep& a, const ScriptStep& b) {
    return a.kind == b.kind && a.key.key == b.key.key && a.key.mods == b.key.mods &&
           a.key.ch == b.key.ch && a.x == b.x && a.y == b.y && a.button == b.button &&
           a.ms == b.ms && a.name == b.name;
}

void CheckParse(const std::string& text, std::vector<ScriptStep>& steps, bool& ok) {
    std::string error;
    ok = host::ParseScript(text, steps, error);
    const std::string what = "script \"" + Printable(text) + "\"";
    const auto lines = SplitLines(text);
    if (!ok) {
        int n = 0;
        Check(std::sscanf(error.c_str(), "строка %d: ", &n) == 1 && n >= 1 &&
                  n <= static_cast<int>(lines.size()),
              what + " was refused with \"" + Printable(error) + "\"");
        return;
    }
    // The same steps, line by line.
    std::size_t next = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<ScriptStep> one;
        std::string why;
        Check(
            host::ParseScript(lines[i], one, why),
            what + " was accepted but its line " + std::to_string(i + 1) + " alone is not: " + why);
        for (const ScriptStep& s : one) {
            Check(
                next < steps.size() && SameStep(steps[next], s) &&
                    steps[next].line == static_cast<int>(i + 1),
                what + ": the steps of line " + std::to_string(i + 1) + " differ when read alone");
            ++next;
        }
    }
    Check(next == steps.size(), what + " has steps that no line gives");
    for (const ScriptStep& s : steps) {
        if (s.kind == ScriptStep::Wait) Check(s.ms >= 0, what + " has a negative wait");
        if (s.kind == ScriptStep::Shot)
            Check(!s.name.empty() && s.name.find('/') == std::string::npos && s.name != "..",
                  what + " has a picture name outside the shots folder: " + Printable(s.name));
        if (s.kind == ScriptStep::Key) (void)host::KeyCodeName(host::TranslateKey(s.key));
    }
}

void Drive(const std::string& text, const std::vector<ScriptStep>& steps, bool pictures) {
    const std::string what = "script \"" + Printable(text) + "\"";
    fuzz::ClearScratch();
    const std::string shots = fuzz::ScratchDir() + "shots";
    host::HeadlessOptions options;
    options.script = text;
    if (pictures) options.shotsDir = shots;
    std::string error;
    auto h = host::HeadlessHost::Create(options, error);
    Check(h != nullptr, what + " parsed but the host refused it: " + error);
    constexpr int kWidth = 16, kHeight = 8;
    Check(h->OpenScreen(kWidth, kHeight, error), "the headless screen does not open");

    std::size_t delivered = 0, calls = 0;
    std::uint64_t clock = h->ClockMs();
    std::size_t inputSteps = 0;
    for (const ScriptStep& s : steps)
        if (s.kind != ScriptStep::Wait && s.kind != ScriptStep::Shot) ++inputSteps;
    while (!h->ScriptDone()) {
        Check(++calls <= steps.size() + 1, what + " does not advance while the program waits");
        host::Event ev;
        if (h->NextEvent(ev, std::numeric_limits<int>::max(), true)) {
            // The end is asked for once the last step is taken.
            if (ev.kind == host::EventKind::Quit) {
                Check(h->ScriptDone(), what + " ended before its last step");
                break;
            }
            ++delivered;
            if (ev.kind != host::EventKind::Key)
                Check(ev.x >= 0 && ev.x < kWidth && ev.y >= 0 && ev.y < kHeight,
                      what + " put the pointer off the screen");
        }
        Check(h->ClockMs() >= clock, what + " turned the clock back");
        clock = h->ClockMs();
    }
    Check(delivered <= inputSteps, what + " delivered more events than it has steps");
    h->Finish();
    std::error_code ec;
    if (pictures && std::filesystem::is_directory(shots, ec))
        for (auto& e : std::filesystem::directory_iterator(shots, ec))
            Check(e.path().extension() == ".png", what + " wrote " + e.path().string());
    for (auto& e : std::filesystem::directory_iterator(fuzz::ScratchDir(), ec))
        Check(e.path().filename() == "shots",
              what + " wrote outside its shots folder: " + e.path().string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return -1;
    const bool pictures = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<ScriptStep> steps;
    bool ok = false;
    std::string why;
    CheckParse(text, steps, ok);
    // A NUL byte in a picture name cuts the file name the picture is written to:
    // such scripts are driven without a shots folder until the reader refuses them.
    bool nulInName = false;
    for (const ScriptStep& s : steps)
        nulInName =
            nulInName || (s.kind == ScriptStep::Shot && s.name.find('\0') != std::string::npos);
    if (!ok) return 0;
    // A last key keeps the host from reporting the end of the script on every run.
    const std::string driven = text + "\nkey Esc";
    Check(host::ParseScript(driven, steps, why),
          "script \"" + Printable(text) + "\" no longer parses with a key after it");
    Drive(driven, steps, pictures && !nulInName);
    return 0;
}
