// The help viewer: the help data header and lookups, topic lines with gender groups
// and links, damaged and hostile help files, the help window and F1.
#include "dialogs/grhelp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dialogs/gredstr.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"
#include "support/cp866.h"
#include "support/real48.h"
#include "tests/dialogs/choice_fixture.h"
#include "tests/support/test_files.h"

namespace {

using namespace dlgtest;
using Bytes = std::vector<uint8_t>;

// One topic for BuildHelp. A name longer than 31 bytes is cut when the image is built; the text
// goes in unchanged, so a test can leave out the final CR LF on purpose.
struct Topic {
    int32_t number;
    std::string name;  // code page 866
    std::string text;  // code page 866, lines ended by CR LF
};

// Writes the value low byte first. It is made unsigned before shifting so that negative numbers
// keep their bit pattern: -20 becomes EC FF FF FF. The four bytes must already exist in the
// vector.
void PutInt32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A help file image: header, entry table, text area.
Bytes BuildHelp(const std::vector<Topic>& topics, double version = 3.0,
                const std::string& signature = "ZOL Help!") {
    const size_t n = topics.size();
    // The header takes 256 bytes and each entry 44: number, start and end of 4 bytes each, a
    // length byte and 31 bytes of name. Zero filling leaves the rest of a shorter name or
    // signature as zeros.
    Bytes b(HelpHeaderSize + HelpEntrySize * n, 0);
    b[0] = '$';
    // Byte 0 is the dollar, the signature fills bytes 1 to 9, the version is a 6-byte real at 10
    // and the entry count is at 16.
    std::memcpy(&b[1], signature.data(), std::min<size_t>(9, signature.size()));
    Real48 v{};
    EncodeReal48(version, v);
    std::memcpy(&b[10], v.data(), 6);
    PutInt32(b, 16, static_cast<int32_t>(n));
    std::string text;
    // Positions count from 1 within the text area, and the end is one past the last byte. With the
    // texts "x\r\n" and "y\r\n" the first entry gets 1 and 4, the second 4 and 7.
    for (size_t i = 0; i < n; ++i) {
        const size_t e = HelpHeaderSize + HelpEntrySize * i;
        PutInt32(b, e, topics[i].number);
        PutInt32(b, e + 4, static_cast<int32_t>(text.size() + 1));
        text += topics[i].text;
        PutInt32(b, e + 8, static_cast<int32_t>(text.size() + 1));
        // The cut keeps a long name inside its own entry; one byte more would overwrite the next
        // entry's number.
        const std::string name = topics[i].name.substr(0, 31);
        b[e + 12] = static_cast<uint8_t>(name.size());
        std::memcpy(&b[e + 13], name.data(), name.size());
    }
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

std::string L(const char* utf8) {
    return cp866::FromUtf8(utf8);
}

// Copies a list into UTF-8 strings. List items count from 1, and a null list gives an empty
// vector, so a failed load needs no special case in the tests.
std::vector<std::string> Lines(TListHead* l) {
    std::vector<std::string> out;
    for (int32_t i = 1; l && i <= l->Count; ++i) out.push_back(cp866::ToUtf8(ListGetStr(l, i)));
    return out;
}

class HelpTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        GrEdStrInit();
        ViewerInit();
        HelpDataInit();
        GrHelpInit();
        // The process number in the name keeps test processes that run side by side from
        // overwriting each other's file.
        file = "/tmp/optigrad-help-" + std::to_string(::getpid()) + ".hlp";
    }
    void TearDown() override {
        // Releases the help data while the base fixture is still up, so that no topic is left for
        // the next test.
        HelpDone();
        std::remove(file.c_str());
        DialogTest::TearDown();
    }

    // Puts the bytes into a block of their own, as the loader would, without any
    // check; helpSize as given.
    void UseData(const Bytes& b, int32_t helpSize) {
        // Gives up the previous block first, which matters to tests that call this many times in a
        // row.
        HelpDone();
        uint32_t h = 0;
        // The size is passed as 16 bits, so an image must stay below 64 KB; a larger one would be
        // cut without notice.
        AllocVMM(h, static_cast<uint16_t>(b.size()), 0);
        ASSERT_NE(h, 0u);
        void* p = nullptr;
        GetPtrVMM(p, h);
        ASSERT_TRUE(p);
        std::memcpy(p, b.data(), b.size());
        // The settings are written directly, past the loader and its header check, so the lookups
        // themselves have to cope with the damaged image. A size of 0 stands for an unknown size.
        Help().HelpData = h;
        Help().HelpSize = helpSize;
        Help().HelpEnabled = true;
    }

    int Load(const Bytes& b) {
        // The stream is a temporary that closes at the end of the statement, so the whole image is
        // on disk before the loader opens it. The result is 0 or the code of the refusal.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return LoadHelpFile(file);
    }

