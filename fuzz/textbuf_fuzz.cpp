// Text files as line lists on any content and any flags: the loaded lines are
// the file's lines transformed as the flags say, a registered buffer answers
// with the same lines, and a list written out reads back as written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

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
using Lines = std::vector<std::string>;

constexpr std::uint32_t kLineFlags =
    tlUpper | tlLower | tlRecode2 | tlRecode1 | tlTrimRight | tlTrimLeft | tlSkipEmpty | tlComments;

// The file's lines: CR LF, LF or CR end one, Ctrl-Z ends the file, a line keeps
// at most 255 characters.
Lines FileLines(std::string_view content) {
    content = content.substr(0, content.find('\x1A'));
    Lines lines;
    std::string cur;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur.substr(0, 255));
            cur.clear();
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur.substr(0, 255));
    return lines;
}

bool Has(std::uint32_t flags, std::uint32_t f) {
    return (flags & f) != 0;
}

// One line as the flags transform it; false when the line is dropped.
bool Transform(std::string& s, std::uint32_t flags) {
    if (Has(flags, tlUpper)) s = UpStr(s);
    if (Has(flags, tlLower)) s = LoStr(s);
    if (Has(flags, tlTrimRight)) s = TrimRight(s);
    if (Has(flags, tlTrimLeft)) s = TrimLeft(s);
    if (Has(flags, tlRecode1)) s = RecodeStr(s, RecodeTo1251);
    if (Has(flags, tlRecode2)) s = RecodeStr(s, RecodeTo866);
    if (Has(flags, tlComments)) {
        const auto semi = s.find(';');
        if (semi != std::string::npos) {
            s.erase(semi);
            if (s.empty()) return false;
        }
    }
    return !(Has(flags, tlSkipEmpty) && s.empty());
}

// What loading the lines gives.
Lines Loaded(const Lines& raw, std::uint32_t flags) {
    Lines out;
    for (std::string s : raw)
        if (Transform(s, flags)) out.push_back(s);
    return out;
}

// What writing the lines and reading them back gives: the prefix goes in front
// after the case and trimming steps, before recoding and the filters.
Lines Written(const Lines& lines, std::uint32_t flags, const std::string& prefix) {
    constexpr std::uint32_t caseAndTrim = tlUpper | tlLower | tlTrimRight | tlTrimLeft;
    Lines out;
    for (std::string s : lines) {
        Transform(s, flags & caseAndTrim);
        s = prefix + s;
        if (Transform(s, flags & ~caseAndTrim)) out.push_back(s.substr(0, 255));
    }
    return out;
}

Lines Strings(TListHead* l) {
    Lines out;
    for (std::int32_t i = 1; l && i <= l->Count; ++i) out.push_back(ListGetStr(l, i));
    return out;
}

std::string Show(const Lines& lines) {
    std::string out;
    for (const auto& l : lines) out += "\"" + Printable(l) + "\" ";
    return out;
}

void CheckLines(const Lines& got, const Lines& want, const std::string& what) {
    Check(got == want, what + ": got " + Show(got) + " instead of " + Show(want));
}

std::string Without(std::string s, std::string_view banned) {
    std::string out;
    for (char c : s)
        if (banned.find(c) == std::string_view::npos) out += c;
    return out;
}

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
    if (size > 16384) return -1;
    FuzzedDataProvider in(data, size);
    const std::uint32_t loadFlags = in.ConsumeIntegral<std::uint32_t>() & kLineFlags;
    const std::uint32_t writeFlags = in.ConsumeIntegral<std::uint32_t>() & kLineFlags;
    const bool buffered = in.ConsumeBool();
    const bool bufferedWrite = in.ConsumeBool();
    const std::string prefix = Without(in.ConsumeRandomLengthString(20), "\r\n\x1A");
    const std::string content = in.ConsumeRemainingBytesAsString();

    fuzz::ClearScratch();
    const std::string file = fuzz::ScratchDir() + "in.txt";
    const std::string copy = fuzz::ScratchDir() + "sub/out.txt";
    fuzz::WriteBytes(file, content);
    const std::string what =
        "\"" + Printable(content) + "\" with flags " + std::to_string(loadFlags);

    const Lines want = Loaded(FileLines(content), loadFlags);
    TListHead* list = nullptr;
    if (buffered) {
        Check(OpenTextBuffer(file, loadFlags) == 0, "the buffer of " + what + " does not open");
        const int rc = LoadTextList(file, list, 0);
        Check(rc == 0 && list, "loading the buffer of " + what + " gave " + std::to_string(rc));
        CheckLines(Strings(list), want, "the buffer of " + what);
        Check(CloseTextBuffer(file) == tbNoList, "an unchanged buffer of " + what + " was written");
    } else {
        const int rc = LoadTextList(file, list, loadFlags | tlDirect);
        Check(rc == 0 && list, "loading " + what + " gave " + std::to_string(rc));
        CheckLines(Strings(list), want, "loading " + what);
    }

    const std::string writing = "writing the lines of " + what + " with prefix \"" +
                                Printable(prefix) + "\" and flags " + std::to_string(writeFlags);
    int rc = WriteTextList(copy, list, prefix, writeFlags | tlRewrite | tlDirect);
    Check(rc == 0, writing + " gave " + std::to_string(rc));
    TListHead* back = nullptr;
    rc = LoadTextList(copy, back, tlDirect);
    Check(rc == 0, "reading back after " + writing + " gave " + std::to_string(rc));
    const Lines written = Written(want, writeFlags, prefix);
    CheckLines(Strings(back), written, writing);
    // Appending adds the same lines once more.
    rc = WriteTextList(copy, list, "", tlDirect);
    Check(rc == 0, "appending after " + writing + " gave " + std::to_string(rc));
    ListDispose(back);
    rc = LoadTextList(copy, back, tlDirect);
    Lines twice = written;
    twice.insert(twice.end(), want.begin(), want.end());
    CheckLines(Strings(back), twice, "appending after " + writing);

    // Through a registered buffer: the lines are kept until it closes, then
    // written with the buffer's own flags.
    if (bufferedWrite) {
        Check(OpenTextBuffer(copy, writeFlags | tlRewrite) == 0,
              "the buffer for " + writing + " does not open");
        Check(WriteTextList(copy, list, prefix, 0) == 0,
              "writing into the buffer for " + writing + " failed");
        rc = CloseTextBuffer(copy);
        Check(rc == 0, "closing the buffer after " + writing + " gave " + std::to_string(rc));
        ListDispose(back);
        rc = LoadTextList(copy, back, tlDirect);
        CheckLines(Strings(back), Written(want, writeFlags, ""), "the buffer after " + writing);
    }
    ListDispose(back);
    ListDispose(list);
    return 0;
}
