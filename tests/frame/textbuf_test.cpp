/*
 * Checks the reading and writing of text line lists against real files in a temporary directory:
 * LoadTextList and WriteTextList on their own, then the same calls while OpenTextBuffer holds a
 * file's lines in memory until CloseTextBuffer or the exit chain writes them. The fixture starts
 * the units anew for each test and puts FakeHeap in place of the heap figures, so that a shortage
 * can strike at a chosen call. A disk limit and a hook on written lines produce failures in the
 * middle of a write. Tests that kill the process, run the exit chain or need other rights do it in
 * a child through RunChild.
 */
#include "frame/textbuf.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::ReadAll;
using testfiles::RunChild;
using testfiles::TempDir;
using testfiles::WriteAll;

// The pointer starts null and ListNew sets it up. The caller owns the list and frees it with
// ListDispose, as Write does.
TListHead* MakeList(std::initializer_list<std::string> lines) {
    TListHead* l = nullptr;
    ListNew(l);
    for (const auto& s : lines) ListAddStr(l, s);
    return l;
}

// Items are numbered from 1 to Count. A null list gives an empty vector, so Load can use it after
// a failed read too.
std::vector<std::string> Strings(TListHead* l) {
    std::vector<std::string> out;
    for (std::int32_t i = 1; l && i <= l->Count; ++i) out.push_back(ListGetStr(l, i));
    return out;
}

// Names without their directory, sorted because a directory iterator promises no order. The
// rewrite tests use it to see that no working copy is left beside the file.
std::vector<std::string> DirEntries(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Heap figures the test can lower.
std::int64_t fakeMemAvail = 1 << 20;
// Kept apart from the total, so that the largest block can run short while the total stays ample.
std::int64_t fakeMaxAvail = 1 << 20;
int maxAvailCalls = 0;
int maxAvailDropsAfter = -1;  // calls before the largest block falls to 5120

// The call is counted before the comparison: with maxAvailDropsAfter at 3, calls 1 to 3 report
// fakeMaxAvail and the fourth reports 5120. A negative value switches the drop off.
HeapStatus FakeHeap() {
    ++maxAvailCalls;
    std::int64_t maxAvail =
        maxAvailDropsAfter >= 0 && maxAvailCalls > maxAvailDropsAfter ? 5120 : fakeMaxAvail;
    return {fakeMemAvail, maxAvail};
}

// The heap function, the line hook and the disk limit are set for the whole process, so TearDown
// has to undo them or they would reach into the next test.
class TextBufTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DosInit();
        FileUtilInit();
        ExitChainInit();
        ListsInit();
        TextBufInit();
        fakeMemAvail = fakeMaxAvail = 1 << 20;
        maxAvailCalls = 0;
        maxAvailDropsAfter = -1;
        // Comes last, so the unit starts above do not go through FakeHeap and the call count is
        // still 0 when the test begins.
        SetHeapStatusFunc(FakeHeap);
    }
    void TearDown() override {
        SetHeapStatusFunc(nullptr);
        SetTextWriteLineHook(nullptr);
        SetDiskFreeLimit(-1);
        TextBufInit();
        IOResult();
    }
    // Copies the strings out before freeing the list. A failed load returns normally, with its
    // code in *rc; a test that passes no rc checks the lines alone.
    std::vector<std::string> Load(const std::string& name, std::uint32_t flags, int* rc = nullptr) {
        TListHead* l = nullptr;
        int r = LoadTextList(name, l, flags);
        if (rc) *rc = r;
        auto out = Strings(l);
        ListDispose(l);
        return out;
    }
    // The list is freed as soon as the call returns, so the buffer tests pass only if the buffered
    // lines outlive the list they came from.
    int Write(const std::string& name, std::initializer_list<std::string> lines,
              std::uint32_t flags, const std::string& prefix = "") {
        TListHead* l = MakeList(lines);
        int rc = WriteTextList(name, l, prefix, flags);
        ListDispose(l);
        return rc;
    }
    TempDir dir;
};

