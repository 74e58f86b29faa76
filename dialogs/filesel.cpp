// File selector: the two windows over the directory listing (dialogs/dirlist).
#include "dialogs/filesel.h"

#include "dialogs/gredstr.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/fileutil.h"
#include "support/strutil.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

namespace {

// Lets the user pick a file by typing a name or walking through directories. FileSelector opens a
// name window and a listing window and alternates between them: a name without wildcards ends the
// selection at once, any other goes to ListingLoop, which rescans whenever a directory is entered.
// FileSelState carries the shared state, and ScanDirectory fills its entries and its lines in the
// same order, so line n of the listing is entry n - 1.
constexpr int kListSlotBase = 2;  // the listing's private slot copies this one
constexpr int kListCharSize = 4;

bool HasWildcards(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

// Directory part (with its closing "/"), name part and extension (with its ".").
void SplitName(const std::string& path, std::string& dir, std::string& name, std::string& ext) {
    const size_t slash = path.find_last_of('/');
    dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string rest = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only the last dot counts: "src/a.tar.gz" splits into "src/", "a.tar" and ".gz".
    const size_t dot = rest.find_last_of('.');
    if (dot == std::string::npos || rest == "." || rest == "..") {
        name = rest;
        ext.clear();
    } else {
        name = rest.substr(0, dot);
        ext = rest.substr(dot);
    }
    // "." and ".." name directories, so they move into the directory part: ".." gives "../" and an
    // empty name, for which FileSelector puts in "*.*".
    if (rest == "." || rest == "..") {
        dir += rest + "/";
        name.clear();
    }
}

// The viewer font setting replaced by the selector's for as long as it runs.
struct FontSwitch {
    FontSetting saved;
    int slot = 0;
    FontSwitch() {
        saved = GrLayer().Fonts.Viewer;
        if (GrLayer().Fonts.FileSelector.Size != 0)
            GrLayer().Fonts.FileSelector.Size = static_cast<uint8_t>(graph::GetMaxY() / 250 + 4);
        GrLayer().Fonts.Viewer = GrLayer().Fonts.FileSelector;
        slot = GrNewSlot(kListSlotBase);
        // The slot's own scale stays; the user character scale is not applied.
        if (slot != 0) GrSetSlotScale(slot, 0, 0, 0, 0, kListCharSize);
    }
    ~FontSwitch() {
        if (slot != 0) GrDeleteSlot(slot);
        GrLayer().Fonts.Viewer = saved;
    }
};

enum class Outcome { AskAgain, Chosen, End };

// Lists the directory until a file is chosen, the listing is left with Esc (ask
// for the name again) or closed.
Outcome ListingLoop(FileSelState& st, std::string& dir, const std::string& mask, std::string& name,
                    TListHead* result, bool& escaped, int slot) {
    for (;;) {
        const int err = ScanDirectory(st, dir, mask);
        // A folder the user may not enter sends him back to the name line, as a
        // missing one does, rather than closing the selector.
        if (err == dosFileNotFound || err == dosPathNotFound || err == dosAccessDenied)
            return Outcome::AskAgain;
        if (err != 0) return Outcome::End;
        WinSetTitle(dir + mask, st.listWindow);
        st.lines->Position = 1;
        const int n = ChooseLine(st.lines, escaped, slot, st.listWindow);
        const bool valid = n >= 1 && n <= static_cast<int>(st.entries.size());
        if (EditField().LastExitKey == kc::Enter) {
            if (!valid) return Outcome::AskAgain;
            const TDirEntry& e = st.entries[static_cast<size_t>(n - 1)];
            if (e.attr & faDirectory) {
                dir = AddSlash(Trim(dir)) + e.hostName;
                continue;
            }
            ListAddStr(result, AddSlash(dir) + e.hostName);
            escaped = false;
            return Outcome::Chosen;
        }
        if (EditField().LastExitKey == kc::Esc) {
            if (n >= 1) name = dir + mask;
            return Outcome::AskAgain;
        }
        return Outcome::End;
    }
}

}  // namespace

int ScanDirectory(FileSelState& st, std::string& dir, const std::string& mask) {
    if (const int error = ListDirectory(st.entries, dir, mask); error != 0) {
        st.error = error;
        return error;
    }
    WinSelect(st.listWindow);
    FormatEntries(st.entries, st.lines);
    return 0;
}

void OpenNameWindow(FileSelState& st) {
    SetTitleBarHeight();
    const int bh = WinMetric().ButtonHeight;
    // A ButtonHeight of 14 gives 60 pixels, from row 40 to row 99.
    const int height = 4 * bh + 2 * 2;
    // Corners are inclusive: 480 pixels wide and height pixels high.
    st.nameWindow = WinCreate(80, 40, 80 + 480 - 1, static_cast<int16_t>(40 + height - 1), "",
                              "Введите имя файла(можно использовать * и ?)"_cp, wsClose);
    WinOpen(st.nameWindow);
    WinAddDraw(st.nameWindow, RedrawLabel, nullptr);
}

// The name line holds this many characters.
constexpr uint8_t kNameLineLength = 255;

// A name that fills the name line may have been cut there (the field takes no more),
// and a part of a host path between two "/" is no longer than a file name may be:
// such a name would be another file's, so it is refused, never cut.
bool NameTooLong(const std::string& name) {
    if (name.size() >= kNameLineLength) return true;
    const std::string host = HostPath(name);
    for (std::size_t start = 0; start < host.size();) {
        std::size_t end = host.find('/', start);
        if (end == std::string::npos) end = host.size();
        if (end - start > MaxNameComponent) return true;
        start = end + 1;
    }
    return false;
}

void AskFileName(FileSelState& st, std::string& name, bool& escaped) {
    for (;;) {
        WinSelect(st.nameWindow);
        WinSetTitle(name, st.nameWindow);
        if (WindowRec* w = WinFind(st.nameWindow)) {
            const int slot = WinDrawIndex(w->Core, RedrawLabel);
            if (slot > 0) WinAttach(st.nameWindow, slot, nullptr, LabelAttachment);
        }
        uint32_t report = 0;
        GrEdStrProposed(5, 3, kNameLineLength, name, escaped, hrClose, report, st.nameWindow);
        name = ExpandUserHome(Trim(name));
        if (escaped || !NameTooLong(name)) return;
        InfoBox("Ошибка !"_cp,
                "\rИмя файла слишком длинное !\r\rНе больше 254 символов,\rа между двумя / -"
                " не больше 255 байт.\r"_cp);
    }
}

void FileSelector(const std::string& initial, TListHead*& result, bool& escaped, bool askFirst) {
    std::string name = initial;
    escaped = false;
    FileSelState st;
    if (!result) ListNew(result);
    ListNew(st.lines);
    if (!HasWildcards(name) || name.empty()) askFirst = true;

    if (!askFirst) OpenNameWindow(st);
    st.listWindow =
        WinCreate(36, 18, 360, static_cast<int16_t>(graph::GetMaxY() - 18), "", "", wsFull);
    WinOpen(st.listWindow);
    if (askFirst) OpenNameWindow(st);
    {
        FontSwitch fonts;
        WinSelect(st.listWindow);
        WinAccept(st.listWindow);
        bool running = true;
        while (running) {
            if (askFirst) AskFileName(st, name, escaped);
            askFirst = true;
            if (escaped) break;
            std::string dir, base, ext;
            SplitName(name, dir, base, ext);
            if (base.empty()) {
                base.assign(1, '*');  // not = "*": GCC 12 warns falsely (-Wrestrict) on that
                ext = ".*";
            }
            const std::string mask = base + ext;
            name = dir + mask;
            if (!HasWildcards(name) && !name.empty()) {
                ListAddStr(result, name);
                break;
            }
            switch (ListingLoop(st, dir, mask, name, result, escaped, fonts.slot)) {
                case Outcome::AskAgain:
                    break;
                case Outcome::Chosen:
                case Outcome::End:
                    running = false;
                    break;
            }
        }
        WinClose(st.nameWindow);
        WinClose(st.listWindow);
    }
    ListDispose(st.lines);
}

void FileSelect(std::string& name, const std::string& initial, bool& escaped, bool askFirst) {
    TListHead* result = nullptr;
    FileSelector(initial, result, escaped, askFirst);
    // The last entry is the one just chosen. It is copied out before the list goes, and name is
    // written only after initial has been used, so both may be the same string.
    name = result && result->Count > 0 ? ListGetStr(result, result->Count) : std::string();
    ListDispose(result);
}
