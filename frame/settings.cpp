/*
 * Keeps one table of settings rows and runs it both ways between the configuration file and the
 * units that hold the values. The table is built at first use; its rows carry plain function
 * pointers that fetch the current value and, for some rows, store a value read from the file.
 * Start-up reading, the reading of the kept problem and the saving at exit each open a text buffer
 * on the file, walk the table in order and close the buffer. Reading at start also sets
 * Fonts.Read, without which the font rows are left out of a save. The kept problem goes through a
 * shared record, because the row functions take no context.
 */
#include "frame/settings.h"

#include <set>
#include <utility>

#include "frame/comface.h"
#include "frame/ini.h"
#include "frame/textbuf.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "memory/vmm.h"
#include "support/cp866.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/strutil.h"
#include "windows/winsman.h"

namespace {

using Kind = SettingKind;
using When = SettingRow::When;

// The row functions have no captures, so whatever they share has to sit here: savedFile is fetched
// by the first row of the table, and read collects the kept rows one by one.
struct SettingsState {
    std::string savedFile;
    NetwarePresentFunc netware = nullptr;
    KeptProblemFunc keptProblem = nullptr;
    KeptProblemRec read;  // filled by ReadKeptProblem through the rows
};

SettingsState& S() {
    static SettingsState state;
    return state;
}

// live is called when the row is written, so it gives the value of that moment, while byDefault is
// worked out once, when the table is built.
SettingRow Live(std::string section, std::string key, Kind kind, SettingValue (*live)(),
                SettingValue byDefault, When when = When::Always) {
    SettingRow row;
    row.section = std::move(section);
    row.key = std::move(key);
    row.kind = kind;
    row.live = live;
    row.byDefault = std::move(byDefault);
    row.when = when;
    return row;
}

// The value travels in byDefault and live stays null; the fixed flag is what keeps WriteRow from
// calling that null pointer.
SettingRow Fixed(std::string section, std::string key, Kind kind, SettingValue value,
                 When when = When::Always) {
    SettingRow row =
        Live(std::move(section), std::move(key), kind, nullptr, std::move(value), when);
    row.fixed = true;
    return row;
}

// kind is not set because a new SettingRow already is a Comment, and when stays Always, so the
// text is written at each save.
SettingRow Comment(std::string section, std::string text) {
    SettingRow row;
    row.section = std::move(section);
    row.key = std::move(text);
    return row;
}

// A font row: read at start into the font setting and written back from it. The rows
// hold plain functions (one pair a font, a kept value), not closures: the table is made
// once and its functions are the smallest code.
SettingRow FontRow(const char* key, SettingValue (*live)(), std::int32_t byDefault,
                   void (*read)(const SettingValue&)) {
    SettingRow row =
        Live("Шрифты"_cp, cp866::FromUtf8(key), Kind::Int, live, byDefault, When::FontsRead);
    row.readAtStart = read;
    return row;
}

// The member pointer is a template argument, not a captured value, so each font gets a plain
// function of its own whose address fits the row's pointer.
template <FontSetting FontSettings::*Field>
SettingValue FontLive() {
    return SettingValue(static_cast<std::int32_t>((GrLayer().Fonts.*Field).Font));
}

// The variant must hold an int32, which the Int branch of ReadRow supplies. The cast keeps the low
// eight bits: 260 would be stored as 4.
template <FontSetting FontSettings::*Field>
void FontRead(const SettingValue& v) {
    (GrLayer().Fonts.*Field).Font = static_cast<uint8_t>(std::get<std::int32_t>(v));
}

template <FontSetting FontSettings::*Field>
SettingRow Font(const char* key) {
    // The default comes from a fresh FontSettings, not from GrLayer, so it does not depend on
    // which fonts are in use when the table is first asked for.
    return FontRow(key, FontLive<Field>, static_cast<std::int32_t>((FontSettings{}.*Field).Font),
                   FontRead<Field>);
}

// The kept problem at exit, as the application gives it.
KeptProblemRec KeptNow() {
    // Called anew for each question: a save with a problem asks once in RowApplies and once in
    // KeptLive for each of the eight kept rows, sixteen calls in all. The installed function must
    // therefore give the same problem throughout a save.
    return S().keptProblem ? S().keptProblem() : KeptProblemRec{};
}

using KeptWrite = std::string (*)(const KeptProblemRec&);
using KeptRead = void (*)(KeptProblemRec&, const std::string&);

// A row of the kept problem: a text written from the problem at exit and read
// back into S().read.
SettingRow KeptRow(const char* key, SettingValue (*live)(), void (*read)(const SettingValue&)) {
    // The default is an empty text, which each reader takes as not given: a real and the sought
    // kind keep what the record holds, and an empty Function means no problem.
    SettingRow row =
        Live("Задача"_cp, cp866::FromUtf8(key), Kind::Text, live, std::string(), When::ProblemKept);
    row.readAtStart = read;
    return row;
}

template <KeptWrite Write>
SettingValue KeptLive() {
    return SettingValue(Write(KeptNow()));
}

template <KeptRead Read>
void KeptReadAtStart(const SettingValue& v) {
    Read(S().read, std::get<std::string>(v));
}

template <KeptWrite Write, KeptRead Read>
SettingRow Kept(const char* key) {
    return KeptRow(key, KeptLive<Write>, KeptReadAtStart<Read>);
}

// A real of the kept problem from its exact text; a text that is no number keeps the
// default.
void ReadKeptReal(const std::string& text, Real& to) {
    int code = 0;
    const Real value = TextToReal(text, code);
    // Both tests must pass before the target is touched: with no x1 in the file the text is empty
    // and Start[0] stays 1.
    if (code == 0 && !text.empty()) to = value;
}

template <Real KeptProblemRec::*Field>
std::string WriteReal(const KeptProblemRec& p) {
    return ExactRealText(p.*Field);
}
template <Real KeptProblemRec::*Field>
void ReadReal(KeptProblemRec& p, const std::string& text) {
    ReadKeptReal(text, p.*Field);
}
template <std::size_t I>
std::string WriteCoordinate(const KeptProblemRec& p) {
    return ExactRealText(p.Start[I]);
}
template <std::size_t I>
void ReadCoordinate(KeptProblemRec& p, const std::string& text) {
    ReadKeptReal(text, p.Start[I]);
}

std::string WriteFunction(const KeptProblemRec& p) {
    return p.Function;
}
void ReadFunction(KeptProblemRec& p, const std::string& text) {
    p.Function = text;
}
std::string WriteSought(const KeptProblemRec& p) {
    return p.Maximum ? "максимум"_cp.str() : "минимум"_cp.str();
}
// Case does not matter, and a text that is neither word changes nothing, so a fresh record keeps
// Maximum true.
void ReadSought(KeptProblemRec& p, const std::string& text) {
    if (UpStr(text) == UpStr("минимум"_cp)) p.Maximum = false;
    if (UpStr(text) == UpStr("максимум"_cp)) p.Maximum = true;
}

// The row order is the order of writing. The two local objects are newly made units that serve
// only as a source of defaults; the lambdas ask the running units instead.
std::vector<SettingRow> BuildTable() {
    const KeyboardUnit keyboard;
    const WinsManState windows;
    const auto fr = When::FontsRead;
    return {
        Live(
            "Пользователь"_cp, "Файл конфигурации"_cp, Kind::Text,
            [] { return SettingValue(S().savedFile); }, std::string()),
        Fixed("Каталоги"_cp, "Картинки"_cp, Kind::Text, std::string()),
        Live(
            "VMM", "HaltOnMemError", Kind::Bool, [] { return SettingValue(VMM().HaltOnMemError); },
            true),
        Live(
            "VMM", "MsgOnMemError", Kind::Bool, [] { return SettingValue(VMM().MsgOnMemError); },
            true),
        Live(
            "VMM", "MinReserve", Kind::Int,
            [] { return SettingValue(static_cast<std::int32_t>(VMM().MinReserve)); },
            static_cast<std::int32_t>(DefaultMinReserve)),
        Live(
            "VMM", "ReservedMemory", Kind::Int,
            [] { return SettingValue(static_cast<std::int32_t>(VMM().ReservedMemory)); },
            static_cast<std::int32_t>(DefaultReservedMemory)),
        Live(
            "VMM", "UseXMS", Kind::Bool, [] { return SettingValue(VMM().MemMode == mmXMS); }, true),
        Live(
            "GDI", "SaveBack", Kind::Bool, [] { return SettingValue(WinsMan().SaveBack); },
            windows.SaveBack),
        Live(
            "GDI", "ReDrawAll", Kind::Bool, [] { return SettingValue(WinsMan().ReDrawAll); },
            windows.ReDrawAll),
        Live(
            "GDI", "UsePages", Kind::Bool, [] { return SettingValue(WinsMan().UsePages); },
            windows.UsePages),
        Live(
            "Звук"_cp, "Звук"_cp, Kind::Bool, [] { return SettingValue(Keyboard().KeyClick); },
            keyboard.KeyClick),
        Live(
            "Звук"_cp, "Длительность"_cp, Kind::Int,
            [] { return SettingValue(static_cast<std::int32_t>(Keyboard().ClickDuration)); },
            static_cast<std::int32_t>(keyboard.ClickDuration)),
        Live(
            "Звук"_cp, "Частота"_cp, Kind::Int,
            [] { return SettingValue(static_cast<std::int32_t>(Keyboard().ClickFrequency)); },
            static_cast<std::int32_t>(keyboard.ClickFrequency)),
        Live(
            "Screen", "ClearColor", Kind::Int,
            [] { return SettingValue(static_cast<std::int32_t>(GrLayer().ClearColor)); },
            std::int32_t{7}),
        Live(
            "Screen", "DoPattern", Kind::Bool, [] { return SettingValue(ComFace().DoPattern); },
            true),
        Live(
            "Шрифты"_cp, "Пропорциональные шрифты"_cp, Kind::Bool,
            [] { return SettingValue(GrLayer().ProportionalFonts); }, true, fr),
        Font<&FontSettings::Viewer>("Шрифт просмотра"),
        Font<&FontSettings::Help>("Шрифт помощи"),
        Font<&FontSettings::Editor>("Шрифт редактора"),
        Font<&FontSettings::Menu>("Шрифт меню"),
        Font<&FontSettings::FileSelector>("Шрифт выбора файла"),
        Font<&FontSettings::Dialog>("Шрифт диалогов(сообщений)"),
        Font<&FontSettings::WindowTitle>("Шрифт заголовков окон"),
        Live(
            "Шрифты"_cp, "FontExt", Kind::Text, [] { return SettingValue(GrLayer().FontExt); },
            std::string(".ZOL"), fr),
        Fixed("Помощь"_cp, "Ширина окна"_cp, Kind::Int, std::int32_t{522}),
        Fixed("Помощь"_cp, "Высота окна"_cp, Kind::Int, std::int32_t{120}),
        Fixed("Помощь"_cp, "Пол"_cp, Kind::Int, std::int32_t{4}),
        Fixed("Помощь"_cp, "Заголовок окна"_cp, Kind::Text, "Помогите !!!"_cp.str()),
        Fixed("Математика"_cp, "Точность вывода чисел"_cp, Kind::RealNumber, Real{0.0001}),
        Fixed("Принтер"_cp, "Тип"_cp, Kind::Int, std::int32_t{1}),
        Comment("Принтер"_cp, "Пока поддерживается только Epson"_cp),
        Comment("Принтер"_cp, "Epson=1"),
        Comment("Принтер"_cp, "DeskJet=2"),
        Comment("Принтер"_cp, "LaserJet=3"),
        Fixed("Netware", "Use", Kind::Bool, true, When::Netware),
        Kept<WriteFunction, ReadFunction>("Функция"),
        Kept<WriteCoordinate<0>, ReadCoordinate<0>>("x1"),
        Kept<WriteCoordinate<1>, ReadCoordinate<1>>("x2"),
        Kept<WriteCoordinate<2>, ReadCoordinate<2>>("x3"),
        Kept<WriteCoordinate<3>, ReadCoordinate<3>>("x4"),
        Kept<WriteReal<&KeptProblemRec::Eps>, ReadReal<&KeptProblemRec::Eps>>("Точность E"),
        Kept<WriteReal<&KeptProblemRec::Step>, ReadReal<&KeptProblemRec::Step>>("Шаг h"),
        Kept<WriteSought, ReadSought>("Искать"),
    };
}

bool RowApplies(const SettingRow& row) {
    switch (row.when) {
        case When::FontsRead:
            // Before the fonts have been read, GrLayer holds only the program's own choice, and
            // writing it would replace the user's fonts in the file.
            return GrLayer().Fonts.Read;
        case When::Netware:
            return S().netware && S().netware();
        case When::ProblemKept:
            return !KeptNow().Function.empty();
        case When::Always:
            break;
    }
    return true;
}

void WriteRow(const SettingRow& row, const std::string& file) {
    // Must come before the value is fetched: a comment row is not fixed and has a null live, so
    // the call below would go through a null pointer.
    if (row.kind == Kind::Comment) {
        WriteIniComment(row.section, row.key, file);
        return;
    }
    const SettingValue value = row.fixed ? row.byDefault : row.live();
    switch (row.kind) {
        case Kind::Bool:
            WriteIniBool(row.section, row.key, std::get<bool>(value), file);
            break;
        case Kind::Int:
            WriteIniInt(row.section, row.key, std::get<std::int32_t>(value), file);
            break;
        case Kind::RealNumber:
            WriteIniReal(row.section, row.key, std::get<Real>(value), file);
            break;
        case Kind::Text:
            WriteIniString(row.section, row.key, std::get<std::string>(value), file);
            break;
        case Kind::Comment:
            break;
    }
}

// A row read at start: its value from the file, or its default.
void ReadRow(const SettingRow& row, const std::string& file) {
    // Every kind but Int takes the text branch, where std::get throws if the default is no string.
    // That is why SettingTableFaults admits only Int and Text rows here.
    if (row.kind == Kind::Int)
        row.readAtStart(
            ReadIniInt(row.section, row.key, std::get<std::int32_t>(row.byDefault), file));
    else
        row.readAtStart(
            ReadIniString(row.section, row.key, std::get<std::string>(row.byDefault), file));
}

}  // namespace