    // Loads a topic and returns its lines; the caller of LoadTopic owns the list, so it is copied
    // and then disposed. Inside the fixture this name hides the struct Topic, which is why the
    // tests write topics as plain braces.
    std::vector<std::string> Topic(int32_t n, int16_t* code = nullptr) {
        TListHead* lines = nullptr;
        const int16_t c = LoadTopic(n, lines);
        if (code) *code = c;
        std::vector<std::string> out = Lines(lines);
        ListDispose(lines);
        return out;
    }

    std::string file;
};

// ---------------------------------------------------------------- header

struct HeaderCase {
    const char* what;
    double version;
    const char* signature;
    char first;
    int32_t count;  // written into the header; the table itself is empty
    // The size the check is told, which need not be that of the buffer; 0 means that it is not
    // known.
    int32_t size;
    int16_t code;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.what;
}

class HeaderCodes : public ::testing::TestWithParam<HeaderCase> {};

// The fields are patched after building, so the header can claim entries that do not exist. The
// buffer is only the header, even where the row claims 65520 bytes, so the check may read nothing
// beyond it.
TEST_P(HeaderCodes, AreAsTheHeaderSays) {
    const HeaderCase& c = GetParam();
    Bytes b = BuildHelp({}, c.version, c.signature);
    b[0] = static_cast<uint8_t>(c.first);
    PutInt32(b, 16, c.count);
    EXPECT_EQ(CheckHelpHeader(b.data(), c.size), c.code) << c.what;
}

// Refusals are 1 for the dollar, 2 for the signature, 3 for a version below 3.0 and 4 for a table
// that does not fit the size. One entry needs 256 + 44 = 300 bytes, so 300 passes and 256 does
// not. In the last row 0x7FFFFFFF * 44 would wrap to -44 in 32 bits, and the table would seem to
// end at byte 212; the check has to compute without that wrap.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderCodes,
    ::testing::Values(
        HeaderCase{"a good header", 3.0, "ZOL Help!", '$', 0, 256, 0},
        HeaderCase{"byte 0 is not a dollar", 3.0, "ZOL Help!", '#', 0, 256, 1},
        HeaderCase{"signature differs in case only", 3.0, "ZOL help!", '$', 0, 256, 2},
        HeaderCase{"version exactly 3.0", 3.0, "ZOL Help!", '$', 0, 0, 0},
        HeaderCase{"version 2.99", 2.99, "ZOL Help!", '$', 0, 0, 3},
        HeaderCase{"a later version", 4.5, "ZOL Help!", '$', 0, 0, 0},
        HeaderCase{"size 256 holds no entry", 3.0, "ZOL Help!", '$', 1, 256, 4},
        HeaderCase{"size 256 with no entries", 3.0, "ZOL Help!", '$', 0, 256, 0},
        HeaderCase{"size 300 holds one entry", 3.0, "ZOL Help!", '$', 1, 300, 0},
        HeaderCase{"size 0 accepts any count", 3.0, "ZOL Help!", '$', 1000000, 0, 0},
        HeaderCase{"a count that overflows 32 bits", 3.0, "ZOL Help!", '$', 0x7FFFFFFF, 65520, 4}));

// ---------------------------------------------------------------- lookups

TEST_F(HelpTest, HelpOffAnswersOneAndABadKindTen) {
    THelpEntry e;
    EXPECT_EQ(FindHelpEntry(1, {}, 'V', e), hcOff);
    TListHead* lines = nullptr;
    EXPECT_EQ(LoadTopic(1, lines), hcOff);
    EXPECT_EQ(lines, nullptr);
    // A successful load also turns help on, so from here the kind of lookup is looked at and 'Q'
    // gets its own code instead of hcOff.
    ASSERT_EQ(Load(BuildHelp({{1, "a", "x\r\n"}})), 0);
    EXPECT_EQ(FindHelpEntry(1, {}, 'Q', e), hcBadKind);
}

TEST_F(HelpTest, NumberLookupTakesTheFirstAndNameLookupIgnoresCase) {
    ASSERT_EQ(Load(BuildHelp({{7, "first", "one\r\n"},
                              {7, "second", "two\r\n"},
                              {9, L("Файлы и Папки"), "three\r\n"}})),
              0);
    THelpEntry e;
    // Two entries have the number 7, and the one earlier in the table wins.
    ASSERT_EQ(FindHelpEntry(7, {}, 'V', e), hcOk);
    EXPECT_EQ(e.name, "first");
    // The case is swapped in every letter, so folding has to cover the Cyrillic letters of code
    // page 866 and not only ASCII.
    ASSERT_EQ(FindHelpByName(L("фАЙЛЫ И пАПКИ"), e), hcOk);
    EXPECT_EQ(e.topic, 9);
    EXPECT_EQ(FindHelpByName("missing", e), hcSignature);
    EXPECT_EQ(FindHelpEntry(8, {}, 'V', e), hcSignature);
}

