// editors_demo: the edit field, the text viewer with a long list, the file selector
// and the help window, one after the other over the desktop pattern. Enter or Esc
// moves on. For the screen pictures and a look in a real window.
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/buttons.h"
#include "dialogs/filesel.h"
#include "dialogs/gredstr.h"
#include "dialogs/grhelp.h"
#include "dialogs/menus.h"
#include "dialogs/pattern.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "memory/heap.h"
#include "memory/vmm.h"
#include "memory/xms.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/real48.h"
#include "tools/demos/demo_desktop.h"
#include "tools/demos/demo_start.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace {

void StartUnits(int argc, char** argv) {
    StartDemo<DemoLayers::Dialogs>(argc, argv);
}

void OpenDevice() {
    OpenDemoDevice();
    PickButtonColours();
}

void ShowEditField() {
    // Static, because the window is given the address of this string and not a temporary.
    static const std::string prompt = "Функция :"_cp;
    const uint32_t w = WinCreate(72, 80, 576, 152, "Целевая функция"_cp,
                                 "~Enter~ - принять, ~Esc~ - отказ"_cp, wsClose);
    WinOpen(w);
    const int slot = WinAddDraw(w, RedrawLabel, nullptr);
    // The slot WinAddDraw returned ties the prompt to RedrawLabel, which can then find the text
    // when the window is repainted.
    WinAttach(w, slot, const_cast<std::string*>(&prompt), LabelAttachment);
    graph::SetColor(GrLayer().DialogTextColor);
    // The window was opened before RedrawLabel was added, so the prompt is drawn by hand this
    // first time.
    GrOutTextXY(0, 0, prompt);
    std::string text = "F=3+2*x1+12*x2-x1^2-2*x2^2"_cp;
    bool escaped = false;
    // The field starts 10 pixels right of the end of the prompt. Neither text nor escaped is read
    // afterwards, so Enter and Esc lead on alike.
    InputField(static_cast<int16_t>(GrTextWidth(prompt) + 10), 0, 60, text, escaped, w);
    WinClose(w);
}

void LongList() {
    TListHead* list = nullptr;
    ListNew(list);
    ListAddStr(list, "╔═════╤══════════════╤══════════════╤══════════════╗"_cp);
    ListAddStr(list, "║  N  │      x1      │      x2      │      F       ║"_cp);
    ListAddStr(list, "╟─────┼──────────────┼──────────────┼──────────────╢"_cp);
    double x1 = 0, x2 = 0;
    for (int i = 1; i <= 120; ++i) {
        // Each step covers a tenth of the distance left to the maximum of F at x1 = 1, x2 = 3. The
        // first row has x1 = 0.1, x2 = 0.3 and F = 3 + 0.2 + 3.6 - 0.01 - 0.18 = 6.61; later rows
        // close in on F = 22.
        x1 += (1 - x1) * 0.1;
        x2 += (3 - x2) * 0.1;
        const double f = 3 + 2 * x1 + 12 * x2 - x1 * x1 - 2 * x2 * x2;
        char row[160];
        // The row is built directly in code page 866, where B3 is the single and BA the double
        // vertical line, so it needs no _cp.
        std::snprintf(row, sizeof row, "%5d \xB3 %12.6f \xB3 %12.6f \xB3 %12.6f \xBA", i, x1, x2,
                      f);
        ListAddStr(list, std::string("\xBA") + row);
    }
    ListAddStr(list, "╚═════╧══════════════╧══════════════╧══════════════╝"_cp);
    uint32_t w = WinCreate(20, 20, 619, 329, "Результаты поиска"_cp,
                           "Используйте стрелки для просмотра. ~Esc~ - возврат"_cp, wsFull);
    WinOpen(w);
    ViewText(list, w);
    WinClose(w);
    // Disposed only after the window that showed the list is closed.
    ListDispose(list);
}

