/*
 * Turns UTF-8 help source into binary help data in three steps run by CompileHelp: parse, check,
 * build. Parsing converts the text to code page 866 at once, so the later steps work on one byte
 * per character, and names are turned back to UTF-8 only for messages. Problems are gathered in
 * one shared list with their source lines, and a list that is not empty means no output. The lines
 * and sourceLines of a topic run in parallel, so code that adds or drops a line must do it in
 * both.
 */
#include "tools/helpc/helpsource.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>

#include "dialogs/helplink.h"
#include "support/cp866.h"
#include "support/real48.h"
#include "support/strutil.h"

namespace helpc {

namespace {

// An entry is three 32-bit fields, a length byte and the name: 12 + 1 + 31 = 44. A change to one
// of these sizes needs the offsets in BuildHelpData changed too.
constexpr size_t kHeaderSize = 256, kEntrySize = 44, kNameLength = 31, kLineBytes = 255;
constexpr double kVersion = 3.0;

// One UTF-8 source line in code page 866; false (and the problem noted) when a
// character has no code page 866 byte, is a control character or is no UTF-8.
bool ToCp866(std::string_view utf8, int lineNo, std::string& out, std::vector<Problem>& problems) {
    out.clear();
    size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        char32_t cp = extra == 0   ? c
                      : extra == 1 ? (c & 0x1F)
                      : extra == 2 ? (c & 0x0F)
                                   : (c & 0x07);
        // i still stands on the lead byte, so the last byte needed is at i + extra. A two-byte
        // character starting at index 4 of a 5-byte line is cut off: 4 + 1 >= 5.
        if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
            problems.push_back({lineNo, "not UTF-8 text"});
            return false;
        }
        const size_t start = i++;
        for (int k = 0; k < extra; ++k, ++i) {
            const auto cc = static_cast<unsigned char>(utf8[i]);
            if ((cc & 0xC0) != 0x80) {
                problems.push_back({lineNo, "not UTF-8 text"});
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Control characters, the tab included, become -1 here, so the one test below rejects them
        // together with characters that have no byte.
        const int b = cp < 0x20 ? -1 : cp866::FromUnicode(cp);
        if (b < 0x20) {
            problems.push_back({lineNo, StrCat("\"", utf8.substr(start, i - start),
                                               "\" cannot be written in code page 866")});
            return false;
        }
        out += static_cast<char>(b);
    }
    return true;
}

// "@ number name": false when the line is no topic header.
bool ReadHeader(std::string_view line, int lineNo, Topic& topic, std::vector<Problem>& problems) {
    if (line.empty() || line[0] != '@') return false;
    const std::string rest = Trim(line.substr(1));
    const size_t blank = rest.find(' ');
    const std::string number = rest.substr(0, blank);
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    topic = Topic{};
    topic.headerLine = lineNo;
    // The whole word must be a number: "10a" fails although from_chars reads the 10. The line
    // still counts as a header, which keeps the text after it out of the topic before.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size()) {
        problems.push_back({lineNo, "a topic begins with \"@ number name\""});
        topic.number = -1;
    } else {
        topic.number = n;
    }
    // Without a blank the name stays empty, which CheckTopics reports.
    if (blank != std::string::npos) ToCp866(Trim(rest.substr(blank)), lineNo, topic.name, problems);
    return true;
}

// The end is trimmed first, so a topic of blank lines alone is already empty when its start is
// scanned. Blank lines between text lines stay.
void DropEmptyEnds(Topic& t) {
    while (!t.lines.empty() && Trim(t.lines.back()).empty()) {
        t.lines.pop_back();
        t.sourceLines.pop_back();
    }
    size_t first = 0;
    while (first < t.lines.size() && Trim(t.lines[first]).empty()) ++first;
    t.lines.erase(t.lines.begin(), t.lines.begin() + static_cast<std::ptrdiff_t>(first));
    t.sourceLines.erase(t.sourceLines.begin(),
                        t.sourceLines.begin() + static_cast<std::ptrdiff_t>(first));
}

struct Link {
    bool include = false;
    std::string name;
    int line = 0;
};

// A line gives at most one link, the include form being tried first.
std::vector<Link> LinksOf(const Topic& t) {
    std::vector<Link> links;
    for (size_t i = 0; i < t.lines.size(); ++i) {
        std::string name;
        if (IncludeLinkName(t.lines[i], name))
            links.push_back({true, name, t.sourceLines[i]});
        else if (JumpLinkName(t.lines[i], name))
            links.push_back({false, name, t.sourceLines[i]});
    }
    return links;
}

std::string Utf8(std::string_view cp) {
    return cp866::ToUtf8(cp);
}

// Lowest byte first, whatever the machine's own order: 300 is stored as 2C 01 00 00. The unsigned
// cast stores negative topic numbers in two's complement.
void PutInt32(std::string& data, size_t at, int64_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) data[at + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
}

}  // namespace