TEST_F(HelpTest, NoEntriesAnswersTwo) {
    // The header is valid and its table is empty, so the lookup must end without reading an entry.
    UseData(BuildHelp({}), 256);
    THelpEntry e;
    EXPECT_EQ(FindHelpEntry(0, {}, 'V', e), hcSignature);
}

TEST_F(HelpTest, HelpOnWithoutDataFindsNothingButSucceeds) {
    Help().HelpEnabled = true;
    Help().HelpData = 0;
    THelpEntry e;
    // A marker value. hcOk with no data leaves the entry untouched, so a caller cannot take hcOk
    // alone as proof that the entry was filled.
    e.topic = 55;
    EXPECT_EQ(FindHelpEntry(1, {}, 'V', e), hcOk);
    EXPECT_EQ(e.topic, 55) << "the entry is left as it was";
    TListHead* lines = nullptr;
    EXPECT_EQ(LoadTopic(1, lines), hcOk);
    EXPECT_EQ(lines, nullptr);
}

// ---------------------------------------------------------------- lines

TEST_F(HelpTest, TopicLinesAndTheLostPartialLine) {
    ASSERT_EQ(Load(BuildHelp({{1, "a", "first\r\nsecond\r\npartial"}, {2, "b", "\r\n\r\n"}})), 0);
    EXPECT_EQ(Topic(1), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Topic(2), (std::vector<std::string>{"", ""}));
}

// The 45 characters beyond 255 are dropped; they do not start a second line.
TEST_F(HelpTest, LongLineIsCutTo255) {
    ASSERT_EQ(Load(BuildHelp({{1, "a", std::string(300, 'x') + "\r\n"}})), 0);
    const auto lines = Topic(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 255u);
}

struct GenderCase {
    const char* line;
    uint8_t gender;
    const char* expected;
};

void PrintTo(const GenderCase& c, std::ostream* os) {
    *os << c.line << " / " << int(c.gender);
}

class GenderForms : public ::testing::TestWithParam<GenderCase> {};

TEST_P(GenderForms, ReplaceEveryGroup) {
    const GenderCase& c = GetParam();
    // The gender is a global setting, so it is put back to 4, the default, for later tests. The
    // check between must not be one that leaves the test early, or the reset would be skipped.
    Help().HelpGender = c.gender;
    EXPECT_EQ(cp866::ToUtf8(GenderForm(L(c.line))), c.expected);
    Help().HelpGender = 4;
}

// A group stands between backquotes with its forms parted by slashes, and the gender picks the
// form by number. In `/а/и/о` the first form is empty, so gender 1 adds nothing and gender 4 adds
// "о". A gender beyond the last form removes the group: "a`x/y`b" with 3 gives "ab". A group left
// open runs to the end of the line, so "open `x/y/z/w" with 4 gives "open w", and a lone backquote
// at the end just disappears.
INSTANTIATE_TEST_SUITE_P(Table, GenderForms,
                         ::testing::Values(GenderCase{"Осознал`/а/и/о`!", 1, "Осознал!"},
                                           GenderCase{"Осознал`/а/и/о`!", 2, "Осознала!"},
                                           GenderCase{"Осознал`/а/и/о`!", 3, "Осознали!"},
                                           GenderCase{"Осознал`/а/и/о`!", 4, "Осознало!"},
                                           GenderCase{"a`x/y`b", 2, "ayb"},
                                           GenderCase{"a`x/y`b", 3, "ab"},
                                           GenderCase{"a`x/y`b", 4, "ab"},
                                           GenderCase{"a`x/y/z/w`b`1/2/3/4`c", 3, "azb3c"},
                                           GenderCase{"open `x/y/z/w", 4, "open w"},
                                           GenderCase{"last`", 1, "last"},
                                           GenderCase{"no groups", 2, "no groups"}));

// The name in a link may follow a colon and have blanks around it, so "{See: Details }" and
// "{details}" both bring in topic 2. "Note: {Details}" has its colon ahead of the brace and is not
// matched to Details; like any name that is not found, it falls back to topic 0.
TEST_F(HelpTest, LinksAreReplacedByTheLinkedTopicInAnyCase) {
    ASSERT_EQ(Load(BuildHelp(
                  {{0, "zero", "topic zero\r\n"},
                   {1, "main", "top\r\n{See: Details }\r\n{details}\r\nNote: {Details}\r\nend\r\n"},
                   {2, "Details", "detail 1\r\ndetail 2\r\n"}})),
              0);
    EXPECT_EQ(Topic(1), (std::vector<std::string>{"top", "detail 1", "detail 2", "detail 1",
                                                  "detail 2", "topic zero", "end"}));
    // FindLink answers -1 for a line that holds no link, which is then shown as text. 0 means a
    // link whose target was not found.
    EXPECT_EQ(FindLink("plain"), -1);
    EXPECT_EQ(FindLink("only {"), -1);
    EXPECT_EQ(FindLink("{DETAILS}"), 2);
    EXPECT_EQ(FindLink("{nowhere}"), 0);
}

