// The program's start and end orders: the units start in their fixed order, each
// layer's own start (which the tests use) agrees with it, and at a normal end the
// clean-ups run in the order that follows, after the Ctrl-Break guard has let go.
#include "frame/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/start_dialogs.h"
#include "frame/emergency.h"
#include "gdi/start_graphics.h"
#include "memory/start_memory.h"
#include "platform/host.h"
#include "platform/host_headless.h"
#include "support/exitchain.h"
#include "support/start_support.h"
#include "tests/frame/frame_fixture.h"
#include "windows/start_windows.h"

namespace {

using Names = std::vector<std::string>;

// The order the units start in.
const Names kStartOrder = {
    "Dos",      "Graph",    "Lists",    "FileUtil",     "ExitChain", "Mouse",    "GrLayer",
    "Error",    "XMS",      "VMM",      "WindowsL",     "WinsMan",   "TextBuf",  "BreakGuard",
    "Keyboard", "HelpData", "GrEdStr",  "Viewer",       "NetMsg",    "GrHelp",   "Buttons",
    "SetBox",   "Menus",    "IntGuard", "EmergencyKey", "Settings",  "FrameDlg", "ComFace"};

Names Recorded() {
    Names names;
    for (const char* unit : UnitStarts()) names.emplace_back(unit);
    return names;
}

std::string Show(const Names& names) {
    std::string text;
    for (const std::string& n : names) text += n + " ";
    return text;
}

// Whether `part` lists units of `whole` in the order `whole` has them.
bool InTheSameOrder(const Names& part, const Names& whole) {
    std::size_t at = 0;
    for (const std::string& unit : part) {
        while (at < whole.size() && whole[at] != unit) ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

using StartOrder = frametest::FrameTest;

TEST_F(StartOrder, TheUnitsStartInTheirFixedOrder) {
    Start({});
    EXPECT_EQ(Recorded(), kStartOrder) << Show(Recorded());
}

// The layers' starts, as the fixtures and demos call them, bottom up.
TEST(LayerStarts, StartTheirUnitsInTheProgramsOrder) {
    std::string error;
    auto h = host::HeadlessHost::Create(host::HeadlessOptions{}, error);
    ASSERT_TRUE(h) << error;
    host::SetHost(std::move(h));
    struct Layer {
        const char* name;
        void (*start)();
    };
    const Layer layers[] = {
        {"support", [] { StartSupport(0, nullptr); }},
        {"memory", [] { StartMemory({.reportShortage = false}); }},
        {"graphics", [] { StartGraphics(0, nullptr); }},
        {"windows", [] { StartWindows(); }},
        {"dialogs", [] { StartDialogs(); }},
    };
    for (const Layer& layer : layers) {
        ClearUnitStarts();
        layer.start();
        EXPECT_FALSE(Recorded().empty()) << layer.name;
        EXPECT_TRUE(InTheSameOrder(Recorded(), kStartOrder))
            << layer.name << ": " << Show(Recorded());
    }
    ClearExitProcs();
    host::SetHost(nullptr);
}

std::string gSteps;

void NoteStep(const char* name) {
    gSteps += std::string(name) + (BreakGuardActive() ? "+" : "") + " ";
}

using ExitOrder = frametest::FrameTest;

// At a normal end: the settings first, the emergency key's hold, the dialogs, help and
// keyboard (the latest started first), the text buffers, the window manager, the window
// objects and the mouse; then the error unit, the memory manager and the signal guard;
// the frame last. The Ctrl-Break guard ("+" while it holds Ctrl-Break) has let go before.
TEST_F(ExitOrder, AtANormalEndTheCleanUpsRunInTheirOrderAfterTheGuardHasLetGo) {
    Start({});
    ASSERT_TRUE(BreakGuardActive());
    EXPECT_EXIT(
        {
            SetExitWatch(&NoteStep);
            host::SetEndHandler(nullptr);
            SetTerminateFunc([](int code) {
                std::fprintf(stderr, "[%s]", gSteps.c_str());
                std::fflush(stderr);
                std::_Exit(code);
            });
            Halt(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[SaveSettings EmergencyKey GrHelp NetMsg Demo Keyboard TextBuf WinsMan "
        "WinsMan stack WindowsL Mouse Error VMM IntGuard FrameDone \\]");
}

}  // namespace
