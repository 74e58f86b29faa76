#include "frame/ini.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "frame/textbuf.h"
#include "memory/vmm.h"
#include "support/cp866.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"

namespace {

// Boolean words: the third of the built-in pairs ("false"/"true", "нет"/"да",
// "No"/"Yes") is the one in use.
constexpr std::string_view kNo = "No";
constexpr std::string_view kYes = "Yes";

using Source = std::variant<std::monostate, std::function<bool()>, std::function<std::int32_t()>,
                            std::function<Real()>, std::function<std::string()>>;

enum class Kind { Bool, Int, Real, Text, Comment };

struct Row {
    std::string section;
    std::string key;  // the comment text for Kind::Comment
    Kind kind;
    Source start;  // the value when the program starts
    Source bound;
    enum class When { Always, FontsRead, Netware } when = When::Always;
};

struct IniState {
    IniFontSettings fonts;
    std::vector<Row> rows;
    LoginNameFunc loginName = nullptr;
    NetwarePresentFunc netware = nullptr;
    IniRealFormatFunc realFormat = nullptr;
    std::string savedFile;  // the file SaveSettings is writing
};

IniState& S() {
    static IniState state;
    return state;
}

std::string Key(std::string_view s) {
    return UpStr(Trim(s));
}

bool IsHeader(const std::string& trimmed) {
    return !trimmed.empty() && trimmed[0] == '[';
}

std::string HeaderName(const std::string& trimmed) {
    auto close = trimmed.find(']', 1);
    return trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

// The key of an entry line (trimmed), or nothing for comments and other lines.
bool EntryKey(const std::string& trimmed, std::string& key) {
    if (trimmed.empty() || trimmed[0] == ';') return false;
    auto eq = trimmed.find('=');
    if (eq == std::string::npos) return false;
    key = trimmed.substr(0, eq);
    return true;
}

std::string FileOrProgramIni(std::string_view file) {
    return file.empty() ? ProgramIniName() : std::string(file);
}

// The lines of the file: the registered buffer's own list, or a fresh list
// read from the file (owned = true, released by the caller).
TListHead* IniLines(const std::string& file, bool& owned) {
    TextBufferRec* rec = nullptr;
    if (FindTextBuffer(file, rec)) {
        owned = false;
        if (!rec->Lines) ListNew(rec->Lines);
        return rec->Lines;
    }
    owned = true;
    TListHead* list = nullptr;
    LoadTextList(file, list, tlDirect);
    return list;
}

// Line i as the list holds it (a length byte, then the characters), without a
// copy: the scans below pass over every line of the file, which may be large.
std::string_view LineAt(TListHead* lines, std::int32_t i) {
    TListNode* node = ListNode(lines, i);
    if (!node || !node->Data) return {};
    const auto* bytes = static_cast<const unsigned char*>(node->Data);
    std::size_t len = bytes[0];
    if (node->Size > 0) len = std::min<std::size_t>(len, node->Size - 1);
    return {reinterpret_cast<const char*>(bytes + 1), len};
}

bool Has(std::string_view line, char c) {
    return line.find(c) != std::string_view::npos;
}

int FindHeader(TListHead* lines, const std::string& section) {
    for (std::int32_t i = 1; i <= lines->Count; ++i) {
        const std::string_view raw = LineAt(lines, i);
        if (!Has(raw, '[')) continue;  // cannot be a header
        std::string t = Trim(raw);
        if (IsHeader(t) && UpStr(HeaderName(t)) == section) return i;
    }
    return 0;
}

std::string DefaultRealFormat(Real x, int w) {
    std::string t = Trim(RealToText(x, 0, 11));
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    std::size_t width = static_cast<std::size_t>(w < 0 ? -w : w);
    if (t.size() < width) {
        if (w < 0)
            t.append(width - t.size(), ' ');
        else
            t.insert(0, width - t.size(), ' ');
    }
    return t;
}

std::string FormatReal(Real x) {
    return S().realFormat ? S().realFormat(x, -18) : DefaultRealFormat(x, -18);
}

std::string IniCandidate(int n) {
    std::string suffix = n < 0 ? std::string() : std::to_string(n);
    std::string own = ProgramIniName();
    std::string value = ReadIniString("Пользователь"_cp, "Файл конфигурации"_cp + suffix, "", own);
    if (value.empty()) value = ReadIniString("User", "INI file" + suffix, "", own);
    return value;
}

std::string Expanded(const std::string& candidate, std::string_view fallback) {
    return ExpandMotherDir(ReplaceLoginName(candidate, fallback));
}

void AddRow(std::string_view section, std::string_view key, Kind kind, Source start,
            Row::When when = Row::When::Always) {
    S().rows.push_back(
        Row{std::string(section), std::string(key), kind, std::move(start), {}, when});
}

template <typename T>
std::function<T()> Value(T v) {
    return [v] { return v; };
}

// The rows written at exit, in their order.
void BuildRows() {
    S().rows.clear();
    AddRow("Пользователь"_cp, "Файл конфигурации"_cp, Kind::Text,
           std::function<std::string()>([] { return S().savedFile; }));
    AddRow("Каталоги"_cp, "Картинки"_cp, Kind::Text, Value(std::string()));
    AddRow("VMM", "HaltOnMemError", Kind::Bool, Value(true));
    AddRow("VMM", "MsgOnMemError", Kind::Bool, Value(true));
    AddRow("VMM", "MinReserve", Kind::Int, Value<std::int32_t>(DefaultMinReserve));
    AddRow("VMM", "ReservedMemory", Kind::Int, Value<std::int32_t>(DefaultReservedMemory));
    AddRow("VMM", "UseXMS", Kind::Bool, Value(true));
    // The application's settings after start-up: backgrounds saved, no full redraw.
    AddRow("GDI", "SaveBack", Kind::Bool, Value(true));
    AddRow("GDI", "ReDrawAll", Kind::Bool, Value(false));
    AddRow("GDI", "UsePages", Kind::Bool, Value(true));
    AddRow("Звук"_cp, "Звук"_cp, Kind::Bool, Value(true));
    AddRow("Звук"_cp, "Длительность"_cp, Kind::Int, Value<std::int32_t>(3));
    AddRow("Звук"_cp, "Частота"_cp, Kind::Int, Value<std::int32_t>(360));
    AddRow("Screen", "ClearColor", Kind::Int, Value<std::int32_t>(7));
    AddRow("Screen", "DoPattern", Kind::Bool, Value(true));
    auto font = [](std::int32_t IniFontSettings::*field) {
        return std::function<std::int32_t()>([field] { return S().fonts.*field; });
    };
    const auto fr = Row::When::FontsRead;
    AddRow("Шрифты"_cp, "Пропорциональные шрифты"_cp, Kind::Bool, Value(true), fr);
    AddRow("Шрифты"_cp, "Шрифт просмотра"_cp, Kind::Int, font(&IniFontSettings::Viewer), fr);
    AddRow("Шрифты"_cp, "Шрифт помощи"_cp, Kind::Int, font(&IniFontSettings::Help), fr);
    AddRow("Шрифты"_cp, "Шрифт редактора"_cp, Kind::Int, font(&IniFontSettings::Editor), fr);
    AddRow("Шрифты"_cp, "Шрифт меню"_cp, Kind::Int, font(&IniFontSettings::Menu), fr);
    AddRow("Шрифты"_cp, "Шрифт выбора файла"_cp, Kind::Int, font(&IniFontSettings::FileSelector),
           fr);
    AddRow("Шрифты"_cp, "Шрифт диалогов(сообщений)"_cp, Kind::Int, font(&IniFontSettings::Dialog),
           fr);
    AddRow("Шрифты"_cp, "Шрифт заголовков окон"_cp, Kind::Int, font(&IniFontSettings::WindowTitle),
           fr);
    AddRow("Шрифты"_cp, "FontExt", Kind::Text, Value(std::string(".ZOL")), fr);
    AddRow("Помощь"_cp, "Ширина окна"_cp, Kind::Int, Value<std::int32_t>(522));
    AddRow("Помощь"_cp, "Высота окна"_cp, Kind::Int, Value<std::int32_t>(120));
    AddRow("Помощь"_cp, "Пол"_cp, Kind::Int, Value<std::int32_t>(4));
    AddRow("Помощь"_cp, "Заголовок окна"_cp, Kind::Text, Value("Помогите !!!"_cp.str()));
    AddRow("Математика"_cp, "Точность вывода чисел"_cp, Kind::Real, Value<Real>(0.0001));
    AddRow("Принтер"_cp, "Тип"_cp, Kind::Int, Value<std::int32_t>(1));
    AddRow("Принтер"_cp, "Пока поддерживается только Epson"_cp, Kind::Comment, {});
    AddRow("Принтер"_cp, "Epson=" + std::to_string(1), Kind::Comment, {});
    AddRow("Принтер"_cp, "DeskJet=" + std::to_string(2), Kind::Comment, {});
    AddRow("Принтер"_cp, "LaserJet=" + std::to_string(3), Kind::Comment, {});
    AddRow("Netware", "Use", Kind::Bool, Value(true), Row::When::Netware);
}

Row* FindRow(std::string_view section, std::string_view key) {
    for (auto& row : S().rows)
        if (row.kind != Kind::Comment && row.section == section && row.key == key) return &row;
    return nullptr;
}

template <typename F>
bool Bind(std::string_view section, std::string_view key, Kind kind, F source) {
    Row* row = FindRow(section, key);
    if (!row || row->kind != kind || !source) return false;
    row->bound = Source(std::move(source));
    return true;
}

void WriteRow(const Row& row, const std::string& file) {
    const Source& src = row.bound.index() != 0 ? row.bound : row.start;
    switch (row.kind) {
        case Kind::Bool:
            WriteIniBool(row.section, row.key, std::get<1>(src)(), file);
            break;
        case Kind::Int:
            WriteIniInt(row.section, row.key, std::get<2>(src)(), file);
            break;
        case Kind::Real:
            WriteIniReal(row.section, row.key, std::get<3>(src)(), file);
            break;
        case Kind::Text:
            WriteIniString(row.section, row.key, std::get<4>(src)(), file);
            break;
        case Kind::Comment:
            WriteIniComment(row.section, row.key, file);
            break;
    }
}

bool RowApplies(const Row& row) {
    switch (row.when) {
        case Row::When::FontsRead:
            return S().fonts.Read;
        case Row::When::Netware:
            return S().netware && S().netware();
        case Row::When::Always:
            break;
    }
    return true;
}

}  // namespace

std::string ProgramIniName() {
    std::string path = ProgramPath();
    auto slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string dir = HomeDir().empty() ? DirOf(path) : HomeDir();
    return ChangeExt(dir + base, ".INI");
}

std::string ReadIniString(std::string_view section, std::string_view key, std::string_view def,
                          std::string_view fileIn) {
    std::string file = FileOrProgramIni(fileIn);
    bool owned = false;
    TListHead* lines = IniLines(file, owned);
    std::string result(def);
    if (lines) {
        std::string sec = Key(section), k = Key(key);
        bool inside = false;
        for (std::int32_t i = 1; i <= lines->Count; ++i) {
            const std::string_view raw = LineAt(lines, i);
            if (!Has(raw, '[') && (!inside || !Has(raw, '=')))
                continue;  // neither header nor entry
            std::string t = Trim(raw);
            if (IsHeader(t)) {
                if (inside) break;
                inside = UpStr(HeaderName(t)) == sec;
                continue;
            }
            std::string lineKey;
            if (inside && EntryKey(t, lineKey) && UpStr(lineKey) == k) {
                result = Cap(t.substr(lineKey.size() + 1), 255);
                break;
            }
        }
    }
    if (owned && lines) ListDispose(lines);
    return result;
}

std::int32_t ReadIniInt(std::string_view section, std::string_view key, std::int32_t def,
                        std::string_view file) {
    std::string text = ReadIniString(section, key, std::to_string(def), file);
    int code = 0;
    std::int32_t v = TextToLong(text, code);
    return code == 0 ? v : def;
}

int WriteIniString(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view fileIn) {
    std::string file = FileOrProgramIni(fileIn);
    bool owned = false;
    TListHead* lines = IniLines(file, owned);
    if (!lines) return tbNoMemory;
    std::string sec = Key(section), k = Key(key);
    std::string givenKey = Trim(key);
    bool comment = !givenKey.empty() && givenKey[0] == ';';
    std::string newLine =
        comment ? givenKey + std::string(value) : givenKey + "=" + std::string(value);

    bool changed = true;
    if (std::int32_t header = FindHeader(lines, sec); header > 0) {
        std::int32_t i = header + 1;
        for (; i <= lines->Count; ++i) {
            const std::string_view raw = LineAt(lines, i);
            // Neither a header, nor the comment, nor an entry.
            if (!Has(raw, '[') && !Has(raw, comment ? ';' : '=')) continue;
            std::string line(raw);
            std::string t = Trim(line);
            if (comment && UpStr(t) == UpStr(newLine)) {
                changed = false;  // each comment is written once
                break;
            }
            if (IsHeader(t)) {
                // Just before the section's last line (the empty separator in
                // files the system wrote), but never above the header.
                ListInsertStr(lines, newLine, std::max(i - 1, header + 1));
                break;
            }
            std::string lineKey;
            if (!comment && EntryKey(t, lineKey) && UpStr(lineKey) == k) {
                ListPutStr(lines, line.substr(0, line.find('=') + 1) + std::string(value), i);
                break;
            }
        }
        if (i > lines->Count) ListAddStr(lines, newLine);
    } else {
        if (lines->Count > 0) ListAddStr(lines, "");
        ListAddStr(lines, "[" + Trim(section) + "]");
        ListAddStr(lines, newLine);
    }

    int result = 0;
    if (owned) {
        if (changed) result = WriteTextList(file, lines, "", tlRewrite | tlDirect);
        ListDispose(lines);
    } else if (changed) {
        TextBufferRec* rec = nullptr;
        if (FindTextBuffer(file, rec)) rec->Changed = true;
    }
    return result;
}

int WriteIniBool(std::string_view section, std::string_view key, bool value,
                 std::string_view file) {
    return WriteIniString(section, key, value ? kYes : kNo, file);
}

int WriteIniInt(std::string_view section, std::string_view key, std::int32_t value,
                std::string_view file) {
    return WriteIniString(section, key, std::to_string(value), file);
}

int WriteIniReal(std::string_view section, std::string_view key, Real value,
                 std::string_view file) {
    return WriteIniString(section, key, FormatReal(value), file);
}

int WriteIniComment(std::string_view section, std::string_view text, std::string_view file) {
    return WriteIniString(section, ";", text, file);
}

std::string ReplaceLoginName(std::string_view pathIn, std::string_view fallback) {
    static constexpr std::string_view kPlaceholder = "%LOGIN_NAME";
    std::string path(pathIn);
    auto p = UpStr(path).find(kPlaceholder);
    if (p == std::string::npos) return path;
    std::string login = S().loginName ? S().loginName() : std::string();
    path.erase(p, kPlaceholder.size());
    path.insert(p, login.empty() ? std::string(fallback) : login);
    return path;
}

std::string FindIniFile(std::string_view def) {
    for (int n = -1;; ++n) {
        std::string candidate = IniCandidate(n);
        if (candidate.empty()) break;
        std::string path = Expanded(candidate, "INI");
        if (FileExists(path)) return path;
    }
    // Kept as the system does it: here the default path itself stands in for a
    // missing login name.
    for (int n = -1;; ++n) {
        std::string candidate = IniCandidate(n);
        if (candidate.empty()) break;
        std::string path = Expanded(candidate, def);
        if (!DirNotWritable(DirOf(path).empty() ? "./" : DirOf(path))) return path;
    }
    return std::string(def);
}

std::string DefaultIniFile() {
    return HomeDir() + "SAVE/standard.ini";
}

IniFontSettings& IniFonts() {
    return S().fonts;
}

void ReadFontSettings(std::int32_t currentTitleFont) {
    std::string file = FindIniFile(DefaultIniFile());
    OpenTextBuffer(file, tlRewrite);
    auto& f = S().fonts;
    const auto sec = "Шрифты"_cp;
    f.Viewer = ReadIniInt(sec, "Шрифт просмотра"_cp, 0, file);
    f.Help = ReadIniInt(sec, "Шрифт помощи"_cp, 5, file);
    f.Editor = ReadIniInt(sec, "Шрифт редактора"_cp, 0, file);
    f.Menu = ReadIniInt(sec, "Шрифт меню"_cp, 1, file);
    f.FileSelector = ReadIniInt(sec, "Шрифт выбора файла"_cp, 2, file);
    f.Dialog = ReadIniInt(sec, "Шрифт диалогов(сообщений)"_cp, 1, file);
    f.WindowTitle = ReadIniInt(sec, "Шрифт заголовков окон"_cp, currentTitleFont, file);
    CloseTextBuffer(file);
    f.Read = true;
}

bool BindIniBool(std::string_view section, std::string_view key, std::function<bool()> source) {
    return Bind(section, key, Kind::Bool, std::move(source));
}
bool BindIniInt(std::string_view section, std::string_view key,
                std::function<std::int32_t()> source) {
    return Bind(section, key, Kind::Int, std::move(source));
}
bool BindIniReal(std::string_view section, std::string_view key, std::function<Real()> source) {
    return Bind(section, key, Kind::Real, std::move(source));
}
bool BindIniText(std::string_view section, std::string_view key,
                 std::function<std::string()> source) {
    return Bind(section, key, Kind::Text, std::move(source));
}

void SaveSettings() {
    ConWrite("Сохраняю файл инициализации..."_cp);
    std::string file = FindIniFile(DefaultIniFile());
    S().savedFile = file;
    OpenTextBuffer(file, tlRewrite);
    for (const Row& row : S().rows)
        if (RowApplies(row)) WriteRow(row, file);
    // A file that could not be written is said so, in the words the text buffers
    // use for their own failures, instead of " Ok!": the settings were not saved.
    const int result = CloseTextBuffer(file);
    if (result == 0)
        ConWriteLn(" Ok!");
    else
        ConWriteLn(" Ошибка #"_cp + std::to_string(result) + " при сохранении файла "_cp + file +
                   "!");
}

void SetLoginNameFunc(LoginNameFunc func) {
    S().loginName = func;
}
void SetNetwarePresentFunc(NetwarePresentFunc func) {
    S().netware = func;
}
void SetIniRealFormatFunc(IniRealFormatFunc func) {
    S().realFormat = func;
}

void IniInit() {
    NoteUnitStart("Ini");
    auto& s = S();
    s.fonts = IniFontSettings{};
    s.savedFile.clear();
    BuildRows();
}