// Only the saved file's name is cleared; the installed functions and the last problem read stay as
// they are.
void SettingsInit() {
    NoteUnitStart("Settings");
    S().savedFile.clear();
}

const std::vector<SettingRow>& SettingRows() {
    // Built on the first call and kept to the end of the program, so callers may hold the
    // reference.
    static const std::vector<SettingRow> rows = BuildTable();
    return rows;
}

std::vector<std::string> SettingTableFaults(const std::vector<SettingRow>& rows) {
    std::vector<std::string> faults;
    std::set<std::pair<std::string, std::string>> seen;
    for (const SettingRow& row : rows) {
        // Rows hold code page 866 text; the fault lines are given in UTF-8.
        const std::string name = cp866::ToUtf8("[" + row.section + "] " + row.key);
        // Comment rows have no value to check, and the same comment text may be given twice.
        if (row.kind == Kind::Comment) continue;
        // The kind's number doubles as the variant's index: Int is 1 and int32 is alternative 1. A
        // new kind with a value needs its alternative at the same place in SettingValue.
        const auto index = static_cast<std::size_t>(row.kind);
        if (!row.fixed && !row.live) faults.push_back(name + ": no unit holds the value");
        // This calls the live function, so the units must be ready to answer. A mismatch found
        // here would otherwise make std::get throw in WriteRow during a save.
        if (row.live && row.live().index() != index)
            faults.push_back(name + ": the live value is of another kind");
        if (row.byDefault.index() != index)
            faults.push_back(name + ": the default is of another kind");
        if (row.readAtStart && row.kind != Kind::Int && row.kind != Kind::Text)
            faults.push_back(name + ": only Int and Text rows are read at start");
        // Names are compared in upper case, so [GDI] SaveBack and [gdi] saveback count as the same
        // key.
        if (!seen.insert({UpStr(row.section), UpStr(row.key)}).second)
            faults.push_back(name + ": given twice");
    }
    return faults;
}