// An empty string is written as a bare CR LF. The listing at the end shows that the rewrite leaves
// no second file behind.
TEST_F(TextBufTest, WritingAppendsAndRewriteReplaces) {
    std::string name = dir / "out.txt";
    WriteAll(name, "old\r\n");
    EXPECT_EQ(0, Write(name, {"a", "", "c"}, 0));
    EXPECT_EQ("old\r\na\r\n\r\nc\r\n", ReadAll(name));
    EXPECT_EQ(0, Write(name, {"x", "y", "z"}, tlRewrite));
    EXPECT_EQ("x\r\ny\r\nz\r\n", ReadAll(name));
    EXPECT_EQ((std::vector<std::string>{"out.txt"}), DirEntries(dir.Path()));
}

// Missing directories are made in both modes: two levels deep for an append, one for a rewrite.
TEST_F(TextBufTest, WritingCreatesTheFileAndItsDirectories) {
    std::string name = dir / "new/sub/out.txt";
    EXPECT_EQ(0, Write(name, {"one"}, 0));
    EXPECT_EQ("one\r\n", ReadAll(name));
    EXPECT_EQ(0, Write(dir / "new2/r.txt", {"two"}, tlRewrite));
    EXPECT_EQ("two\r\n", ReadAll(dir / "new2/r.txt"));
}

// Five lines go in. Under tlComments the line that is nothing but a comment vanishes even without
// tlSkipEmpty; the "" that remains is the file's own empty line. tlSkipEmpty drops lines of length
// zero, so "   " stays until a trim flag has emptied it.
TEST_F(TextBufTest, ReadingTransformsEachLineInItsOrder) {
    std::string name = dir / "in.txt";
    WriteAll(name, "Key=1 ;note\r\n;only a comment\r\n\r\n  Mixed Case  \r\n   \r\n");
    struct Case {
        std::uint32_t flags;
        std::vector<std::string> lines;
    } cases[] = {
        {0, {"Key=1 ;note", ";only a comment", "", "  Mixed Case  ", "   "}},
        {tlComments, {"Key=1 ", "", "  Mixed Case  ", "   "}},
        {tlComments | tlSkipEmpty, {"Key=1 ", "  Mixed Case  ", "   "}},
        // Trimming comes before the comment cut, so the blank before ";" stays.
        {tlComments | tlTrimRight | tlTrimLeft | tlSkipEmpty, {"Key=1 ", "Mixed Case"}},
        {tlUpper | tlTrimLeft | tlTrimRight | tlSkipEmpty,
         {"KEY=1 ;NOTE", ";ONLY A COMMENT", "MIXED CASE"}},
        {tlLower | tlTrimLeft, {"key=1 ;note", ";only a comment", "", "mixed case  ", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.lines, Load(name, c.flags)) << "flags " << c.flags;
}

// Case mapping must see code page 866. Recoded first, the capital would be D2, which is a
// box-drawing character there, and lower-casing would leave it as it is.
TEST_F(TextBufTest, ReadingRecodesAfterCaseMapping) {
    std::string name = dir / "cyr.txt";
    WriteAll(name, "Тест"_cp.str() + "\r\n");
    auto lines = Load(name, tlLower | tlRecode1);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("\xF2\xE5\xF1\xF2", lines[0]);  // "тест" in code page 1251
}

// "  a  " is trimmed to "a" and then becomes "> a"; "b;c" becomes "> b;c" and is cut to "> b"; ""
// becomes "> ", whose blank stays because trimming is already over. With ";" as the prefix each
// line turns into a comment and goes. In the last write the prefix is recoded together with its
// line.
TEST_F(TextBufTest, WritingAddsThePrefixAfterTrimmingAndBeforeCommentsAndRecoding) {
    std::string name = dir / "p.txt";
    EXPECT_EQ(0, Write(name, {"  a  ", "b;c", ""}, tlTrimLeft | tlTrimRight | tlComments, "> "));
    EXPECT_EQ("> a\r\n> b\r\n> \r\n", ReadAll(name));
    EXPECT_EQ(0, Write(dir / "q.txt", {"x", ""}, tlComments | tlSkipEmpty, ";"));
    EXPECT_EQ("", ReadAll(dir / "q.txt"));  // every line became a comment
    EXPECT_EQ(0, Write(dir / "r.txt", {"ест"_cp}, tlRecode1, "т"_cp));
    EXPECT_EQ("\xF2\xE5\xF1\xF2\r\n", ReadAll(dir / "r.txt"));
}

// Failures are either the unit's own tb codes or a DOS error with its sign turned. The last two
// writes name a path below a plain file, where no directory can be made, so both modes fail alike.
TEST_F(TextBufTest, ResultCodes) {
    int rc = 0;
    Load("", 0, &rc);
    EXPECT_EQ(tbEmptyName, rc);
    Load(dir / "absent.txt", 0, &rc);
    EXPECT_EQ(-dosFileNotFound, rc);
    EXPECT_EQ(tbNoList, WriteTextList(dir / "x.txt", nullptr, "", 0));
    WriteAll(dir / "file", "");
    EXPECT_EQ(-dosPathNotFound, Write(dir / "file/x.txt", {"a"}, 0)) << "no directory under a file";
    EXPECT_EQ(-dosPathNotFound, Write(dir / "file/x.txt", {"a"}, tlRewrite));
}

// The limit is exact: a total of 5119 is refused, 5120 is enough. A rewrite has to make this check
// before it touches the file, or "keep" would be lost.
TEST_F(TextBufTest, MemoryShortageLeavesTheFileUntouched) {
    std::string name = dir / "m.txt";
    WriteAll(name, "keep\r\n");
    fakeMemAvail = 5119;
    int rc = 0;
    Load(name, 0, &rc);
    EXPECT_EQ(tbNoMemory, rc);
    EXPECT_EQ(tbNoMemory, Write(name, {"new"}, tlRewrite));
    EXPECT_EQ("keep\r\n", ReadAll(name));
    fakeMemAvail = 5120;
    EXPECT_EQ(0, Write(name, {"new"}, tlRewrite));
}

TEST_F(TextBufTest, ReadingStopsQuietlyWhenTheLargestBlockRunsShort) {
    std::string name = dir / "long.txt";
    WriteAll(name, "1\r\n2\r\n3\r\n4\r\n");
    maxAvailDropsAfter = 3;  // the entry check, then two lines
    int rc = -99;
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), Load(name, 0, &rc));
    EXPECT_EQ(0, rc);
}

