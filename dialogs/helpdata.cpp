// The help data: topics of a help file held in one virtual memory block, found by
// number or name, their lines built with gender groups and links resolved.
//
// The help data comes from a file, so nothing in it is trusted: the entry table,
// every entry's start and end and every name length are checked against the bytes
// actually held before they are used. Damaged data is refused or shows nothing.
#include "dialogs/helpdata.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialogs/helplink.h"
#include "memory/vmm.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/real48.h"
#include "support/strutil.h"

namespace {

constexpr uint32_t kHelpTag = MakeTag("Help");

// Links can also multiply without a cycle (a topic naming another many times, that
// one naming a third many times, ...): one showing takes in at most this many
// linked topics and keeps at most this many lines.
constexpr int kMaxIncludes = 4096;
constexpr int32_t kMaxHelpLines = 32000;

// The unit's state: what the rest of the system reads, the topics whose lines are
// being built, outermost first (a link back to one of them would include it without
// end), and the linked topics one showing has taken in.
struct HelpDataRecord {
    HelpDataState pub;
    std::vector<int32_t> including;
    int includes = 0;
};

HelpDataRecord& S() {
    static HelpDataRecord record;
    return record;
}

}  // namespace

HelpDataState& Help() {
    return S().pub;
}

namespace {

int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// The help data as held: its address and the bytes of its first block.
struct HelpView {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int32_t count = 0;  // entries
    int64_t TextStart() const { return HelpHeaderSize + int64_t{HelpEntrySize} * count; }
    int64_t TextLength() const { return size - TextStart(); }
};

// Address of the help data; false (nothing to read) when there is none.
bool HelpAddress(HelpView& v) {
    void* p = nullptr;
    GetPtrVMM(p, Help().HelpData);
    if (!p) return false;
    uint32_t h = Help().HelpData;
    const TMemDesc* d = FindVMM(h);
    v.data = static_cast<const uint8_t*>(p);
    v.size = d ? d->Size : 0;
    if (Help().HelpSize > 0) v.size = std::min<int64_t>(v.size, Help().HelpSize);
    return true;
}

// The header and the entry table checked against what is held.
int16_t CheckView(HelpView& v) {
    if (v.size < HelpHeaderSize) return hcSize;
    if (const int16_t code = CheckHelpHeader(v.data, Help().HelpSize)) return code;
    v.count = ReadInt32(v.data + 16);
    if (v.count < 1) return hcSignature;
    if (v.TextStart() > v.size) return hcSize;
    return hcOk;
}

THelpEntry EntryAt(const HelpView& v, int32_t i) {
    const uint8_t* p = v.data + HelpHeaderSize + int64_t{HelpEntrySize} * (i - 1);
    THelpEntry e;
    e.topic = ReadInt32(p);
    e.start = ReadInt32(p + 4);
    e.end = ReadInt32(p + 8);
    const int length = std::min<int>(p[12], HelpNameLength);
    e.name.assign(reinterpret_cast<const char*>(p + 13), static_cast<size_t>(length));
    return e;
}

// The bytes of positions start ... end - 1 and, when held, the byte at end (a CR
// at end - 1 still ends a line when an LF follows). False for positions that lie
// outside the text area.
bool TopicBytes(const HelpView& v, const THelpEntry& e, std::string& bytes) {
    const int64_t length = v.TextLength();
    if (e.start < 1 || e.end < e.start || e.end - 1 > length) return false;
    const int64_t last = std::min<int64_t>(e.end, length);  // position of the last byte copied
    const uint8_t* text = v.data + v.TextStart();
    bytes.assign(reinterpret_cast<const char*>(text + e.start - 1),
                 static_cast<size_t>(last - e.start + 1));
    return true;
}

class IncludeGuard {
  public:
    explicit IncludeGuard(int32_t topic) { S().including.push_back(topic); }
    ~IncludeGuard() { S().including.pop_back(); }
    IncludeGuard(const IncludeGuard&) = delete;
    IncludeGuard& operator=(const IncludeGuard&) = delete;
};

bool BeingIncluded(int32_t topic) {
    return std::find(S().including.begin(), S().including.end(), topic) != S().including.end();
}

}  // namespace

int16_t CheckHelpHeader(const uint8_t* data, int32_t size) {
    if (!data) return hcOff;
    auto held = [size](int64_t bytes) { return size == 0 || size >= bytes; };
    if (!held(1)) return hcSize;
    if (data[0] != '$') return hcOff;
    if (!held(10)) return hcSize;
    const std::string sig = Cap(Help().HelpSignature, 9);
    if (sig.size() != 9 || std::memcmp(data + 1, sig.data(), 9) != 0) return hcSignature;
    if (!held(20)) return hcSize;
    Real48 version;
    std::memcpy(version.data(), data + 10, 6);
    if (DecodeReal48(version) < 3.0) return hcVersion;
    const int64_t n = ReadInt32(data + 16);
    if (size != 0 && HelpHeaderSize + HelpEntrySize * n > size) return hcSize;
    return hcOk;
}

