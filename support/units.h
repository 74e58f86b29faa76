// The table of units: every unit of the program in its start order, one row each with
// its name (as its start records it, NoteUnitStart), its layer, the procedure that
// starts it and the clean-ups that start registers on the exit chain (as the exit watch
// names them). The program's start-up, the layers' starts, the test stacks and gradtable
// all start their units from this table, so the order is written here only.
//
// The table is read at compile time: StartUnits<set> calls the start procedures of the
// rows in the set and refers to no other row's, so that a program links only the units
// it starts (gradtable no window, a windows test no dialog). Code that looks at the
// rows at run time reads kUnitRows, which holds everything but the start procedures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

// The layers, bottom up. The application core stands on the support layer only; the
// shell on everything.
enum class Layer : std::uint8_t { Support, Memory, Graphics, Windows, Dialogs, Frame, Core, Shell };

// How the memory layer starts: the arena's size, the XMS store, the shortage report.
struct MemoryStart {
    std::uint32_t heapBytes = 0;  // 0: OPTIGRAD_HEAP or the default size
    int xmsKilobytes = -1;        // below 0: OPTIGRAD_XMS (and its fault switch) or the default
    bool reportShortage = true;   // MsgOnMemError and HaltOnMemError
    void (*wait)() = nullptr;     // how the shortage report waits for Enter (MemWaitProc)
};

// What a start procedure is given.
struct UnitStart {
    int argc = 0;  // the program's arguments (the DOS unit's and the switches')
    const char* const* argv = nullptr;
    MemoryStart memory{};
    // A program's start, not a test's: the leftovers of this user's killed copies are
    // removed, the installed help is loaded and the error unit sounds and leaves the
    // graphics screen through the layers above it.
    bool program = false;
};

using UnitInit = void (*)(const UnitStart& start);

// A clean-up a start registers: appended to the chain (it runs before everything
// registered earlier) or put first (it runs after everything else).
struct UnitExit {
    const char* name = nullptr;
    bool first = false;
};
constexpr UnitExit Appended(const char* name) {
    return {name, false};
}
constexpr UnitExit PutFirst(const char* name) {
    return {name, true};
}

struct Unit {
    const char* name;
    Layer layer;
    UnitInit init;
    std::array<UnitExit, 2> exits{};
};

// The start procedures of the rows, one per unit, each defined beside its layer's
// start (support/start_support.cpp, memory/start_memory.cpp, …).
namespace unitstart {
void Dos(const UnitStart&);
void Lists(const UnitStart&);
void FileUtil(const UnitStart&);
void ExitChain(const UnitStart&);
void Error(const UnitStart&);
void Heap(const UnitStart&);
void XMS(const UnitStart&);
void VMM(const UnitStart&);
void Graph(const UnitStart&);
void Mouse(const UnitStart&);
void GrLayer(const UnitStart&);
void Keyboard(const UnitStart&);
void WindowsL(const UnitStart&);
void WinsMan(const UnitStart&);
void HelpData(const UnitStart&);
void GrEdStr(const UnitStart&);
void Viewer(const UnitStart&);
void GrHelp(const UnitStart&);
void Buttons(const UnitStart&);
void SetBox(const UnitStart&);
void Menus(const UnitStart&);
void TextBuf(const UnitStart&);
void BreakGuard(const UnitStart&);
void NetMsg(const UnitStart&);
void IntGuard(const UnitStart&);
void EmergencyKey(const UnitStart&);
void Settings(const UnitStart&);
void FrameDlg(const UnitStart&);
void ComFace(const UnitStart&);
void Objective(const UnitStart&);
void Search(const UnitStart&);
void Report(const UnitStart&);
void SearchRun(const UnitStart&);
void SearchWatch(const UnitStart&);
void DialogSeam(const UnitStart&);
void Optimize(const UnitStart&);
void AppDialogs(const UnitStart&);
void ResultOutput(const UnitStart&);
}  // namespace unitstart