// Counts bytes, so the line must already be in code page 866. For "a`b/cde`~f~" it adds 1 for a, 3
// for the longer alternative and 1 for f, which gives 5.
size_t VisibleLength(std::string_view line) {
    size_t n = 0, i = 0;
    while (i < line.size()) {
        if (line[i] == '~') {
            ++i;
        } else if (line[i] == '`') {
            // An unclosed group runs to the end of the line; i then becomes size + 1, which ends
            // the outer loop. Capping each slash at close keeps one after the group from being
            // taken as a separator.
            const size_t close = std::min(line.find('`', i + 1), line.size());
            size_t longest = 0, from = i + 1;
            for (;;) {
                const size_t slash = std::min(line.find('/', from), close);
                longest = std::max(longest, slash - from);
                if (slash >= close) break;
                from = slash + 1;
            }
            n += longest;
            i = close + 1;
        } else {
            ++n;
            ++i;
        }
    }
    return n;
}

std::vector<Topic> ParseSource(std::string_view utf8, std::vector<Problem>& problems) {
    std::vector<Topic> topics;
    int lineNo = 0;
    size_t at = 0;
    while (at < utf8.size()) {
        size_t end = utf8.find('\n', at);
        if (end == std::string_view::npos) end = utf8.size();
        std::string_view line = utf8.substr(at, end - at);
        // After a last line without a line end this is size + 1, which ends the loop. A final line
        // end adds no empty line.
        at = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Skipped only after lineNo has counted it, so later problems still point at the right
        // source line.
        if (!line.empty() && line[0] == ';') continue;
        Topic header;
        if (ReadHeader(line, lineNo, header, problems)) {
            topics.push_back(header);
            continue;
        }
        if (topics.empty()) {
            if (!Trim(line).empty()) problems.push_back({lineNo, "text before the first topic"});
            continue;
        }
        std::string text;
        ToCp866(line, lineNo, text, problems);
        // Added even when the conversion failed and text holds just the part before the bad
        // character; the noted problem keeps CompileHelp from building it.
        topics.back().lines.push_back(text);
        topics.back().sourceLines.push_back(lineNo);
    }
    for (Topic& t : topics) DropEmptyEnds(t);
    return topics;
}