// The unknown name leads to topic 0, which this file does not have. The link line itself is not
// shown either, so "a" and "b" become neighbours.
TEST_F(HelpTest, MissingLinkTargetWithoutTopicZeroAddsNothing) {
    ASSERT_EQ(Load(BuildHelp({{1, "main", "a\r\n{nowhere}\r\nb\r\n"}})), 0);
    EXPECT_EQ(Topic(1), (std::vector<std::string>{"a", "b"}));
}

// Topic 1 shows 1a and enters two, which shows 2a. There {one} and {two} are skipped because both
// topics are still being shown, {three} adds 3, and 1b follows. The guard thus covers only the
// topics on the current path: topic 4 names three twice in a row and gets it twice.
TEST_F(HelpTest, CyclesOfLinksStopAndRepeatedLinksStillShow) {
    ASSERT_EQ(Load(BuildHelp({{1, "one", "1a\r\n{two}\r\n1b\r\n"},
                              {2, "two", "2a\r\n{one}\r\n{two}\r\n{three}\r\n"},
                              {3, "three", "3\r\n"},
                              {4, "four", "{three}\r\n{three}\r\n"}})),
              0);
    EXPECT_EQ(Topic(1), (std::vector<std::string>{"1a", "2a", "3", "1b"}));
    EXPECT_EQ(Topic(4), (std::vector<std::string>{"3", "3"}))
        << "a topic linked twice, not in a cycle";
}

TEST_F(HelpTest, LinksThatMultiplyWithoutACycleAreBounded) {
    // No topic here leads back to itself, so the cycle guard does not help. Three levels of 60
    // links would reach the leaf 60 * 60 * 60 = 216,000 times, which is why the number of lines
    // needs a limit of its own.
    std::string many2, many3, many4;
    for (int i = 0; i < 60; ++i) {
        many2 += "{t2}\r\n";
        many3 += "{t3}\r\n";
        many4 += "{t4}\r\n";
    }
    // 60 * 60 * 60 * 60 lines if every link were followed.
    ASSERT_EQ(Load(BuildHelp(
                  {{1, "t1", many2}, {2, "t2", many3}, {3, "t3", many4}, {4, "t4", "leaf\r\n"}})),
              0);
    const auto lines = Topic(1);
    EXPECT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), 32000u);
    // The limit counts within one showing. If the count were carried over, this small topic would
    // come out empty after the large one.
    EXPECT_EQ(Topic(4), std::vector<std::string>{"leaf"}) << "the next showing starts afresh";
}

// ---------------------------------------------------------------- damaged data

// The help data is the installation's: an ordinary user may read it, not write it,
// and must get his help all the same.
TEST_F(HelpTest, AnOrdinaryUserLoadsHelpHeMayOnlyRead) {
    ASSERT_EQ(Load(BuildHelp({{1, "a", "x\r\n"}})), 0);
    ::chmod(file.c_str(), 0444);
    // Root may open a read-only file for writing, so the check runs in a child process as an
    // ordinary user. A loader that asked for write access would fail there.
    const auto r = testfiles::RunChild([&] { return LoadHelpFile(file); }, true);
    EXPECT_EQ(r.exitCode, 0) << "the loader's I/O result as an ordinary user";
}

TEST_F(HelpTest, LoaderRefusesBadFilesAndKeepsHelpOff) {
    // A file that cannot be opened gives the DOS error code, while a bad content gives one of the
    // help codes; both leave help off.
    EXPECT_EQ(LoadHelpFile("/tmp/optigrad-no-such-help-file"), dosFileNotFound);
    EXPECT_FALSE(Help().HelpEnabled);
    Bytes b = BuildHelp({{1, "a", "x\r\n"}});
    // Byte 3 is the third letter of the signature, which now reads "ZOx" at its start.
    b[3] = 'x';
    EXPECT_EQ(Load(b), hcSignature);
    EXPECT_FALSE(Help().HelpEnabled);
    EXPECT_EQ(Help().HelpData, 0u);
    // Shorter than the 256-byte header, so the loader must refuse it without reading header fields
    // that are not there.
    Bytes shortFile(100, 0);
    shortFile[0] = '$';
    EXPECT_NE(Load(shortFile), 0);
    EXPECT_FALSE(Help().HelpEnabled);
    b = BuildHelp({{1, "a", "x\r\n"}, {2, "b", "y\r\n"}});
    // The header promises two entries, which need 256 + 2 * 44 = 344 bytes, but only 310 are left.
    b.resize(256 + 44 + 10);  // the second entry cut off
    EXPECT_EQ(Load(b), hcSize);
    EXPECT_FALSE(Help().HelpEnabled);
}