// The start order. It crosses the layers (the text buffers and the Ctrl-Break guard
// before the keyboard, the network messages between the viewer and the help viewer),
// and each start registers its own clean-up, so the order of the clean-ups at the end
// follows from this one.
inline constexpr Unit kUnits[] = {
    {"Dos", Layer::Support, &unitstart::Dos},
    {"Graph", Layer::Graphics, &unitstart::Graph},
    {"Lists", Layer::Support, &unitstart::Lists},
    {"FileUtil", Layer::Support, &unitstart::FileUtil},
    {"ExitChain", Layer::Support, &unitstart::ExitChain},
    {"Mouse", Layer::Graphics, &unitstart::Mouse, {Appended("Mouse")}},
    {"GrLayer", Layer::Graphics, &unitstart::GrLayer},
    {"Error", Layer::Support, &unitstart::Error, {PutFirst("Error")}},
    {"Heap", Layer::Memory, &unitstart::Heap},
    {"XMS", Layer::Memory, &unitstart::XMS},
    {"VMM", Layer::Memory, &unitstart::VMM, {PutFirst("VMM")}},
    {"WindowsL", Layer::Windows, &unitstart::WindowsL, {Appended("WindowsL")}},
    {"WinsMan",
     Layer::Windows,
     &unitstart::WinsMan,
     {Appended("WinsMan stack"), Appended("WinsMan")}},
    {"TextBuf", Layer::Frame, &unitstart::TextBuf, {Appended("TextBuf")}},
    {"BreakGuard", Layer::Frame, &unitstart::BreakGuard},
    {"Keyboard", Layer::Graphics, &unitstart::Keyboard, {Appended("Keyboard"), Appended("Demo")}},
    {"HelpData", Layer::Dialogs, &unitstart::HelpData},
    {"GrEdStr", Layer::Dialogs, &unitstart::GrEdStr},
    // After the edit field: the viewer's hooks replace its text forms.
    {"Viewer", Layer::Dialogs, &unitstart::Viewer},
    {"NetMsg", Layer::Frame, &unitstart::NetMsg, {Appended("NetMsg")}},
    // Sets the buttons' help hook, which their start leaves alone.
    {"GrHelp", Layer::Dialogs, &unitstart::GrHelp, {Appended("GrHelp")}},
    {"Buttons", Layer::Dialogs, &unitstart::Buttons},
    {"SetBox", Layer::Dialogs, &unitstart::SetBox},
    {"Menus", Layer::Dialogs, &unitstart::Menus},
    // After every other unit has set its signal handlers.
    {"IntGuard", Layer::Frame, &unitstart::IntGuard, {PutFirst("IntGuard")}},
    {"EmergencyKey", Layer::Frame, &unitstart::EmergencyKey, {Appended("EmergencyKey")}},
    {"Settings", Layer::Frame, &unitstart::Settings},
    {"FrameDlg", Layer::Frame, &unitstart::FrameDlg},
    // After the network messages: the frame takes their hooks.
    {"ComFace",
     Layer::Frame,
     &unitstart::ComFace,
     {PutFirst("FrameDone"), Appended("SaveSettings")}},
    {"Objective", Layer::Core, &unitstart::Objective},
    {"Search", Layer::Core, &unitstart::Search},
    {"SearchRun", Layer::Shell, &unitstart::SearchRun},
    {"SearchWatch", Layer::Shell, &unitstart::SearchWatch},
    {"Report", Layer::Core, &unitstart::Report},
    {"DialogSeam", Layer::Shell, &unitstart::DialogSeam},
    {"Optimize", Layer::Shell, &unitstart::Optimize},
    {"AppDialogs", Layer::Shell, &unitstart::AppDialogs},
    {"ResultOutput", Layer::Shell, &unitstart::ResultOutput},
};
inline constexpr std::size_t kUnitCount = sizeof(kUnits) / sizeof(kUnits[0]);

// A set of the table's rows.
struct UnitSet {
    std::uint64_t rows = 0;  // bit i: row i of kUnits
    constexpr bool Has(std::size_t row) const { return ((rows >> row) & 1U) != 0; }
    constexpr UnitSet operator|(UnitSet other) const { return {rows | other.rows}; }
};
static_assert(kUnitCount <= 64, "a unit set holds 64 rows");

// Whether a layer is part of the stack with `top` at its top.
constexpr bool InStack(Layer layer, Layer top) {
    if (top == Layer::Core) return layer == Layer::Support || layer == Layer::Core;
    return layer <= top;
}

// The units of the layers from the support layer up to `top`.
consteval UnitSet StackUpTo(Layer top) {
    UnitSet set;
    for (std::size_t row = 0; row < kUnitCount; ++row)
        if (InStack(kUnits[row].layer, top)) set.rows |= std::uint64_t{1} << row;
    return set;
}

// The units of one layer.
consteval UnitSet LayerAlone(Layer layer) {
    UnitSet set;
    for (std::size_t row = 0; row < kUnitCount; ++row)
        if (kUnits[row].layer == layer) set.rows |= std::uint64_t{1} << row;
    return set;
}

// The unit of that name; a name the table does not have stops the build.
consteval UnitSet UnitNamed(std::string_view name) {
    for (std::size_t row = 0; row < kUnitCount; ++row)
        if (kUnits[row].name == name) return {std::uint64_t{1} << row};
    throw "no unit of that name";
}

namespace unitrows {

template <UnitSet units, std::size_t row>
void StartRow(const UnitStart& start) {
    if constexpr (units.Has(row)) {
        constexpr UnitInit init = kUnits[row].init;
        init(start);
    }
}

template <UnitSet units, std::size_t... row>
void StartRows(const UnitStart& start, std::index_sequence<row...>) {
    (StartRow<units, row>(start), ...);
}

}  // namespace unitrows

// Starts the units of the set in the table's order.
template <UnitSet units>
void StartUnits(const UnitStart& start) {
    unitrows::StartRows<units>(start, std::make_index_sequence<kUnitCount>{});
}

// The rows as the program may read them at run time (names, layers, clean-ups).
struct UnitRow {
    const char* name;
    Layer layer;
    std::array<UnitExit, 2> exits;
};
inline constexpr std::array<UnitRow, kUnitCount> kUnitRows = [] {
    std::array<UnitRow, kUnitCount> rows{};
    for (std::size_t row = 0; row < kUnitCount; ++row)
        rows[row] = {kUnits[row].name, kUnits[row].layer, kUnits[row].exits};
    return rows;
}();