void CheckTopics(const std::vector<Topic>& topics, const Limits& limits,
                 std::vector<Problem>& problems) {
    if (topics.empty()) {
        problems.push_back({0, "no topic"});
        // The walk from the contents below needs a topic 0.
        return;
    }
    std::map<int32_t, int> numbers;
    std::map<std::string, size_t> names;  // upper-cased name -> topic index
    for (size_t i = 0; i < topics.size(); ++i) {
        const Topic& t = topics[i];
        if (t.number == -1)
            problems.push_back({t.headerLine, "-1 is no topic number"});
        else if (!numbers.emplace(t.number, t.headerLine).second)
            problems.push_back({t.headerLine, "topic number " + std::to_string(t.number) +
                                                  " is taken (line " +
                                                  std::to_string(numbers[t.number]) + ")"});
        // Only a name that passes every test enters the map, so a link to a topic with a bad name
        // is reported as broken too. Of two equal names the first keeps the links.
        if (Trim(t.name).empty())
            problems.push_back({t.headerLine, "the topic has no name"});
        else if (t.name.size() > kNameLength)
            problems.push_back({t.headerLine, "the name \"" + Utf8(t.name) + "\" is longer than " +
                                                  std::to_string(kNameLength) + " characters"});
        else if (t.name != Trim(t.name))
            problems.push_back({t.headerLine, "the name has blanks at its ends"});
        else if (!names.emplace(UpStr(t.name), i).second)
            problems.push_back({t.headerLine, "the name \"" + Utf8(t.name) + "\" is taken"});
        for (size_t k = 0; k < t.lines.size(); ++k) {
            const std::string& line = t.lines[k];
            // Markup takes bytes but no width, so a line can fit the window and still be over 255
            // bytes.
            if (line.size() > kLineBytes)
                problems.push_back({t.sourceLines[k], "the line is longer than 255 characters"});
            else if (VisibleLength(line) > static_cast<size_t>(limits.columns))
                problems.push_back({t.sourceLines[k], "the line is wider than the help window (" +
                                                          std::to_string(VisibleLength(line)) +
                                                          " characters, at most " +
                                                          std::to_string(limits.columns) + ")"});
        }
    }

    // Links: every target exists; reachability from the contents; no topic that
    // includes itself through other topics.
    std::vector<std::vector<size_t>> jumps(topics.size()), includes(topics.size());
    for (size_t i = 0; i < topics.size(); ++i) {
        for (const Link& l : LinksOf(topics[i])) {
            // Upper-cased like the keys of the map, so a link may differ from the name in case.
            const auto found = names.find(UpStr(l.name));
            if (found == names.end()) {
                problems.push_back({l.line, "broken link: no topic \"" + Utf8(l.name) + "\""});
                continue;
            }
            (l.include ? includes : jumps)[i].push_back(found->second);
        }
    }
    std::vector<bool> reached(topics.size(), false);
    std::vector<size_t> todo{0};
    reached[0] = true;
    while (!todo.empty()) {
        const size_t i = todo.back();
        todo.pop_back();
        for (const auto* edges : {&jumps[i], &includes[i]})
            for (size_t j : *edges)
                if (!reached[j]) {
                    // Marked when pushed, not when popped, so no topic is pushed twice and
                    // circular jumps come to an end.
                    reached[j] = true;
                    todo.push_back(j);
                }
    }
    for (size_t i = 0; i < topics.size(); ++i)
        if (!reached[i])
            problems.push_back({topics[i].headerLine, "the topic \"" + Utf8(topics[i].name) +
                                                          "\" cannot be reached from \"" +
                                                          Utf8(topics[0].name) + "\""});
    // 0 not visited, 1 on the path, 2 done.
    std::vector<int> state(topics.size(), 0);
    // Follows includes alone, since jumps may form circles. If A includes B and B includes A, the
    // walk from A meets A still on the path while in B, and reports A at the header line of B. The
    // lambda gets itself as self in order to recurse.
    auto visit = [&](auto&& self, size_t i) -> void {
        state[i] = 1;
        for (size_t j : includes[i]) {
            if (state[j] == 1)
                problems.push_back({topics[i].headerLine,
                                    "the topic \"" + Utf8(topics[j].name) + "\" includes itself"});
            else if (state[j] == 0)
                self(self, j);
        }
        // A topic included from two places is done by the second visit, so it is not taken for a
        // loop.
        state[i] = 2;
    };
    for (size_t i = 0; i < topics.size(); ++i)
        if (state[i] == 0) visit(visit, i);

    const size_t size = BuildHelpData(topics).size();
    if (size > limits.maxBytes)
        problems.push_back({0, "the help data is " + std::to_string(size) + " bytes, at most " +
                                   std::to_string(limits.maxBytes)});
}

// Fills the entry table while the text area grows. Offsets count from 1 within the text area, and
// the end is one past the last byte. A first topic with the lines "ab" and "c" takes 4 + 3 = 7
// bytes, so it starts at 1 and ends at 8, where the second starts.
std::string BuildHelpData(const std::vector<Topic>& topics) {
    std::string text;
    // Zero-filled, so the header after the entry count and the unused tail of each name field stay
    // 0.
    std::string data(kHeaderSize + kEntrySize * topics.size(), '\0');
    data[0] = '$';
    std::memcpy(data.data() + 1, "ZOL Help!", 9);
    Real48 version{};
    EncodeReal48(kVersion, version);
    std::memcpy(data.data() + 10, version.data(), version.size());
    PutInt32(data, 16, static_cast<int64_t>(topics.size()));
    for (size_t i = 0; i < topics.size(); ++i) {
        const Topic& t = topics[i];
        const size_t entry = kHeaderSize + kEntrySize * i;
        const size_t start = text.size() + 1;
        for (const std::string& line : t.lines) text += line + "\r\n";
        PutInt32(data, entry, t.number);
        PutInt32(data, entry + 4, static_cast<int64_t>(start));
        PutInt32(data, entry + 8, static_cast<int64_t>(text.size() + 1));
        // CheckTopics measures the data even after noting a name that is too long, so this cut
        // keeps the copy inside its entry.
        const std::string name = t.name.substr(0, kNameLength);
        data[entry + 12] = static_cast<char>(name.size());
        std::memcpy(data.data() + entry + 13, name.data(), name.size());
    }
    return data + text;
}

bool CompileHelp(std::string_view utf8, const Limits& limits, std::string& data,
                 std::vector<Problem>& problems) {
    const std::vector<Topic> topics = ParseSource(utf8, problems);
    // The list must come in empty: a problem left from an earlier call skips the check and gives
    // false. After a failed parse, lines may be half converted, so they are not checked. On false,
    // data keeps its old content.
    if (problems.empty()) CheckTopics(topics, limits, problems);
    if (!problems.empty()) return false;
    data = BuildHelpData(topics);
    return true;
}

}  // namespace helpc