int16_t FindHelpEntry(int32_t topic, std::string_view name, char kind, THelpEntry& entry) {
    if (!Help().HelpEnabled) return hcOff;
    if (kind != 'V' && kind != 'N') return hcBadKind;
    HelpView v;
    if (!HelpAddress(v)) return hcOk;
    if (const int16_t code = CheckView(v)) return code;
    const std::string key = UpStr(name);
    for (int32_t i = 1; i <= v.count; ++i) {
        const THelpEntry e = EntryAt(v, i);
        if ((kind == 'V' && e.topic == topic) || (kind == 'N' && UpStr(e.name) == key)) {
            entry = e;
            return hcOk;
        }
    }
    return hcSignature;
}

int16_t FindHelpByName(std::string_view name, THelpEntry& entry) {
    return FindHelpEntry(0, name.substr(0, HelpNameLength), 'N', entry);
}

std::string GenderForm(std::string_view line) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '`') {
            out += line[i++];
            continue;
        }
        const size_t close = line.find('`', i + 1);
        const size_t stop = close == std::string_view::npos ? line.size() : close;
        const std::string_view group = line.substr(i + 1, stop - i - 1);
        int n = 1;
        size_t from = 0;
        for (;;) {
            const size_t slash = group.find('/', from);
            const size_t to = slash == std::string_view::npos ? group.size() : slash;
            if (n == Help().HelpGender) {
                out += group.substr(from, to - from);
                break;
            }
            if (slash == std::string_view::npos) break;
            from = slash + 1;
            ++n;
        }
        i = close == std::string_view::npos ? line.size() : close + 1;
    }
    return out;
}

int32_t FindLink(std::string_view line) {
    std::string target;
    if (!IncludeLinkName(line, target)) return -1;
    THelpEntry e;
    e.topic = 0;
    return FindHelpByName(target, e) == hcOk ? e.topic : 0;
}

int16_t LoadTopic(int32_t topic, TListHead*& lines) {
    if (!Help().HelpEnabled) return hcOff;
    HelpView v;
    if (!HelpAddress(v)) return hcOk;
    THelpEntry entry;
    if (const int16_t code = FindHelpEntry(topic, {}, 'V', entry)) return code;
    // The address may move with any allocation below: the topic is copied first.
    if (!HelpAddress(v) || CheckView(v) != hcOk) return hcOk;
    std::string bytes;
    if (!TopicBytes(v, entry, bytes)) return hcSize;
    if (!lines) ListNew(lines);
    if (!lines || BeingIncluded(topic)) return hcOk;
    if (S().including.empty()) S().includes = 0;
    IncludeGuard guard(topic);
    const size_t end = static_cast<size_t>(entry.end - entry.start);  // bytes of the topic
    size_t lineStart = 0;
    for (size_t p = 0; p < end;) {
        if (bytes[p] == '\r' && p + 1 < bytes.size() && bytes[p + 1] == '\n') {
            std::string line =
                GenderForm(Cap(std::string_view(bytes).substr(lineStart, p - lineStart)));
            if (lines->Count >= kMaxHelpLines) break;
            const int32_t link = FindLink(line);
            if (link == -1) {
                ListAddStr(lines, line);
            } else if (S().includes < kMaxIncludes) {
                ++S().includes;
                LoadTopic(link, lines);
            }
            lineStart = p + 2;
            p += 2;
        } else {
            ++p;
        }
    }
    return hcOk;
}

int LoadHelpFile(const std::string& fileName) {
    DosFile f;
    IOResult();
    DosAssign(f, fileName, false, 1);
    // Read only: the help data belongs to the installation (root's, for an
    // ordinary user), and the default file mode would ask to write it too.
    const int savedMode = DosFileMode();
    DosFileMode() = 0;
    DosReset(f);
    DosFileMode() = savedMode;
    if (const int io = IOResult()) return io;
    const int64_t fileSize = DosFileSize(f);
    const uint32_t size = static_cast<uint32_t>(std::clamp<int64_t>(fileSize, 0, MaxVMMBlock));
    std::vector<uint8_t> bytes(size);
    uint32_t done = 0;
    if (size > 0) DosBlockRead(f, bytes.data(), size, &done);
    DosClose(f);
    if (const int io = IOResult()) return io;
    bytes.resize(done);
    if (done < HelpHeaderSize) return hcSize;
    if (const int16_t code = CheckHelpHeader(bytes.data(), static_cast<int32_t>(done))) return code;
    uint32_t h = 0;
    AllocVMM(h, static_cast<uint16_t>(done), kHelpTag);
    void* p = nullptr;
    if (h != 0) GetPtrVMM(p, h);
    if (!p) {
        if (h != 0) FreeVMM(h);
        return vmeOutOfMemory;
    }
    std::memcpy(p, bytes.data(), done);
    HelpDone();
    Help().HelpData = h;
    Help().HelpSize = static_cast<int32_t>(done);
    Help().HelpEnabled = true;
    return 0;
}

void HelpDone() {
    if (Help().HelpData != 0) FreeChainVMM(Help().HelpData);
    Help().HelpData = 0;
    Help().HelpSize = 0;
    Help().HelpEnabled = false;
}

void HelpDataInit() {
    NoteUnitStart("HelpData");
    Help().HelpEnabled = false;
    Help().HelpData = 0;
    Help().HelpSize = 0;
    Help().HelpSignature = "ZOL Help!";
    S().including.clear();
}