// A size of 0 lets any count through the header check, so the lookup has to hold the count against
// the block itself. That block has 303 bytes, and 5000 entries would need over 220,000.
TEST_F(HelpTest, EntryCountBeyondTheDataIsRefusedEvenWithoutASize) {
    Bytes b = BuildHelp({{1, "a", "x\r\n"}});
    PutInt32(b, 16, 5000);  // a table far longer than the block
    UseData(b, 0);
    THelpEntry e;
    EXPECT_EQ(FindHelpEntry(1, {}, 'V', e), hcSize);
    EXPECT_FALSE(ShowHelp(1));
}

TEST_F(HelpTest, PositionsOutsideTheTextAreaShowNothing) {
    Bytes b = BuildHelp({{1, "a", "x\r\n"}, {2, "b", "y\r\n"}, {3, "c", "z\r\n"}});
    const size_t e1 = HelpHeaderSize, e2 = e1 + HelpEntrySize, e3 = e2 + HelpEntrySize;
    PutInt32(b, e1 + 8, 60000);  // end far beyond the data
    PutInt32(b, e2 + 4, -20);    // start before the text area
    PutInt32(b, e3 + 4, 5);      // start after end
    PutInt32(b, e3 + 8, 2);
    // The loader looks at the header and the table's length but not at the positions in the
    // entries, so each topic's range has to be checked when it is loaded.
    ASSERT_EQ(Load(b), 0) << "the header itself is good";
    for (int32_t t : {1, 2, 3}) {
        int16_t code = 0;
        EXPECT_TRUE(Topic(t, &code).empty()) << "topic " << t;
        // The code must differ from 0 as well: an empty list with hcOk could also mean that there
        // is no help data.
        EXPECT_NE(code, 0) << "topic " << t;
    }
}

// After the final CR the reader has to look for an LF, and here that would be the first byte after
// the data. The search must stop at the end instead.
TEST_F(HelpTest, TopicEndingAtTheLastByteIsReadWithoutGoingPast) {
    ASSERT_EQ(Load(BuildHelp({{1, "a", "x\r\ny\r"}})), 0);
    EXPECT_EQ(Topic(1), std::vector<std::string>{"x"}) << "a CR as the very last byte ends no line";
}

TEST_F(HelpTest, OverlongNameLengthIsCutToTheField) {
    Bytes b = BuildHelp({{1, std::string(31, 'n'), "x\r\n"}});
    // The length byte claims 250 characters, but the name field holds 31. Without the cut the name
    // would run on into the bytes that follow the entry.
    b[HelpHeaderSize + 12] = 250;
    ASSERT_EQ(Load(b), 0);
    THelpEntry e;
    ASSERT_EQ(FindHelpEntry(1, {}, 'V', e), hcOk);
    EXPECT_EQ(e.name, std::string(31, 'n'));
}

TEST_F(HelpTest, RandomDamageNeverShowsMoreThanTheFileHolds) {
    const Bytes good = BuildHelp({{1, "one", "alpha\r\n{two}\r\nbeta\r\n"},
                                  {2, "two", "gamma\r\n{three}\r\n"},
                                  {3, "three", "delta\r\n{one}\r\n"}});
    // A fixed seed, so each run makes the same damage and a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        Bytes b = good;
        // Between 1 and 6 bytes are overwritten in each round, always starting from the undamaged
        // image.
        const int hits = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < hits; ++i) {
            // Mostly the header and the table, where the offsets live.
            const size_t at = rng() % 4 ? 16 + rng() % (HelpEntrySize * 3 + 4) : rng() % b.size();
            b[at] = static_cast<uint8_t>(rng());
        }
        // Odd rounds say that the size is unknown and even rounds give the true one, so both ways
        // of checking the count are used.
        UseData(b, round % 2 ? 0 : static_cast<int32_t>(b.size()));
        for (int32_t t = 0; t <= 3; ++t) {
            const auto lines = Topic(t);
            // The undamaged text is 50 bytes in 7 lines. The limit leaves room for links that
            // bring topics in, but not for a long read beyond the text.
            EXPECT_LE(lines.size(), 64u) << "round " << round;
        }
    }
}

// ---------------------------------------------------------------- the window and F1

