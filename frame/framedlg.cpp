#include "frame/framedlg.h"

#include <optional>

#include "dialogs/filesel.h"
#include "dialogs/gredstr.h"
#include "dialogs/grhelp.h"
#include "dialogs/setbox.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/mouse.h"
#include "memory/vmm.h"
#include "support/cp866.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/safefile.h"
#include "support/strutil.h"
#include "windows/windowsl.h"
#include "windows/winsman.h"

FrameDlgState& FrameDlg() {
    static FrameDlgState state;
    return state;
}

namespace {

constexpr std::size_t kInputLength = 60;

// The overwrite question's answers.
enum { owNewName = 1, owOverwrite = 2 };

// 1 new name, 2 overwrite, anything else cancel. A name that is a link shows the
// file the link leads to, which is the one to be erased.
int AskOverwrite(const std::string& name, const FilePlace& place) {
    const std::string shown =
        place.ViaLink ? BoxLiteral(place.Path) + "\r(ссылка "_cp + BoxLiteral(name) + ")"
                      : BoxLiteral(name);
    return ChoiceBox("Внимание!"_cp,
                     BoxText("\rФайл "_cp + shown + "\rуже существует !\r"_cp,
                             {"~Н~ОВОЕ ИМЯ"_cp, "~С~ТЕРЕТЬ СТАРЫЙ"_cp, "~О~ТМЕНИТЬ ЗАПИСЬ"_cp}),
                     1);
}

// A link that another user put in a shared folder is not followed: 1 new name,
// anything else cancel.
int AskAboutPlantedLink(const FilePlace& place) {
    return ChoiceBox("Внимание!"_cp,
                     BoxText("\rФайл "_cp + BoxLiteral(place.PlantedLink) +
                                 "\r- ссылка другого пользователя\rв общей папке !\r"_cp,
                             {"~Н~ОВОЕ ИМЯ"_cp, "~О~ТМЕНИТЬ ЗАПИСЬ"_cp}),
                     1);
}

// True to try again. The box says why the file could not be created.
bool AskRetryWrite(const std::string& message, const std::string& reason) {
    return ChoiceBox("Запись"_cp,
                     BoxText("\rОшибка записи на диск !\r"_cp + reason + "\r\r" + message + "\r",
                             {"~П~ОВТОРИТЬ"_cp, "~О~ТМЕНИТЬ"_cp}),
                     1) == 1;
}

// Where the file selector starts after a name that could not be written: the
// listing of its folder (or of the nearest one that exists).
std::string ListingOfFolder(const std::string& name) {
    return ExistingFolderOf(name) + "*.*";
}

// False when the user left the chooser (or there is none); name keeps its value then.
// F1 in the chooser shows `help` (the caller's topic when 0).
bool ChooseName(std::string& name, int32_t help) {
    if (!FrameDlg().FileChooser) return false;
    std::string chosen;
    bool escaped = false;
    {
        std::optional<HelpContext> chooserHelp;
        if (help != 0) chooserHelp.emplace(help);
        FrameDlg().FileChooser(chosen, name, escaped, false);
    }
    if (escaped) return false;
    name = chosen;
    return true;
}

// Whether the file can be written, without changing anything: a new name is made
// exclusively and removed again at once (the writer makes the file whole later, so
// that a failed or abandoned save leaves no file); for a file to be replaced, its
// copy is made beside it and dropped (a replacement that cannot be made there is
// refused now and the old file stays as it is). The I/O result.
int CheckWritable(DosFile& file, const std::string& name, bool replace) {
    DosAssign(file, name, true);
    const int result = replace ? ProbeCopyBeside(name) : ProbeNewFile(name);
    if (result != 0) SetIOResult(result);
    return IOResult();
}

// Where the input window shows its prompt, in its client area.
constexpr int16_t kPromptX = 10, kPromptY = 10;

// The input window's repaint (after it was moved or uncovered): its decoration, a
// blank client area and the prompt where InputLine first drew it, so that the
// prompt keeps its place in the window.
void RedrawPrompt(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    WinRedrawFrame(core);
    GrClearView();
    const auto* prompt =
        static_cast<const std::string*>(WinDrawData(core, RedrawPrompt, LabelAttachment));
    if (!prompt) return;
    if (const GraphStateRec* st = core.DrawState)
        GrSetFont(st->TextFont, st->TextDirection, st->TextCharSize);
    graph::SetColor(GrLayer().DialogTextColor);
    GrOutTextXY(kPromptX, kPromptY, *prompt);
}

}  // namespace

