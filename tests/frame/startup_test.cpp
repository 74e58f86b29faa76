// The program's start and end orders: the table of units holds them, the program, the
// stacks and the layers' own starts start their units in the table's order, and at a
// normal end the clean-ups run in the order that follows, after the Ctrl-Break guard
// has let go.
#include "frame/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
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
#include "support/units.h"
#include "tests/frame/frame_fixture.h"
#include "windows/start_windows.h"

namespace {

using Names = std::vector<std::string>;

// The order the toolkit's units start in, the frame last (the heap arena, the run time's
// heap, just before XMS).
const Names kStartOrder = {"Dos",          "Graph",    "Lists",    "FileUtil", "ExitChain",
                           "Mouse",        "GrLayer",  "Error",    "Heap",     "XMS",
                           "VMM",          "WindowsL", "WinsMan",  "TextBuf",  "BreakGuard",
                           "Keyboard",     "HelpData", "GrEdStr",  "Viewer",   "NetMsg",
                           "GrHelp",       "Buttons",  "SetBox",   "Menus",    "IntGuard",
                           "EmergencyKey", "Settings", "FrameDlg", "ComFace"};

// At a normal end: the settings first, the emergency key's hold, the dialogs, help and
// keyboard (the latest started first), the text buffers, the window manager, the window
// objects and the mouse; then the error unit, the memory manager and the signal guard;
// the frame last.
const Names kExitOrder = {"SaveSettings", "EmergencyKey", "GrHelp",  "NetMsg",        "Demo",
                          "Keyboard",     "TextBuf",      "WinsMan", "WinsMan stack", "WindowsL",
                          "Mouse",        "Error",        "VMM",     "IntGuard",      "FrameDone"};

Names Recorded() {
    Names names;
    for (const char* unit : UnitStarts()) names.emplace_back(unit);
    return names;
}

// The table's units of the stack with `top` at its top, in the table's order.
Names TableUpTo(Layer top) {
    Names names;
    for (const UnitRow& row : kUnitRows)
        if (InStack(row.layer, top)) names.emplace_back(row.name);
    return names;
}

// The clean-ups of the stack's units in the order the exit chain runs them: each start
// appends its own or puts them first, and the chain runs from its end.
Names TableExitOrder(Layer top) {
    std::deque<std::string> chain;
    for (const UnitRow& row : kUnitRows) {
        if (!InStack(row.layer, top)) continue;
        for (const UnitExit& exit : row.exits) {
            if (exit.name == nullptr) continue;
            if (exit.first)
                chain.emplace_front(exit.name);
            else
                chain.emplace_back(exit.name);
        }
    }
    return Names(chain.rbegin(), chain.rend());
}

std::string Show(const Names& names) {
    std::string text;
    for (const std::string& n : names) text += n + " ";
    return text;
}

TEST(UnitTable, HoldsTheStartAndExitOrders) {
    EXPECT_EQ(TableUpTo(Layer::Frame), kStartOrder) << Show(TableUpTo(Layer::Frame));
    EXPECT_EQ(TableExitOrder(Layer::Frame), kExitOrder) << Show(TableExitOrder(Layer::Frame));
}

using StartOrder = frametest::FrameTest;

TEST_F(StartOrder, TheUnitsStartInTheTablesOrder) {
    Start({});
    EXPECT_EQ(Recorded(), TableUpTo(Layer::Frame)) << Show(Recorded());
}

// Each stack, as the test fixtures and the demonstrations start it, and each layer's
// own start: exactly the table's units, in the table's order.
TEST(UnitTable, StacksAndLayerStartsStartTheTablesUnitsInItsOrder) {
    std::string error;
    auto h = host::HeadlessHost::Create(host::HeadlessOptions{}, error);
    ASSERT_TRUE(h) << error;
    host::SetHost(std::move(h));
    const UnitStart quiet{.memory = {.reportShortage = false}};
    struct Case {
        const char* name;
        Names units;
        std::function<void()> start;
    };
    auto alone = [](Layer layer) {
        Names names;
        for (const UnitRow& row : kUnitRows)
            if (row.layer == layer) names.emplace_back(row.name);
        return names;
    };
    const Case cases[] = {
        {"support stack", TableUpTo(Layer::Support),
         [&] { StartUnits<StackUpTo(Layer::Support)>(quiet); }},
        {"memory stack", TableUpTo(Layer::Memory),
         [&] { StartUnits<StackUpTo(Layer::Memory)>(quiet); }},
        {"graphics stack", TableUpTo(Layer::Graphics),
         [&] { StartUnits<StackUpTo(Layer::Graphics)>(quiet); }},
        {"windows stack", TableUpTo(Layer::Windows),
         [&] { StartUnits<StackUpTo(Layer::Windows)>(quiet); }},
        {"dialogs stack", TableUpTo(Layer::Dialogs),
         [&] { StartUnits<StackUpTo(Layer::Dialogs)>(quiet); }},
        {"support", alone(Layer::Support), [] { StartSupport(0, nullptr); }},
        {"memory", alone(Layer::Memory), [] { StartMemory({.reportShortage = false}); }},
        {"graphics", alone(Layer::Graphics), [] { StartGraphics(0, nullptr); }},
        {"windows", alone(Layer::Windows), [] { StartWindows(); }},
        {"dialogs", alone(Layer::Dialogs), [] { StartDialogs(); }},
    };
    for (const Case& c : cases) {
        ClearUnitStarts();
        c.start();
        EXPECT_FALSE(c.units.empty()) << c.name;
        EXPECT_EQ(Recorded(), c.units) << c.name << ": " << Show(Recorded());
    }
    ClearExitProcs();
    host::SetHost(nullptr);
}

std::string gSteps;

void NoteStep(const char* name) {
    gSteps += std::string(name) + (BreakGuardActive() ? "+" : "") + " ";
}

using ExitOrder = frametest::FrameTest;

// The Ctrl-Break guard ("+" while it holds Ctrl-Break) has let go before the chain runs.
TEST_F(ExitOrder, AtANormalEndTheCleanUpsRunInTheirOrderAfterTheGuardHasLetGo) {
    Start({});
    ASSERT_TRUE(BreakGuardActive());
    std::string expected;
    for (const std::string& step : kExitOrder) expected += step + " ";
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
        ::testing::ExitedWithCode(0), "\\[" + expected + "\\]");
}

}  // namespace