TEST_F(HelpTest, TopicIsShownCentredAtEightTenthsOfTheScreen) {
    ASSERT_EQ(Load(BuildHelp({{5, "five", "Hello\r\nWorld\r\n"}})), 0);
    ScreenRec outer{};
    std::vector<std::string> page;
    std::string title;
    // ShowHelp returns only after its window is closed, so the window can be looked at only from
    // this hook, which runs while the viewer waits for a key. The values are copied out because
    // the window and its list are gone afterwards.
    WhileWaiting() = [&] {
        WindowRec* top = WinAt(WinsMan().WinList.Count());
        if (!top) return;
        outer = top->Outer;
        title = top->Core.Title;
        // Slots count from 1, while the arrays of attachments count from 0, hence slot - 1. A
        // result below 1 means that the top window has no viewer.
        const int slot = WinDrawIndex(top->Core, RedrawViewer);
        if (slot >= 1 && top->Core.DataType[slot - 1] == ListAttachment)
            page = Lines(static_cast<TListHead*>(top->Core.Data[slot - 1]));
    };
    UseScript("key Esc");
    const int before = WinsMan().WinList.Count();
    const int balance = Mouse().ShowBalance;
    EXPECT_TRUE(ShowHelp(5));
    EXPECT_EQ(Mouse().ShowBalance, balance) << "the mouse cursor is shown as before";
    // All divisions are whole: with a width of 522 the window runs from 58 to 580, and with a
    // height of 349 * 8 / 10 = 279 it runs from 35 to 314.
    EXPECT_EQ(outer.x1, (639 - 522) / 2);
    EXPECT_EQ(outer.x2, (639 - 522) / 2 + 522);
    EXPECT_EQ(outer.y1, (349 - 349 * 8 / 10) / 2);
    EXPECT_EQ(outer.y2, (349 - 349 * 8 / 10) / 2 + 349 * 8 / 10);
    EXPECT_EQ(GrHelp().HelpHeight, 349 * 8 / 10);
    EXPECT_EQ(title, GrHelp().HelpTitle) << "the window is titled with the setting, not the topic";
    EXPECT_EQ(title, std::string("Помогите !!!"_cp));
    EXPECT_EQ(page, (std::vector<std::string>{"five", "", "Hello", "World"}))
        << "the topic's name heads its text";
    EXPECT_EQ(WinsMan().WinList.Count(), before) << "the help window is gone";
}

TEST_F(HelpTest, HelpOnWithoutDataOpensAndClosesTheWindowAtOnce) {
    Help().HelpEnabled = true;
    Help().HelpData = 0;
    const int before = WinsMan().WinList.Count();
    // The script is empty, so ShowHelp must finish without reading a key; there is no topic to
    // show and none to wait over.
    UseScript("");
    EXPECT_TRUE(ShowHelp(3));
    EXPECT_EQ(WinsMan().WinList.Count(), before);
}

TEST_F(HelpTest, WidthIsLimitedToTheScreen) {
    ASSERT_EQ(Load(BuildHelp({{5, "five", "x\r\n"}})), 0);
    GrHelp().HelpWidth = 2000;
    UseScript("key Esc");
    EXPECT_TRUE(ShowHelpTitled("T", 5));
    // The limited width is written back into the setting, so later windows use 639 too.
    EXPECT_EQ(GrHelp().HelpWidth, 639);
}

TEST_F(HelpTest, F1WithHelpOffBecomesZeroWithTheTone) {
    Keyboard().KeyClick = true;
    UseScript("key F1");
    EXPECT_EQ(GetKey(), 0);
    bool tone = false;
    // The list holds other tones as well, so the test looks for one of the right pitch that lasts
    // at least 90 ms.
    for (const auto& t : host_->Tones()) tone = tone || (t.hz == 450 && t.offMs - t.onMs >= 90);
    EXPECT_TRUE(tone) << "450 Hz for 90 ms";
    UseScript("key F2");
    EXPECT_EQ(GetKey(), kc::F2) << "other keys pass";
}

TEST_F(HelpTest, F1WithHelpOffDoesNotChooseTheZoneWhoseKeyIsF1) {
    const uint32_t w = WinCreate(100, 100, 300, 160, "", "", wsPlain);
    WinOpen(w);
    TListHead* zones = nullptr;
    ListNew(zones);
    TZone first, help;
    first.right = 50, first.bottom = 10;
    // The second zone has F1 as its own key. If the key came through unchanged, the list would
    // choose this zone instead of going on to the Esc.
    help.left = 60, help.right = 110, help.bottom = 10, help.key = static_cast<int16_t>(kc::F1);
    AddZone(zones, first);
    AddZone(zones, help);
    UseScript("key F1\nkey Esc");
    EXPECT_EQ(RunChoice(zones, TKeySet{}, TKeySet{}, w), -1)
        << "F1 became 0 before the list saw it";
    // The zone list belongs to the test; RunChoice only uses it and does not free it.
    ListDispose(zones);
    WinClose(w);
}

