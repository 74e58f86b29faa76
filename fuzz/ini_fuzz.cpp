// The configuration file on any content: a key written into it reads back as
// written, the other keys keep their values, and the same holds when the file is
// held in a registered text buffer and written when the buffer closes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frame/ini.h"
#include "frame/textbuf.h"
#include "fuzz/fuzz_util.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"

namespace {

using fuzz::Check;
using fuzz::Printable;

// Bytes that end a line or the file cannot be part of a key or a value.
std::string LineSafe(std::string s, std::string_view alsoBanned) {
    // Banned bytes are dropped, not replaced: "a\r\nb" becomes "ab". Callers also ban "]" in a
    // section and "=" in a key, as either would end the name early.
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\x1A' && alsoBanned.find(c) == std::string_view::npos)
            out += c;
    return out;
}

std::vector<std::string> SplitLines(std::string_view content) {
    // Everything from the first 1A byte on is ignored, as the end of the text.
    content = content.substr(0, content.find('\x1A'));
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < content.size(); ++i) {
        char c = content[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // CR LF is one line end, but LF CR is two: "a\r\nb\n\rc" gives "a", "b", an empty line
            // and "c".
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// (section, key) of entries in the content, as a reader would name them.
std::vector<std::pair<std::string, std::string>> EntriesOf(const std::vector<std::string>& lines) {
    // Names are kept untrimmed, as found; SameName evens out blanks and case when they are
    // compared.
    std::vector<std::pair<std::string, std::string>> out;
    std::string section;
    bool inSection = false;
    for (const std::string& raw : lines) {
        const std::string t = Trim(raw.substr(0, 255));
        if (!t.empty() && t[0] == '[') {
            // "[ab]x" gives the section "ab", and so does "[ab" with no closing bracket.
            const auto close = t.find(']', 1);
            section = t.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            inSection = true;
            continue;
        }
        const auto eq = t.find('=');
        // Keys before the first header belong to no section and are skipped. Six entries at most
        // keep the number of file reads per input small.
        if (inSection && !t.empty() && t[0] != ';' && eq != std::string::npos && out.size() < 6)
            out.emplace_back(section, t.substr(0, eq));
    }
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    return UpStr(Trim(a)) == UpStr(Trim(b));
}

// A key that cannot be found reads as this both before and after the write, so a missing key that
// turns up later shows as a change.
const std::string kDefault = "\x01none";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DosInit();
    FileUtilInit();
    ExitChainInit();
    ListsInit();
    TextBufInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return -1;
    FuzzedDataProvider in(data, size);
    const bool buffered = in.ConsumeBool();
    const bool missing = in.ConsumeIntegralInRange(0, 7) == 0;  // no file, no folder yet
    std::string section = LineSafe(in.ConsumeRandomLengthString(40), "]");
    std::string key = LineSafe(in.ConsumeRandomLengthString(40), "=");
    const std::string value = LineSafe(in.ConsumeRandomLengthString(100), "");
    const std::int32_t number = in.ConsumeIntegral<std::int32_t>();
    const std::string content = missing ? std::string() : in.ConsumeRemainingBytesAsString();
    // Trimmed first, because blanks may hide the mark: " ;a" becomes "k ;a".
    const std::string gk = Trim(key);
    // A key line must not look like a header or a comment.
    if (!gk.empty() && (gk[0] == ';' || gk[0] == '[')) key.insert(0, "k");

    fuzz::ClearScratch();
    // The scratch directory has just been emptied, so in the missing case the folders do not exist
    // and the write has to cope with that.
    const std::string file = fuzz::ScratchDir() + (missing ? "new/folder/fuzz.ini" : "fuzz.ini");
    if (!missing) fuzz::WriteBytes(file, content);

    const std::vector<std::string> lines = SplitLines(content);
    bool shortLines = true;
    // A longer line anywhere turns off the read-back checks of the written key. The result codes
    // and the other keys are still checked.
    for (const auto& l : lines) shortLines = shortLines && l.size() <= 100;

    std::vector<std::pair<std::string, std::string>> others;
    // Every entry that matches the written key is left out, duplicates and other spellings
    // included, since its value is meant to change.
    for (auto& e : EntriesOf(lines))
        if (!(SameName(e.first, section) && SameName(e.second, key))) others.push_back(e);
    std::vector<std::string> before;
    // Read before the buffer opens, so these values come from the file itself.
    for (auto& [s, k] : others) before.push_back(ReadIniString(s, k, kDefault, file));

    const std::string what = "writing [" + Printable(section) + "] \"" + Printable(key) +
                             "\" = \"" + Printable(value) + "\" into \"" + Printable(content) +
                             "\"";
    // A buffer is registered even when its file is missing.
    if (buffered) {
        const int rc = OpenTextBuffer(file, tlRewrite);
        Check(missing || rc == 0, "the buffer does not open for " + what);
    }
    Check(WriteIniString(section, key, value, file) == 0, what + " failed");
    // Blanks at the end of a value do not survive reading, but those in front do: "  a  " is
    // expected back as "  a".
    const std::string expected = TrimRight(value);
    if (shortLines) {
        const std::string got = ReadIniString(section, key, kDefault, file);
        Check(got == expected, what + " reads back \"" + Printable(got) + "\"");
    }
    // Writes over the same key, so the number must replace the text just stored.
    Check(WriteIniInt(section, key, number, file) == 0, "the number after " + what + " failed");
    // Closing comes before the last reads, so they test what reached the file and not what the
    // buffer held.
    if (buffered) {
        const int rc = CloseTextBuffer(file);
        Check(rc == 0, "closing the buffer after " + what + " gave " + std::to_string(rc));
    }
    if (shortLines) {
        // The default differs from the number in its lowest bit, 7 for 6, so a lost key cannot
        // pass as a correct read.
        const std::int32_t n = ReadIniInt(section, key, number ^ 1, file);
        Check(n == number,
              what + " then " + std::to_string(number) + " reads back " + std::to_string(n));
    }
    // Compared after both writes and the close, so damage done by any of these steps shows up
    // here.
    for (std::size_t i = 0; i < others.size(); ++i) {
        const std::string after = ReadIniString(others[i].first, others[i].second, kDefault, file);
        Check(after == before[i], what + " changed [" + Printable(others[i].first) + "] \"" +
                                      Printable(others[i].second) + "\" from \"" +
                                      Printable(before[i]) + "\" to \"" + Printable(after) + "\"");
    }
    return 0;
}
