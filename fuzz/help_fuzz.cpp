// The help data on any file and on damaged valid ones: a file is taken exactly
// when its header is, every entry of the table is found by number and by name,
// a plain topic gives its CR LF lines, and links and gender groups never make the
// lines run away.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/helpdata.h"
#include "fuzz/fuzz_util.h"
#include "memory/heap.h"
#include "memory/start_memory.h"
#include "memory/vmm.h"
#include "memory/xms.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/real48.h"
#include "support/strutil.h"

namespace {

using fuzz::Check;
using fuzz::Printable;

constexpr std::size_t kMaxHelpBytes = 65520;  // one memory block

// The integer goes out low byte first, so 258 becomes 02 01 00 00. Going through an unsigned copy
// keeps the shifts well defined for negative values: -1 becomes four FF bytes.
void PutInt32(std::string& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}
// Reverses PutInt32 by starting at the highest byte. There is no bounds check, so the caller must
// make sure that four bytes exist from `at` on.
std::int32_t GetInt32(const std::string& s, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(u);
}

// The "$" and the signature come first, then the 6-byte real and the entry count, with NULs up to
// the header size. Table reads the count at offset 16, so "$" and the signature must fill exactly
// 10 bytes.
std::string Header(Real version, std::int32_t entries) {
    std::string h = "$" + Help().HelpSignature;
    Real48 v{};
    EncodeReal48(version, v);
    h.append(reinterpret_cast<const char*>(v.data()), v.size());
    PutInt32(h, entries);
    h.resize(HelpHeaderSize, '\0');
    return h;
}

// A file the viewer should take: entries over pieces of text with lines, links
// and gender groups.
std::string BuildFile(FuzzedDataProvider& in) {
    // Some names differ only in case and one is empty, so a table can hold several entries that a
    // case-blind search cannot tell apart.
    static const char* const kNames[] = {"Main", "main", "Menu", "Файл", "ФАЙЛ", "", "Help"};
    static const char* const kPieces[] = {"\r\n",
                                          "Text ",
                                          "{Menu}",
                                          "See {caption: Файл }\r\n",
                                          "Осознал`/а/и/о`!",
                                          "`open",
                                          "{",
                                          "}",
                                          "\r",
                                          "\n",
                                          ":"};
    const int n = in.ConsumeIntegralInRange(1, 8);
    std::string text;
    for (int i = in.ConsumeIntegralInRange(0, 40); i > 0; --i) {
        if (in.ConsumeBool())
            text += kPieces[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)];
        else
            text += in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 8));
    }
    std::string table;
    for (int i = 0; i < n; ++i) {
        const std::int32_t length = static_cast<std::int32_t>(text.size());
        // Positions count from 1 and `end` is the first one after the topic. With 10 bytes of text
        // the good range is 1 <= start <= end <= 11, while the draw gives starts from -1 to 12 and
        // ends from start - 1 to 12, so bad positions on both sides come up too.
        const std::int32_t start = in.ConsumeIntegralInRange<std::int32_t>(-1, length + 2);
        const std::int32_t end = in.ConsumeIntegralInRange<std::int32_t>(start - 1, length + 2);
        std::string entry;
        PutInt32(entry, in.ConsumeIntegralInRange(-1, 5));
        PutInt32(entry, start);
        PutInt32(entry, end);
        std::string name =
            in.ConsumeBool()
                ? kNames[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames) - 1)]
                : in.ConsumeRandomLengthString(40);
        // The literals above are UTF-8, while the name field holds code page 866: the 8 bytes of
        // "Файл" shrink to 4 here.
        name = cp866::FromUtf8(name);
        // The length byte is either true to the name or any value up to 255, more than the 31-byte
        // field holds, so a reader has to cap it.
        const auto len =
            static_cast<unsigned char>(in.ConsumeBool() ? std::min<std::size_t>(name.size(), 31)
                                                        : in.ConsumeIntegral<std::uint8_t>());
        entry += static_cast<char>(len);
        // Cuts or pads the name to its fixed field. An entry is then 3 * 4 + 1 + 31 = 44 bytes,
        // whatever its length byte says.
        name.resize(31, '\0');
        entry += name;
        table += entry;
    }
    return Header(in.ConsumeBool() ? 3.0 : in.ConsumeFloatingPointInRange(2.5, 4.0), n) + table +
           text;
}

// One table entry as the test reads it from the bytes, separately from the loader, to give the
// expected answers. `start` counts from 1 within the text after the table; `end` is exclusive.
struct Entry {
    std::int32_t topic, start, end;
    std::string name;
};

