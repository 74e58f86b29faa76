// The one way a test starts a stack of layers: a headless host driven by a script, then
// the units of the layers up to the one asked for, from the table of units in the
// program's order (the frame: the program's whole start-up, StartUp).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/startup.h"
#include "platform/host.h"
#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/units.h"

namespace harness {

struct ScriptedHost {
    std::string script{};    // one step a line, as the headless host reads it
    bool mouse = true;       // false: no pointer
    std::string shotsDir{};  // where shot steps write their pictures (empty: nowhere)
    int width = 640;         // the host's screen, opened at once (0: none)
    int height = 350;
    // What the host calls when the script has ended, set with the host before any unit
    // starts (the mouse's start puts its own in place: the program ends normally).
    host::Handler end = nullptr;
};

// Installs a fresh headless host with the script and a fresh input state; nullptr (and
// the test failed) when the host refuses the script.
inline host::HeadlessHost* UseScriptedHost(const ScriptedHost& scripted) {
    host::HeadlessOptions options;
    options.script = scripted.script;
    options.mouse = scripted.mouse;
    options.shotsDir = scripted.shotsDir;
    std::string error;
    std::unique_ptr<host::HeadlessHost> h = host::HeadlessHost::Create(options, error);
    if (!h) {
        ADD_FAILURE() << "the headless host refuses the script: " << error;
        return nullptr;
    }
    if (scripted.width > 0 && !h->OpenScreen(scripted.width, scripted.height, error)) {
        ADD_FAILURE() << "the headless screen does not open: " << error;
        return nullptr;
    }
    host::HeadlessHost* raw = h.get();
    host::SetHost(std::move(h));
    host::InputInit();
    if (scripted.end) host::SetEndHandler(scripted.end);
    return raw;
}

// The host, then every unit of the layers up to `top` (below the frame), as the
// program starts them.
template <Layer top>
host::HeadlessHost* StartStack(const ScriptedHost& scripted, const UnitStart& start = {}) {
    static_assert(top < Layer::Frame, "the frame starts with the whole program: StartProgram");
    host::HeadlessHost* h = UseScriptedHost(scripted);
    if (h) StartUnits<StackUpTo(top)>(start);
    return h;
}

// The program's arguments as the entry point gets them.
class ProgramArgs {
  public:
    ProgramArgs(const std::string& program, const std::vector<std::string>& params) {
        args_.push_back(program);
        args_.insert(args_.end(), params.begin(), params.end());
        for (const std::string& a : args_) argv_.push_back(a.c_str());
    }
    ProgramArgs(const ProgramArgs&) = delete;  // argv points into this one's texts
    ProgramArgs& operator=(const ProgramArgs&) = delete;
    int argc() const { return static_cast<int>(argv_.size()); }
    const char* const* argv() const { return argv_.data(); }

  private:
    std::vector<std::string> args_;
    std::vector<const char*> argv_;
};

// The host, then the whole program's start-up as its entry point runs it.
inline host::HeadlessHost* StartProgram(const ScriptedHost& scripted, const ProgramArgs& args) {
    host::HeadlessHost* h = UseScriptedHost(scripted);
    if (h) StartUp(args.argc(), args.argv());
    return h;
}

}  // namespace harness