// The file is opened as a.ini and used as A.INI, which does not exist on disk, so what Load
// returns for it must come from the buffer. Under tlRewrite each write replaces the buffered
// lines: after "new1", "new2" and then "new3" a single line is left, and the hook counts 1.
TEST_F(TextBufTest, BufferIsFoundUnderAnyCaseAndWrittenOnceAtClosing) {
    std::string name = dir / "a.ini";
    std::string other = dir.Path() + "/A.INI";
    WriteAll(name, "old\r\n");
    int written = 0;
    // The hook is a lambda without captures and cannot reach the local count, hence a static
    // pointer that is set on each run.
    static int* counter = nullptr;
    counter = &written;
    SetTextWriteLineHook([](std::string_view, int) { ++*counter; });

    EXPECT_EQ(0, OpenTextBuffer(name, tlRewrite));
    TextBufferRec* rec = nullptr;
    ASSERT_TRUE(FindTextBuffer(UpStr(name), rec));
    EXPECT_EQ((std::vector<std::string>{"old"}), Load(other, 0));
    EXPECT_EQ(0, Write(other, {"new1", "new2"}, 0));
    EXPECT_EQ(0, Write(other, {"new3"}, 0));
    EXPECT_EQ("old\r\n", ReadAll(name)) << "nothing reaches the disk before closing";
    EXPECT_EQ((std::vector<std::string>{"new3"}), Load(other, 0));
    EXPECT_EQ(0, CloseTextBuffer(other));
    EXPECT_EQ("new3\r\n", ReadAll(name)) << "written to the file it was opened as";
    EXPECT_FALSE(testfiles::Exists(other));
    EXPECT_EQ(1, written);
    EXPECT_FALSE(FindTextBuffer(name, rec));
}

// Closing returns tbNoList when the buffer was never changed, and the file is left alone. The
// second close returns -1, as the buffer is no longer registered.
TEST_F(TextBufTest, UnchangedBufferWritesNothing) {
    std::string name = dir / "u.ini";
    WriteAll(name, "same\r\n");
    static bool wrote;
    wrote = false;
    SetTextWriteLineHook([](std::string_view, int) { wrote = true; });
    EXPECT_EQ(0, OpenTextBuffer(name, tlRewrite));
    EXPECT_EQ(tbNoList, CloseTextBuffer(name));
    EXPECT_FALSE(wrote);
    EXPECT_EQ(-1, CloseTextBuffer(name));
}