std::vector<Entry> Table(const std::string& file) {
    std::vector<Entry> out;
    const std::int32_t n = GetInt32(file, 16);
    // The count in the header may be any number. A negative one gives an empty table, and a too
    // large one stops at the first entry that does not fit whole in the file.
    for (std::int64_t i = 0; i < n; ++i) {
        const std::size_t at = HelpHeaderSize + static_cast<std::size_t>(i) * HelpEntrySize;
        if (at + HelpEntrySize > file.size()) break;
        const std::size_t len =
            std::min<std::size_t>(static_cast<unsigned char>(file[at + 12]), 31);
        out.push_back({GetInt32(file, at), GetInt32(file, at + 4), GetInt32(file, at + 8),
                       file.substr(at + 13, len)});
    }
    return out;
}

// List items count from 1; a null list gives no strings, so a topic that did not load can be
// passed as well.
std::vector<std::string> Strings(TListHead* l) {
    std::vector<std::string> out;
    for (std::int32_t i = 1; l && i <= l->Count; ++i) out.push_back(ListGetStr(l, i));
    return out;
}

// The lines of a topic that holds no markup: each ended by CR LF (the LF may be
// the byte just after the topic), the first 255 characters of each.
bool PlainLines(const std::string& text, const Entry& e, std::vector<std::string>& lines) {
    // False means no forecast can be made: the positions are bad or markup turned up. `lines` may
    // then be partly filled and must not be used.
    const auto length = static_cast<std::int64_t>(text.size());
    // The order of the tests matters: once start >= 1 and end >= start hold, end - 1 cannot
    // overflow.
    if (e.start < 1 || e.end < e.start || e.end - 1 > length) return false;
    std::int64_t lineStart = e.start;
    for (std::int64_t p = e.start; p < e.end; ++p) {
        const char c = text[static_cast<std::size_t>(p - 1)];
        if (c == '`' || c == '{' || c == '}') return false;
        // For "AB\r\nCD" with start 1 and end 7, the CR at p = 3 stores "AB" and the next line
        // starts at 5. "CD" has no CR LF after it and is not stored. The test p < length keeps the
        // look at the next byte inside the text.
        if (c == '\r' && p < length && text[static_cast<std::size_t>(p)] == '\n') {
            lines.push_back(
                text.substr(static_cast<std::size_t>(lineStart - 1),
                            static_cast<std::size_t>(std::min<std::int64_t>(p - lineStart, 255))));
            lineStart = p + 2;
            ++p;
        }
    }
    return true;
}

