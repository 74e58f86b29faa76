/*
 * Reads and updates "key=value" settings grouped under "[section]" headers, and works out which
 * configuration file a program should use. Both directions work on a list of lines: a registered
 * text buffer's own list when the file has one, otherwise a temporary list loaded for that call.
 * The typed readers and writers convert to or from text and go through the string pair, so
 * matching and placement rules live there. The search for a configuration file reads its candidate
 * names from the program's own INI file through the same reader. An empty file name stands for
 * that program file throughout.
 */
#include "frame/ini.h"

#include <algorithm>
#include <vector>

#include "frame/textbuf.h"
#include "support/cp866.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"

namespace {

// Boolean words: the third of the built-in pairs ("false"/"true", "нет"/"да",
// "No"/"Yes") is the one in use.
constexpr std::string_view kNo = "No";
constexpr std::string_view kYes = "Yes";

struct IniState {
    // Null until a setter installs a function; then the fallback name or the built-in real format
    // is used.
    LoginNameFunc loginName = nullptr;
    IniRealFormatFunc realFormat = nullptr;
};

IniState& S() {
    static IniState state;
    return state;
}

// Section and key names pass through here once before a scan, so lookups ignore case and outer
// blanks.
std::string Key(std::string_view s) {
    return UpStr(Trim(s));
}

bool IsHeader(const std::string& trimmed) {
    return !trimmed.empty() && trimmed[0] == '[';
}

// For "[User]" the bracket is found at 5 and four characters from 1 give "User". With no closing
// bracket the rest of the line is the name.
std::string HeaderName(const std::string& trimmed) {
    auto close = trimmed.find(']', 1);
    return trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

// The key of an entry line (trimmed), or nothing for comments and other lines.
bool EntryKey(const std::string& trimmed, std::string& key) {
    if (trimmed.empty() || trimmed[0] == ';') return false;
    auto eq = trimmed.find('=');
    if (eq == std::string::npos) return false;
    // Left untrimmed before the '=': ReadIniString uses this key's length to find where the value
    // begins.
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
        // The new list belongs to the buffer record, so lines added by a writer stay with the
        // buffer.
        if (!rec->Lines) ListNew(rec->Lines);
        return rec->Lines;
    }
    owned = true;
    // Stays null if loading supplies no list; callers test for that before using it.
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
    // A length byte larger than the node's data is cut down, so the view never runs past the node.
    // The view is valid only while that node is unchanged.
    if (node->Size > 0) len = std::min<std::size_t>(len, node->Size - 1);
    return {reinterpret_cast<const char*>(bytes + 1), len};
}

bool Has(std::string_view line, char c) {
    return line.find(c) != std::string_view::npos;
}

// Returns the 1-based line number of the first matching header, 0 when there is none. The section
// must already be in the form Key gives, because only the line's side is upper-cased here.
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
    // Zeros are dropped only after a decimal point, so 100 keeps its zeros, while 2.50000000000
    // becomes 2.5 and 3.00000000000 becomes 3.
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    // A negative width pads on the right, a positive one on the left; text already longer than the
    // width is kept whole.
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

// A negative n asks for the key without a number, 0 and up append it. The Russian section and key
// are tried before the English ones, and an empty result tells the caller to stop.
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

}  // namespace

std::string ProgramIniName() {
    std::string path = ProgramPath();
    auto slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Directory and base name are joined without a separator, so the directory has to end in '/'.
    std::string dir = HomeDir().empty() ? DirOf(path) : HomeDir();
    return ChangeExt(dir + base, ".INI");
}

// The first matching key in the first matching section wins, since the scan stops at the next
// header. A key present with nothing after '=' gives an empty string, not def; def is for a
// missing key, section or list.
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
            // A cheap test on the raw view that avoids building a trimmed string for lines that
            // cannot matter; outside the section, entries are skipped too.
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
    // A missing key comes back as def's own text and converts to def; text that fails to convert
    // gives def as well.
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
    // A key starting with ';' switches to comment mode, where the line is joined without '=' and
    // an equal line is looked for instead of a key.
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
                // Text up to '=' is taken from the untrimmed line, so indentation and the key's
                // spelling survive: "  Port=80" set to 90 becomes "  Port=90".
                ListPutStr(lines, line.substr(0, line.find('=') + 1) + std::string(value), i);
                break;
            }
        }
        // Reached past the end only when no branch broke out of the loop, which means the section
        // is the file's last and lacks this line.
        if (i > lines->Count) ListAddStr(lines, newLine);
    } else {
        if (lines->Count > 0) ListAddStr(lines, "");
        ListAddStr(lines, StrCat("[", Trim(section), "]"));
        ListAddStr(lines, newLine);
    }

    int result = 0;
    if (owned) {
        if (changed) result = WriteTextList(file, lines, "", tlRewrite | tlDirect);
        ListDispose(lines);
    } else if (changed) {
        TextBufferRec* rec = nullptr;
        // A registered buffer is just marked as changed here; the file itself is not written by
        // this call, and the result is 0.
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
    // The ";" key selects comment mode, so the stored line is ";" followed by the text, once per
    // section.
    return WriteIniString(section, ";", text, file);
}

std::string ReplaceLoginName(std::string_view pathIn, std::string_view fallback) {
    static constexpr std::string_view kPlaceholder = "%LOGIN_NAME";
    std::string path(pathIn);
    // The search runs on an upper-cased copy, so "%login_name" matches too, and the position is
    // then applied to the original path. Just the first occurrence is replaced.
    auto p = UpStr(path).find(kPlaceholder);
    if (p == std::string::npos) return path;
    std::string login = S().loginName ? S().loginName() : std::string();
    path.erase(p, kPlaceholder.size());
    path.insert(p, login.empty() ? std::string(fallback) : login);
    return path;
}

// Two passes over the numbered candidates: the first existing file wins, then the first whose
// folder can be written, and finally def. Numbering runs none, 0, 1 and so on and ends at the
// first gap, so without a 0 entry a 1 entry is not reached.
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
        // A bare file name has no folder part, so the current directory is tested instead.
        if (!DirNotWritable(DirOf(path).empty() ? "./" : DirOf(path))) return path;
    }
    return std::string(def);
}

std::string DefaultIniFile() {
    return HomeDir() + "SAVE/standard.ini";
}

void SetLoginNameFunc(LoginNameFunc func) {
    S().loginName = func;
}
void SetIniRealFormatFunc(IniRealFormatFunc func) {
    S().realFormat = func;
}