TEST_F(HelpTest, F1ShowsTheCurrentTopicAndTheCallerGetsZero) {
    ASSERT_EQ(Load(BuildHelp({{12, "twelve", "text\r\n"}})), 0);
    Buttons().CurrentHelpTopic = 12;
    bool shown = false;
    // The hook may run several times, so the result is kept once it was true. The title alone
    // would not do, because it is the same for each topic; the page has to match as well.
    WhileWaiting() = [&] {
        WindowRec* top = WinAt(WinsMan().WinList.Count());
        const int slot = top ? WinDrawIndex(top->Core, RedrawViewer) : 0;
        shown = shown || (slot >= 1 && top->Core.Title == GrHelp().HelpTitle &&
                          Lines(static_cast<TListHead*>(top->Core.Data[slot - 1])) ==
                              std::vector<std::string>{"twelve", "", "text"});
    };
    UseScript("key F1\nkey Esc");
    // The Esc closes the help window and is used up there. The caller of GetKey gets 0 and not
    // Esc, so asking for help does not cancel what the user was doing.
    EXPECT_EQ(GetKey(), 0);
    EXPECT_TRUE(shown);
}

TEST_F(HelpTest, F1OnAMissingTopicShowsTheFailureBoxAndGivesF1) {
    ASSERT_EQ(Load(BuildHelp({{12, "twelve", "text\r\n"}})), 0);
    // Help is on but has no topic 99, so a box reports it and Enter closes the box. The caller
    // then gets F1 itself, unlike the case with help off, where it gets 0.
    Buttons().CurrentHelpTopic = 99;
    std::string title, text;
    WhileWaiting() = [&] {
        WindowRec* top = WinAt(WinsMan().WinList.Count());
        if (!top) return;
        title = top->Core.Title;
        const int slot = WinDrawIndex(top->Core, RedrawBox);
        if (slot >= 1 && top->Core.Data[slot - 1])
            text = static_cast<TBox*>(top->Core.Data[slot - 1])->text;
    };
    UseScript("key F1\nkey Enter");
    EXPECT_EQ(GetKey(), kc::F1);
    EXPECT_EQ(title, std::string("Неудача!"_cp));
    EXPECT_EQ(cp866::ToUtf8(text), "Помощи\rпо данному пункту\rне обнаружено...\r\x0EОсознало!")
        << "one button, with the default gender's ending";
}

TEST_F(HelpTest, FilterChainsToThePreviousOne) {
    // This replaces the filter that SetUp installed, so the GrHelpInit that follows has a foreign
    // filter to put itself in front of. Mapping 0 to 'z' makes it visible that the old filter runs
    // after the help filter.
    Keyboard().KeyFilter = [](int k) { return k == 'a' ? 'b' : k == 0 ? 'z' : k; };
    GrHelpInit();
    UseScript("text a\nkey F1");
    EXPECT_EQ(GetKey(), 'b');
    EXPECT_EQ(GetKey(), 'z') << "F1 with help off: the previous filter gets 0";
    // If a second init took the help filter as its own predecessor, the next key would call it
    // without end.
    GrHelpInit();  // once more: the filter is not put in front of itself
    UseScript("text a");
    EXPECT_EQ(GetKey(), 'b');
}

// ---------------------------------------------------------------- jumps between topics

// Three topics chained by jump lines; what each wait step of the help window shows.
class HelpJumps : public HelpTest {
  protected:
    void SetUp() override {
        HelpTest::SetUp();
        // A topic between tildes is a jump that Enter follows; one in braces is an inclusion whose
        // lines are merged in at once. Topic 3 has neither.
        ASSERT_EQ(Load(BuildHelp({{1, L("Содержание"), L("Темы:\r\n  ~Два~\r\n")},
                                  {2, L("Два"), L("два\r\n~три~\r\n{Вставка}\r\n")},
                                  {3, L("Три"), L("три\r\n")},
                                  {4, L("Вставка"), L("вставлено\r\n")}})),
                  0);
        // Runs at each wait for a key and records what is on top. Help windows share one title, so
        // they are told apart by the first line of their page.
        WhileWaiting() = [this] {
            WindowRec* top = WinAt(WinsMan().WinList.Count());
            if (!top) return;
            // The help window by the first line of its text (the topic's name), a box
            // by its title.
            std::string t = cp866::ToUtf8(top->Core.Title);
            const int slot = WinDrawIndex(top->Core, RedrawViewer);
            if (slot >= 1 && top->Core.DataType[slot - 1] == ListAttachment) {
                helpTitles.insert(t);
                const auto page = Lines(static_cast<TListHead*>(top->Core.Data[slot - 1]));
                t = page.empty() ? "" : page.front();
                pages[t] = page;
            }
            // Equal neighbours are recorded once, so the list shows changes of view and not the
            // number of waits.
            if (titles.empty() || titles.back() != t) titles.push_back(t);
        };
    }
    std::vector<std::string> titles;  // what each step showed: a topic's name or a box
    std::set<std::string> helpTitles;
    std::map<std::string, std::vector<std::string>> pages;
};