// The open reports the failed read but still registers a buffer with an empty list, so the caller
// can go on writing to it. Closing then makes the SAVE directory along with the file.
TEST_F(TextBufTest, BufferOfAMissingFileIsRegisteredEmpty) {
    std::string name = dir / "SAVE/new.ini";
    EXPECT_EQ(-dosPathNotFound, OpenTextBuffer(name, tlRewrite));
    TextBufferRec* rec = nullptr;
    ASSERT_TRUE(FindTextBuffer(name, rec));
    EXPECT_EQ(0, rec->Lines->Count);
    EXPECT_EQ(0, Write(name, {"[S]"}, 0));
    EXPECT_EQ(0, CloseTextBuffer(name));
    EXPECT_EQ("[S]\r\n", ReadAll(name));
}

// With tlDirect both reading and writing go past the open buffer to the file. The direct line
// lands at once and the buffered one at closing, which gives the order disk, direct, buffered.
TEST_F(TextBufTest, DirectFlagBypassesTheBuffer) {
    std::string name = dir / "d.ini";
    WriteAll(name, "disk\r\n");
    OpenTextBuffer(name, 0);
    EXPECT_EQ(0, Write(name, {"buffered"}, 0));
    EXPECT_EQ((std::vector<std::string>{"disk"}), Load(name, tlDirect));
    EXPECT_EQ(0, Write(name, {"direct"}, tlDirect));
    EXPECT_EQ("disk\r\ndirect\r\n", ReadAll(name));
    CloseTextBuffer(name);
    EXPECT_EQ("disk\r\ndirect\r\nbuffered\r\n", ReadAll(name))
        << "opened without tlRewrite: appended";
}

// Of three buffers one can be written, one lies below a plain file and fails, and one is unchanged
// and must not create its file. The failure must not keep the good one from being saved. The
// child's exit code is 0 when the good buffer is no longer registered after the exit chain.
TEST_F(TextBufTest, FlushWritesChangedBuffersAndReportsFailures) {
    std::string good = dir / "good.ini";
    WriteAll(dir / "file", "");
    std::string bad = dir / "file/bad.ini";
    auto r = RunChild([&] {
        OpenTextBuffer(good, tlRewrite);
        OpenTextBuffer(bad, tlRewrite);
        OpenTextBuffer(dir / "same.ini", tlRewrite);
        Write(good, {"g"}, 0);
        Write(bad, {"b"}, 0);
        IOResult();
        RunExitProcs();
        TextBufferRec* rec = nullptr;
        return FindTextBuffer(good, rec) ? 1 : 0;
    });
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("g\r\n", ReadAll(good));
    EXPECT_FALSE(testfiles::Exists(dir / "same.ini"));
    EXPECT_EQ("\nОшибка #-3 при сохранении файла " + cp866::ToUtf8(UpStr(bad)) + "!\n", r.output);
}

// The old file survives a replacement that cannot finish.
TEST_F(TextBufTest, RewriteOnAFullDiskKeepsTheOldFile) {
    std::string name = dir / "standard.ini";
    WriteAll(name, "[GDI]\r\nSaveBack=Yes\r\n");
    // The first new line alone takes 7 bytes with its CR LF, so the whole text cannot fit.
    SetDiskFreeLimit(8);
    EXPECT_EQ(-ioDiskWrite, Write(name, {"[GDI]", "SaveBack=No", "ReDrawAll=No"}, tlRewrite));
    EXPECT_EQ("[GDI]\r\nSaveBack=Yes\r\n", ReadAll(name));
    EXPECT_EQ((std::vector<std::string>{"standard.ini"}), DirEntries(dir.Path()))
        << "the unfinished copy is removed";
}

// SIGKILL cannot be caught, so no clean-up runs in the child. The old text survives only if the
// rewrite never writes over the file in place. The directory is not checked here, since an
// unfinished copy may remain.
TEST_F(TextBufTest, RewriteKilledHalfwayKeepsTheOldFile) {
    std::string name = dir / "standard.ini";
    WriteAll(name, "[GDI]\r\nSaveBack=Yes\r\n");
    auto r = RunChild([&] {
        SetTextWriteLineHook([](std::string_view, int line) {
            if (line == 2) ::raise(SIGKILL);
        });
        return Write(name, {"[GDI]", "SaveBack=No", "ReDrawAll=No"}, tlRewrite);
    });
    EXPECT_EQ(SIGKILL, r.signal);
    EXPECT_EQ("[GDI]\r\nSaveBack=Yes\r\n", ReadAll(name));
}