// A link to an entry numbered -1 reads as no link: such tables may show link lines.
void CheckLines(TListHead* lines, const std::string& what, bool minusOneTopic) {
    for (const std::string& line : Strings(lines)) {
        Check(line.size() <= 255, what + " gave a line longer than 255 characters");
        const std::string g = GenderForm(line);
        Check(g.size() <= line.size(), "GenderForm(\"" + Printable(line) + "\") grew the line");
        if (line.find('`') == std::string::npos)
            Check(g == line,
                  "GenderForm(\"" + Printable(line) + "\") changed a line without groups");
        // Both braces anywhere in the line, in either order, count as a link. FindLink must then
        // return something other than -1, whether or not the name is in the table.
        const bool link =
            line.find('{') != std::string::npos && line.find('}') != std::string::npos;
        const std::int32_t target = FindLink(line);
        Check(link ? (target != -1 || minusOneTopic) : target == -1,
              "FindLink(\"" + Printable(line) + "\") mistook the line");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ExitChainInit();
    DosInit();
    ListsInit();
    FileUtilInit();
    StartMemory({.heapBytes = 512 * 1024, .xmsKilobytes = 0});
    // Exit handlers run in reverse order of registration, so registering this after the set-up
    // calls makes HelpDone run before any handler they registered.
    std::atexit([] { HelpDone(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Returning -1 tells libFuzzer not to keep the input. The 64 spare bytes leave room for the
    // choices read before the file and for files slightly over one block.
    if (size > kMaxHelpBytes + 64) return -1;
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange(0, 2);
    Help().HelpGender = in.ConsumeIntegral<std::uint8_t>();
    // The loose topic and name are drawn before the file, because modes 0 and 1 use up all the
    // remaining bytes.
    const std::int32_t anyTopic = in.ConsumeIntegral<std::int32_t>();
    const std::string anyName = in.ConsumeRandomLengthString(40);
    std::string file;
    if (mode == 0)
        file = in.ConsumeRemainingBytesAsString();  // any bytes, valid files among the seeds
    else if (mode == 1)
        file = Header(3.0, in.ConsumeIntegral<std::int32_t>()) + in.ConsumeRemainingBytesAsString();
    else
        file = BuildFile(in);

    // The help state lasts from one input to the next in the same process, and the returns below
    // leave it as it is, so the previous file is ended here.
    HelpDone();
    const std::string path = fuzz::ScratchDir() + "fuzz.hlp";
    fuzz::WriteBytes(path, file);
    const std::string what = "the help file \"" + Printable(file.substr(0, 600)) + "\"";
    const int rc = LoadHelpFile(path);
    // Only one memory block of the file is read.
    if (file.size() > kMaxHelpBytes) file.resize(kMaxHelpBytes);
    if (file.size() >= HelpHeaderSize) {
        const int16_t header = CheckHelpHeader(reinterpret_cast<const std::uint8_t*>(file.data()),
                                               static_cast<std::int32_t>(file.size()));
        Check((rc == 0) == (header == 0), what + " loaded with " + std::to_string(rc) +
                                              " although its header gives " +
                                              std::to_string(header));
    } else {
        Check(rc != 0, what + " is shorter than a header but was taken");
    }
    if (rc != 0) {
        Check(!Help().HelpEnabled, what + " was refused but help is on");
        return 0;
    }
    Check(Help().HelpEnabled, what + " was taken but help is off");

    const std::vector<Entry> table = Table(file);
    bool minusOne = false;
    for (const Entry& e : table) minusOne = minusOne || e.topic == -1;
    const std::string text =
        file.substr(std::min(file.size(), HelpHeaderSize + table.size() * HelpEntrySize));
    // Each entry is compared with the whole table and its topic loaded, so the limit of 64 bounds
    // the work when a block is full of entries.
    for (std::size_t i = 0; i < table.size() && i < 64; ++i) {
        const Entry& want = table[i];
        THelpEntry got;
        Check(FindHelpEntry(want.topic, "", 'V', got) == 0,
              what + ": topic " + std::to_string(want.topic) + " not found");
        // Numbers may repeat, and the first entry wins. With topics 2, 5, 2 the third entry is
        // looked up by number 2 and must give the first one's positions and name.
        const Entry* first = &want;
        for (const Entry& e : table)
            if (e.topic == want.topic) {
                first = &e;
                break;
            }
        Check(got.start == first->start && got.end == first->end && got.name == first->name,
              what + ": topic " + std::to_string(want.topic) + " found at the wrong entry");
        // Only the upper-cased names are compared, as "Main" may rightly be answered by an earlier
        // entry "main".
        Check(FindHelpByName(want.name, got) == 0 && UpStr(got.name) == UpStr(want.name),
              what + ": the name \"" + Printable(want.name) + "\" is not found");

        // A topic whose positions lie outside the text is refused.
        TListHead* lines = nullptr;
        const auto length = static_cast<std::int64_t>(text.size());
        const bool inText =
            first->start >= 1 && first->end >= first->start && first->end - 1 <= length;
        const int16_t loaded = LoadTopic(want.topic, lines);
        // Checked one way only: a topic inside the text must load. For the others the result is
        // not asserted, but any lines they give still go through CheckLines.
        Check(!inText || loaded == 0,
              what + ": topic " + std::to_string(want.topic) + " does not load");
        CheckLines(lines, what + ", topic " + std::to_string(want.topic), minusOne);
        std::vector<std::string> plain;
        // LoadTopic goes by number, so the exact text is compared only for the first entry with
        // that number; a later duplicate would be measured against another entry's lines.
        if (first == &want && PlainLines(text, want, plain))
            Check(Strings(lines) == plain, what + ": the lines of topic " +
                                               std::to_string(want.topic) +
                                               " differ from its text");
        ListDispose(lines);
    }
    // Last come lookups with a number, name and kind that need not fit the table. Their results
    // are ignored: they must only return, and any lines must keep the general rules.
    TListHead* lines = nullptr;
    THelpEntry ignored;
    (void)FindHelpByName(anyName, ignored);
    (void)FindHelpEntry(anyTopic, anyName, static_cast<char>(anyTopic & 0xFF), ignored);
    (void)LoadTopic(anyTopic, lines);
    CheckLines(lines, what + ", topic " + std::to_string(anyTopic), minusOne);
    ListDispose(lines);
    return 0;
}