TEST_F(HelpJumps, EnterOnAJumpShowsItsTopicAndEscGoesBackThenEnds) {
    const int before = WinsMan().WinList.Count();
    // Past the name and the blank line down to the jump, Enter; down to "~три~" (any
    // case), Enter; Esc, Esc, Esc.
    UseScript(
        "key Down\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Down\nkey Down\nkey Enter\n"
        "key Esc\nkey Esc\nkey Esc");
    EXPECT_TRUE(ShowHelp(1));
    // Each Esc goes back one topic along the way taken. At the first topic there is nothing to go
    // back to, and the next Esc closes the window.
    EXPECT_EQ(titles, (std::vector<std::string>{"Содержание", "Два", "Три", "Два", "Содержание"}));
    ASSERT_EQ(pages["Два"].size(), 5u);
    EXPECT_EQ(pages["Два"][4], "вставлено") << "inclusions are resolved as before";
    EXPECT_EQ(pages["Три"], (std::vector<std::string>{"Три", "", "три"})) << "the name heads it";
    EXPECT_EQ(helpTitles, std::set<std::string>{"Помогите !!!"}) << "a jump keeps the title";
    EXPECT_EQ(WinsMan().WinList.Count(), before) << "the third Esc closed the window";
}

TEST_F(HelpJumps, EnterOnAPlainLineStaysInTheTopic) {
    // Enter on the name stays; the jump opens "Два"; Enter on its name stays there too.
    UseScript("key Enter\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Enter\nkey Esc\nkey Esc");
    EXPECT_TRUE(ShowHelp(1));
    // The name lines are also names of topics but have no tildes, so Enter does nothing on them. A
    // wrong jump would add an entry to this list.
    EXPECT_EQ(titles, (std::vector<std::string>{"Содержание", "Два", "Содержание"}));
}

TEST_F(HelpJumps, ATopicWithoutJumpsIsOnlyViewed) {
    UseScript("key Esc");
    EXPECT_TRUE(ShowHelp(3));
    EXPECT_EQ(titles, (std::vector<std::string>{"Три"}));
    EXPECT_EQ(Viewer().ViewColour, GrLayer().ViewTextColor) << "view mode, not choose mode";
}

TEST_F(HelpJumps, F1InsideTheWindowShowsTheHelpOnHelpTopicOnTop) {
    // Both settings are needed: the help-on-help topic is for F1 pressed inside the help window,
    // the current topic for F1 outside it.
    GrHelp().HelpOnHelpTopic = 3;
    Buttons().CurrentHelpTopic = 1;
    // The help on help opens a window above the first, so one Esc closes it and a second one the
    // window below.
    UseScript("key F1\nkey Esc\nkey Esc");
    EXPECT_TRUE(ShowHelp(1));
    EXPECT_EQ(titles, (std::vector<std::string>{"Содержание", "Три", "Содержание"}));
    EXPECT_EQ(Buttons().CurrentHelpTopic, 1) << "the topic outside comes back";
}

TEST_F(HelpJumps, AContextGivesItsTopicToFieldsAndToTheButtonsOfItsBoxes) {
    Buttons().CurrentHelpTopic = 7;
    {
        // Sets the topic for fields and for boxes while it lives and puts both back when it is
        // destroyed. The inner braces end its life before the last two checks.
        HelpContext context(3);
        EXPECT_EQ(Buttons().CurrentHelpTopic, 3);
        EXPECT_EQ(Boxes().BoxHelpTopic, 3);
        // F1 on the box's button shows the context's topic, then Esc, Enter.
        UseScript("key F1\nkey Esc\nkey Enter");
        // Esc closes only the help window above the box, which is still open and takes the Enter
        // as a press of its one button.
        EXPECT_EQ(ChoiceBox("box", "\r\x0E~O~k", 1), 1);
        EXPECT_EQ(titles, (std::vector<std::string>{"box", "Три", "box"}));
    }
    EXPECT_EQ(Buttons().CurrentHelpTopic, 7);
    EXPECT_EQ(Boxes().BoxHelpTopic, 0);
}

// A middle click on a zone goes through this pointer, so it opens the same help as ShowHelp. With
// help off ShowHelp answers false and waits for no key.
TEST_F(HelpTest, MiddleButtonViewerIsShowHelpAndHelpOffShowsNothing) {
    EXPECT_EQ(Buttons().ZoneHelpViewer, &ShowHelp);
    EXPECT_FALSE(ShowHelp(1));
}

}  // namespace