// An append that cannot finish takes back what it wrote: the file is as it was,
// byte for byte, whether the disk filled up after some of the lines or the program
// was killed while the lines were being written.
TEST_F(TextBufTest, AnAppendThatFailsOrIsKilledLeavesTheFileAsItWas) {
    // The old text ends in 1A, the DOS end-of-file mark. A finished append drops it, as the last
    // check shows, so a failed one has to leave it in place or put it back.
    const std::string old = "first table\r\n\x1A";
    std::string name = dir / "results.txt";
    const std::string row(200, 'x');
    WriteAll(name, old);
    SetDiskFreeLimit(3000);
    // A row takes 202 bytes with its CR LF: 14 rows make 2828, the fifteenth would make 3030 and
    // pass the limit of 3000.
    EXPECT_EQ(-ioDiskWrite, Write(name, {row, row, row, row, row, row, row, row, row, row,  row,
                                         row, row, row, row, row, row, row, row, row, "end"},
                                  0));
    EXPECT_EQ(old, ReadAll(name)) << "a full disk left part of the table";
    SetDiskFreeLimit(-1);

    // The parent reads the file straight after the kill, so at that moment it must still hold the
    // old bytes.
    auto r = RunChild([&] {
        SetTextWriteLineHook([](std::string_view, int line) {
            if (line == 2) ::raise(SIGKILL);
        });
        return Write(name, {row, "more", "and more"}, 0);
    });
    EXPECT_EQ(SIGKILL, r.signal);
    EXPECT_EQ(old, ReadAll(name)) << "a kill left part of the table";
    EXPECT_EQ(0, Write(name, {"second"}, 0));
    EXPECT_EQ("first table\r\nsecond\r\n", ReadAll(name));
}

// A file the user may not write is reported, never replaced: the folder would
// allow the replacement, the file's own mode says no.
TEST_F(TextBufTest, ARewriteOfAReadOnlyFileIsRefusedAndTheFileStays) {
    std::string name = dir / "standard.ini";
    WriteAll(name, "[GDI]\r\n");
    ::chmod(name.c_str(), 0444);
    // Root is not bound by a file's mode bits, so the refusal shows only in a child without
    // privileges.
    auto r = RunChild(
        [&] {
            // An exit code cannot be negative, so the sign is turned and the parent sees
            // dosAccessDenied itself.
            return -Write(name, {"[GDI]", "SaveBack=No"}, tlRewrite);
        },
        /*unprivileged=*/true);
    EXPECT_EQ(dosAccessDenied, r.exitCode);
    EXPECT_EQ("[GDI]\r\n", ReadAll(name));
    EXPECT_EQ((std::vector<std::string>{"standard.ini"}), DirEntries(dir.Path()));
}

// A rewrite that puts a new file in the old one's place could lose its mode, or replace the link
// and leave the target old. Here the link stays a link, its target gets the text, and the mode is
// still 0600.
TEST_F(TextBufTest, RewriteKeepsPermissionsAndWritesThroughALink) {
    std::string real = dir / "real.ini";
    WriteAll(real, "old\r\n");
    ::chmod(real.c_str(), 0600);
    std::filesystem::create_symlink(real, dir / "link.ini");
    EXPECT_EQ(0, Write(dir / "link.ini", {"new"}, tlRewrite));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ("new\r\n", ReadAll(real));
    struct stat st {};
    ::stat(real.c_str(), &st);
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

// The line needs 13 bytes and 3 are free. rfind from position 0 returns 0 exactly when the file
// begins with the old text.
TEST_F(TextBufTest, AppendingToAFullDiskReportsTheError) {
    std::string name = dir / "log.txt";
    WriteAll(name, "first\r\n");
    SetDiskFreeLimit(3);
    EXPECT_EQ(-ioDiskWrite, Write(name, {"second line"}, 0));
    EXPECT_EQ(0, ReadAll(name).rfind("first\r\n", 0));
}

}  // namespace