// A folder with a few directories and files of fixed dates, listed by the selector.
std::string SampleFolder() {
    const std::string root = "/tmp/optigrad-demo-files";
    // The empty name comes first and makes the root, which the other three need as their parent.
    // Results are ignored, so folders left by an earlier run do no harm.
    for (const char* d : {"", "/archive", "/data", "/reports"}) ::mkdir((root + d).c_str(), 0755);
    const struct {
        const char* name;
        int size;
    } files[] = {{"result.txt", 5210},
                 {"notes.txt", 318},
                 {"grad4.txt", 12044},
                 {"optigrad.ini", 1290},
                 {"table.prn", 7702}};
    std::tm t{};
    // tm_mon counts from 0, so 2 is March, and tm_year counts from 1900. mktime takes the fields
    // as local time.
    t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 14, t.tm_hour = 12;
    const std::time_t when = std::mktime(&t);
    for (const auto& f : files) {
        const std::string path = root + "/" + f.name;
        // The temporary stream is closed at the end of this statement, before utime runs; a later
        // write would replace the fixed time with the current one.
        std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(f.size), ' ');
        utimbuf times{when, when};
        ::utime(path.c_str(), &times);
    }
    // The closing slash lets the caller append a file mask directly.
    return root + "/";
}

void FileSelector() {
    std::string name;
    bool escaped = false;
    FileSelect(name, SampleFolder() + "*.*", escaped, false);
}

void PutInt32(std::string& b, size_t at, int32_t v) {
    // Lowest byte first, whatever the machine's own order: 300 is stored as 2C 01 00 00. The
    // caller must leave four bytes free from at.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

// A small help file: one topic that takes in another through a link.
std::string WriteHelpFile() {
    const std::string topic1 =
        "Градиентный метод с постоянным шагом\r\n"
        "\r\n"
        "Программа ищет минимум или максимум\r\n"
        "квадратичной функции двух или четырёх\r\n"
        "переменных. Когда вы ввел`/а/и/о` функцию,\r\n"
        "точку, точность E и шаг h, нажмите F5.\r\n"
        "\r\n"
        "{Смотрите также: клавиши}\r\n"_cp;
    const std::string topic2 =
        "Клавиши:\r\n"
        "  F5     - работа\r\n"
        "  F3     - результаты\r\n"
        "  Alt-X  - выход\r\n"_cp;
    // A header of 256 bytes and two index entries of 44, 344 in all, with the topic texts
    // following. The zero fill covers every byte not set below.
    std::string b(256 + 2 * 44, '\0');
    b[0] = '$';
    std::memcpy(&b[1], "ZOL Help!", 9);
    Real48 v{};
    EncodeReal48(3.0, v);
    // The six bytes of the Real48 fill 10 to 15, just before the topic count at 16.
    std::memcpy(&b[10], v.data(), 6);
    PutInt32(b, 16, 2);
    const std::string names[2] = {"Главная"_cp, "Клавиши"_cp};
    const std::string* texts[2] = {&topic1, &topic2};
    std::string text;
    for (int i = 0; i < 2; ++i) {
        const size_t e = 256 + 44 * static_cast<size_t>(i);
        PutInt32(b, e, i + 1);
        // Positions count from 1 within the joined texts, not from the start of the file. The end
        // is one past the last byte: a first topic of 200 bytes gets 1 and 201, and the second
        // starts at 201.
        PutInt32(b, e + 4, static_cast<int32_t>(text.size() + 1));
        text += *texts[i];
        PutInt32(b, e + 8, static_cast<int32_t>(text.size() + 1));
        // A length byte and then the characters, which leaves 44 - 13 = 31 bytes for a name. Both
        // names take 7 in code page 866; a longer one would run into the next entry or past the
        // buffer.
        b[e + 12] = static_cast<char>(names[i].size());
        std::memcpy(&b[e + 13], names[i].data(), names[i].size());
    }
    const std::string path = "/tmp/optigrad-demo.hlp";
    // The stream is closed when the statement ends, so the file is complete before its path is
    // returned for loading.
    std::ofstream(path, std::ios::binary) << b + text;
    return path;
}

void ShowHelpDemo() {
    LoadHelpFile(WriteHelpFile());
    // 1 is the number WriteHelpFile gives the first index entry.
    ShowHelp(1);
}

}  // namespace

int main(int argc, char** argv) {
    StartUnits(argc, argv);
    host::SetEndHandler([] { Halt(0); });
    OpenDevice();
    OpenDemoDesktop();
    ShowEditField();
    LongList();
    FileSelector();
    ShowHelpDemo();
    Halt(0);
}