void ReadSettingsAtStart() {
    const std::string file = FindIniFile(DefaultIniFile());
    // The flag matters only when a changed buffer is closed. If the file cannot be opened, the
    // buffer still gets an empty list.
    OpenTextBuffer(file, tlRewrite);
    for (const SettingRow& row : SettingRows())
        if (row.readAtStart && row.when != When::ProblemKept) ReadRow(row, file);
    CloseTextBuffer(file);
    // Set after the loop whether or not the file gave any font; from now on RowApplies lets the
    // font rows be written.
    GrLayer().Fonts.Read = true;
}

KeptProblemRec ReadKeptProblem() {
    const std::string file = FindIniFile(DefaultIniFile());
    // The record is reset first, since a reader that finds no usable value leaves its field alone
    // and a value from an earlier call would show through.
    S().read = KeptProblemRec{};
    OpenTextBuffer(file, tlRewrite);
    for (const SettingRow& row : SettingRows())
        if (row.readAtStart && row.when == When::ProblemKept) ReadRow(row, file);
    CloseTextBuffer(file);
    return S().read;
}

void SetKeptProblemFunc(KeptProblemFunc func) {
    S().keptProblem = func;
}

void SaveSettings() {
    ConWrite("Сохраняю файл инициализации..."_cp);
    const std::string file = FindIniFile(DefaultIniFile());
    // Has to be set before the rows are written, because the first row fetches this name as its
    // value.
    S().savedFile = file;
    // The buffer starts with the file's present lines and is written back whole at closing.
    // tlRewrite makes that a replacement; without it the whole content would be appended after the
    // old one.
    OpenTextBuffer(file, tlRewrite);
    for (const SettingRow& row : SettingRows())
        if (RowApplies(row)) WriteRow(row, file);
    // A file that could not be written is said so instead of " Ok!", with the error's
    // number and text (a text buffer gives an input/output error negated), and a
    // normal end then ends with that number: the settings were not saved.
    const int result = CloseTextBuffer(file);
    if (result == 0) {
        ConWriteLn(" Ok!");
        return;
    }
    // For example, a result of -5 becomes code 5, used both in the message and as the exit code.
    const int code = result < 0 ? -result : result;
    const std::string number = std::to_string(code);
    std::string what = ErrorText(code);
    // When ErrorText only repeats the number, as "Ошибка #5" for 5, the bracketed part is dropped
    // so that the line does not say it twice.
    what = what == "Ошибка #"_cp + number ? "" : " (" + what + ")";
    ConWriteLn(StrCat(" Ошибка #"_cp, number, what, " при сохранении файла "_cp, file, "!"));
    // An exit code already set by an earlier error is kept.
    if (Exit().ExitCode == 0) Exit().ExitCode = code;
}

// The function is asked at each save, not here; with null installed the Netware row is not
// written.
void SetNetwarePresentFunc(NetwarePresentFunc func) {
    S().netware = func;
}