std::string InputLine(const std::string& title, const std::string& prompt, const std::string& hint,
                      std::string& text, bool& cancelled) {
    const std::string shownPrompt = Cap(prompt, kInputLength);
    // Typing stops at 60 characters; a longer text offered (a function of up to 79
    // characters from the command line) is kept whole, never cut to a different one.
    const auto length =
        static_cast<std::uint8_t>(std::min<std::size_t>(std::max(kInputLength, text.size()), 255));
    text = Cap(text, length);
    const std::uint32_t window =
        WinCreate(72, 80, 576, 152, Cap(title, kInputLength), Cap(hint, kInputLength), wsClose);
    WinOpen(window);
    // The window repaints its prompt from this string while it is open, at the
    // place of the first drawing below (a label at the client origin would jump
    // there when the window is dragged).
    const int pair = WinAddDraw(window, &RedrawPrompt, nullptr);
    if (pair > 0) WinAttach(window, pair, const_cast<std::string*>(&shownPrompt), LabelAttachment);
    WinSelect(window);
    graph::SetColor(GrLayer().DialogTextColor);
    {
        MouseHidden hidden;
        GrOutTextXY(kPromptX, kPromptY, shownPrompt);
    }
    const auto x = static_cast<int16_t>(GrTextWidth(shownPrompt) + 2 * kPromptX);
    do {
        InputFieldProposed(x, kPromptY, length, text, cancelled, window);
    } while ((text.empty() || text == "0") && !cancelled);
    WinClose(window);
    return text;
}

void SaveCancelled(const std::string& message) {
    InfoBox("Запись"_cp, "\rЗапись файла \rбыла отменена \rпользователем...\r\r"_cp + message);
}

bool AskSaveFile(std::string& name, DosFile& file, const std::string& message, bool choose,
                 int32_t chooserHelp) {
    IOResult();  // a result left by an earlier operation must not decide this one
    FrameDlg().SaveReplacesOld = false;
    for (;;) {
        if (choose && !ChooseName(name, chooserHelp)) return false;
        name = ExpandUserHome(Trim(name));
        if (name.empty()) return false;
        FilePlace place;
        const int found = FindFilePlace(name, place);
        if (!place.PlantedLink.empty()) {
            if (AskAboutPlantedLink(place) == owNewName) {
                choose = true;
                continue;
            }
            SaveCancelled(message);
            return false;
        }
        const bool exists = found == 0 && place.Exists;
        if (exists) {
            const int answer = AskOverwrite(name, place);
            if (answer == owNewName) {
                // A new name is always asked for, also when the call began with a
                // name of its own: asking the same question again would not help.
                choose = true;
                continue;
            }
            if (answer != owOverwrite) {
                SaveCancelled(message);
                return false;
            }
        }
        bool chooseAgain = false;
        for (int code; (code = CheckWritable(file, name, exists)) != 0;) {
            const bool retry = AskRetryWrite(message, WriteFailureReason(code, name));
            // The next choice starts from the listing of the name's folder, not
            // from a name that cannot be written.
            if (choose) name = ListingOfFolder(name);
            if (!retry) {
                SaveCancelled(message);
                return false;
            }
            if (choose) {
                chooseAgain = true;
                break;
            }
        }
        if (chooseAgain) continue;
        FrameDlg().SaveReplacesOld = exists;
        return true;
    }
}

int DiskErrorBox() {
    const TMemIOErrorFunc previous = VMM().MemIOErrorFunc;
    // A swap-file failure inside the box (its window saves the screen behind it)
    // gets the manager's own answer, never a second box.
    VMM().MemIOErrorFunc = &VMMIOErrorFunc;
    const int code = IOResult();
    VMM().VMMError = static_cast<std::uint16_t>(code);
    if (code == 0) {
        VMM().MemIOErrorFunc = previous;
        return -1;
    }
    int previousShape = 0, ignored = 0;
    MouseSetShape(3, previousShape);
    if (ErrorLogOn) LogError(code, "", "grMemIOErrorFunc from module VMM", 0);
    const std::string text =
        BoxText("~Произошла ошибка ввода/вывода :~\r"_cp + ErrorText(code) + "\r",
                {"~И~гнорировать"_cp, "~П~овторить"_cp, "прекратить ~О~перацию~"_cp,
                 "прекратить п~Р~ограмму"_cp});
    const int answer =
        ChoiceBoxStyled("Ошибка на диске!"_cp, text,
                        static_cast<uint8_t>(FrameDlg().LastDiskChoice), wsModal | wsFrame);
    FrameDlg().LastDiskChoice = static_cast<std::int16_t>(answer);
    MouseSetShape(previousShape, ignored);
    IOResult();
    VMM().VMMError = static_cast<std::uint16_t>(code);
    VMM().MemIOErrorFunc = previous;
    switch (answer) {
        case 2:
            return 2;
        case 4:
            return 0;
        default:
            return 1;
    }
}

void FrameDlgInit() {
    NoteUnitStart("FrameDlg");
    FrameDlg() = FrameDlgState{};
}
