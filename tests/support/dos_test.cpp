/*
 * Checks a DOS-style file, directory, search and printer layer against real files in a temporary
 * directory. The usual path is to assign a name to a DosFile, open it, transfer, close it, and
 * then take the outcome from IOResult, which also clears it. The pending result, the disk limit,
 * the printer's waiting time and the installed host are shared by the whole process, so the
 * fixtures put them back between tests. Printing is tried with shell commands in real time, with
 * shell commands on a virtual clock, and through a host that prints by itself. Checks that depend
 * on file permissions run in an unprivileged child process.
 */
#include "support/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/host.h"
#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/fileutil.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::ReadAll;
using testfiles::TempDir;
using testfiles::WriteAll;

// Compares the names of the codes, so that a failure shows words instead of two numbers. The
// expected code comes first.
#define EXPECT_CODE(expected, actual) EXPECT_EQ(DosErrorName(expected), DosErrorName(actual))

class DosTest : public ::testing::Test {
  protected:
    // The environment lasts as long as the process, so a print command set by an earlier test is
    // removed here. Printer tests set their own after this.
    void SetUp() override {
        DosInit();
        ::unsetenv("OPTIGRAD_PRINTER");
    }
    void TearDown() override {
        // Taking the result clears it. An error left pending by one test would otherwise block the
        // first file operation of the next.
        IOResult();
        SetDiskFreeLimit(-1);
    }
    // GoogleTest builds a new fixture object for every test, so files made by one test are not
    // seen by another.
    TempDir dir;
};

TEST(DosErrno, MapsHostErrorsToDosAndRunTimeCodes) {
    struct Case {
        int err;
        // One errno can stand for two codes: EIO is ioDiskRead when this is false and ioDiskWrite
        // when it is true.
        bool writing;
        int code;
    } cases[] = {
        {ENOENT, false, dosFileNotFound},
        {ENOTDIR, false, dosPathNotFound},
        {EACCES, false, dosAccessDenied},
        {EPERM, false, dosAccessDenied},
        {EMFILE, false, dosTooManyOpenFiles},
        {EBADF, false, dosInvalidHandle},
        {EXDEV, false, dosNotSameDevice},
        {ENOSPC, true, ioDiskWrite},
        {EROFS, true, ioWriteProtected},
        {EIO, false, ioDiskRead},
        {EIO, true, ioDiskWrite},
        {EPIPE, true, ioDeviceWriteFault},
    };
    for (const auto& c : cases)
        EXPECT_CODE(c.code, DosCodeFromErrno(c.err, c.writing)) << "errno " << c.err;
}

// The host's open reports ENOENT in both cases, and ENOENT by itself maps to dosFileNotFound. The
// second code therefore needs more than errno: the missing directory has to be noticed as well.
TEST_F(DosTest, MissingFileAndMissingDirectoryGiveTheirOwnCodes) {
    DosFile f;
    DosAssign(f, dir / "absent.txt", true);
    DosReset(f);
    EXPECT_CODE(dosFileNotFound, IOResult());
    DosAssign(f, dir / "nodir/absent.txt", true);
    DosReset(f);
    EXPECT_CODE(dosPathNotFound, IOResult());
}

TEST_F(DosTest, PendingResultBlocksLaterOperationsUntilRead) {
    DosFile f;
    DosAssign(f, dir / "absent.txt", true);
    DosReset(f);
    DosFile g;
    DosAssign(g, dir / "made.txt", true);
    DosRewrite(g);  // ignored: a result is pending
    // The file must not exist yet: a blocked DosRewrite may not create or empty anything on disk.
    EXPECT_FALSE(testfiles::Exists(dir / "made.txt"));
    // PendingIOResult looks at the code without clearing it, so the first IOResult still returns
    // it and the second finds dosOk. After that the same DosRewrite goes through.
    EXPECT_CODE(dosFileNotFound, PendingIOResult());
    EXPECT_CODE(dosFileNotFound, IOResult());
    EXPECT_CODE(dosOk, IOResult());
    DosRewrite(g);
    EXPECT_CODE(dosOk, IOResult());
    DosClose(g);
    EXPECT_TRUE(testfiles::Exists(dir / "made.txt"));
}

// The input mixes all three line ends. The Ctrl-Z stands at the start of a line, so DosEof is
// already true there and the loop gives four lines, with no empty fifth one and nothing of the
// hidden text.
TEST_F(DosTest, TextLinesEndAtCrLfLfOrCrAndCtrlZEndsTheFile) {
    WriteAll(dir / "in.txt", "one\r\ntwo\nthree\rfour\r\n\x1Ahidden\r\n");
    DosFile f;
    DosAssign(f, dir / "in.txt", true);
    DosReset(f);
    std::vector<std::string> lines;
    while (!DosEof(f)) lines.push_back(DosReadLn(f));
    DosClose(f);
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three", "four"}), lines);
    EXPECT_CODE(dosOk, IOResult());
}

// A line holds at most 255 characters. Of the 300 written here the last 45 are dropped together
// with the line end, so the next read starts at "next" and not in the middle of the long line.
TEST_F(DosTest, LongLinesAreCutAndTheRestSkipped) {
    WriteAll(dir / "long.txt", std::string(300, 'x') + "\r\nnext\r\n");
    DosFile f;
    DosAssign(f, dir / "long.txt", true);
    DosReset(f);
    EXPECT_EQ(std::string(255, 'x'), DosReadLn(f));
    EXPECT_EQ("next", DosReadLn(f));
    DosClose(f);
}

// "first" with its line end takes bytes 0 to 6 and the Ctrl-Z is byte 7. The new line has to start
// at byte 7: placed after the mark, it would be invisible to a reader that stops at Ctrl-Z.
// Closing adds no new mark.
TEST_F(DosTest, AppendAddsAfterTheContentAndOverwritesATrailingCtrlZ) {
    WriteAll(dir / "a.txt", "first\r\n\x1A");
    DosFile f;
    DosAssign(f, dir / "a.txt", true);
    DosAppend(f);
    DosWriteLn(f, "second");
    DosClose(f);
    EXPECT_CODE(dosOk, IOResult());
    EXPECT_EQ("first\r\nsecond\r\n", ReadAll(dir / "a.txt"));
}

TEST_F(DosTest, WritingToAFileOpenForReadingFails) {
    WriteAll(dir / "r.txt", "x\r\n");
    DosFile f;
    DosAssign(f, dir / "r.txt", true);
    DosReset(f);
    DosWrite(f, "y");
    // Taking the result here keeps the two failures apart; left pending, it would hide the code of
    // the read below.
    EXPECT_CODE(ioNotOpenForOutput, IOResult());
    DosClose(f);
    // The variable still has its name after the close, but an operation on it now gives
    // ioFileNotOpen.
    DosReadLn(f);
    EXPECT_CODE(ioFileNotOpen, IOResult());
}

TEST_F(DosTest, RecordFilesReadWriteSeekAndTruncate) {
    DosFile f;
    // With a record size of 4, sizes, positions and counts are in records, not bytes: the 12 bytes
    // below are 3 records.
    DosAssign(f, dir / "rec.dat", false, 4);
    DosRewrite(f);
    const char data[] = "AAAABBBBCCCC";
    DosBlockWrite(f, data, 3);
    EXPECT_EQ(3, DosFileSize(f));
    DosSeek(f, 1);
    // The fifth byte stays zero and ends the string for the comparison after a record of 4 bytes
    // is read.
    char buf[5] = {};
    DosBlockRead(f, buf, 1);
    EXPECT_STREQ("BBBB", buf);
    EXPECT_EQ(2, DosFilePos(f));
    // Truncation cuts at the current position. The seek to 1 and the read of one record left it at
    // 2, so two records, 8 bytes, remain.
    DosTruncate(f);
    EXPECT_EQ(2, DosFileSize(f));
    // Starts at a value the call cannot give for one record, so the 0 below proves that the count
    // was written. With a count to fill in, reading nothing at the end is no error.
    std::uint32_t done = 99;
    DosBlockRead(f, buf, 1, &done);
    EXPECT_EQ(0u, done);
    EXPECT_CODE(dosOk, IOResult());
    DosBlockRead(f, buf, 1);  // short read without a count: an error
    EXPECT_CODE(ioDiskRead, IOResult());
    DosClose(f);
    EXPECT_EQ("AAAABBBB", ReadAll(dir / "rec.dat"));
}

// Transfers at a record leave the file's position alone, and fail as a seek and a
// block transfer without a count would: short reads, negative records, a full disk.
TEST_F(DosTest, RecordTransfersAtAPositionLeaveTheFilePositionAndReportFailures) {
    DosFile f;
    DosAssign(f, dir / "at.dat", false, 4);
    DosRewrite(f);
    DosBlockWrite(f, "AAAABBBBCCCC", 3);
    DosSeek(f, 1);
    // Record 2 is overwritten and record 3 extends the file: AAAA BBBB DDDD EEEE. The position set
    // by the seek must still be 1 afterwards.
    DosBlockWriteAt(f, 2, "DDDDEEEE", 2);
    EXPECT_CODE(dosOk, IOResult());
    EXPECT_EQ(1, DosFilePos(f));
    // Room for two records and the closing zero, since a later read asks for two.
    char buf[9] = {};
    DosBlockReadAt(f, 3, buf, 1);
    EXPECT_STREQ("EEEE", buf);
    EXPECT_EQ(1, DosFilePos(f));
    DosBlockReadAt(f, 3, buf, 2);  // one record past the end
    EXPECT_CODE(ioDiskRead, IOResult());
    // The negative record number is refused as a seek error, before it can count as a failed read.
    DosBlockReadAt(f, -1, buf, 1);
    EXPECT_CODE(ioSeekError, IOResult());
    SetDiskFreeLimit(3);
    // Three of the four bytes fit under the limit and are written before the error, so record 0
    // ends as FFFA. A failed write may leave a record partly changed.
    DosBlockWriteAt(f, 0, "FFFF", 1);
    EXPECT_CODE(ioDiskWrite, IOResult());
    SetDiskFreeLimit(-1);
    DosClose(f);
    EXPECT_EQ("FFFABBBBDDDDEEEE", ReadAll(dir / "at.dat"));
}

TEST_F(DosTest, ReadOnlyFileModeOpensRecordFilesWithoutWriteAccess) {
    WriteAll(dir / "ro.dat", "1234");
    ::chmod((dir / "ro.dat").c_str(), 0444);
    // The check runs in an unprivileged child because root may write to a file whatever its
    // permission bits say.
    auto r = testfiles::RunChild(
        [&] {
            DosFile f;
            DosAssign(f, dir / "ro.dat", false, 1);
            DosReset(f);  // read-write: refused
            int readWrite = IOResult();
            // The mode is set inside the child, so the tests that follow in the parent keep their
            // own. With mode 0 the open asks for reading alone, which the 0444 file allows.
            DosFileMode() = 0;
            DosReset(f);
            int readOnly = IOResult();
            DosClose(f);
            // A failed expectation in the child would not reach the parent's test report, so both
            // results are folded into the exit code.
            return readWrite == dosAccessDenied && readOnly == 0 ? 0 : 1;
        },
        /*unprivileged=*/true);
    EXPECT_EQ(0, r.exitCode);
}

TEST_F(DosTest, DiskFullSeamStopsWritesWithDiskWriteError) {
    // The line below needs 18 bytes with its line end, which is 8 more than this limit allows.
    SetDiskFreeLimit(10);
    EXPECT_EQ(10, DosDiskFree(dir.Path()));
    DosFile f;
    DosAssign(f, dir / "full.txt", true);
    DosRewrite(f);
    DosWriteLn(f, "0123456789ABCDEF");
    // Closing goes ahead although the write may have left an error pending: the file must not stay
    // open, and the code must still be there to read afterwards.
    DosClose(f);
    EXPECT_CODE(ioDiskWrite, IOResult());
    EXPECT_FALSE(DosIsOpen(f));
    EXPECT_LE(ReadAll(dir / "full.txt").size(), 10u);
}

TEST_F(DosTest, NamesAreCodePage866HereAndUtf8OnDisk) {
    // The _cp literal turns the source's UTF-8 into code page 866, the form in which this layer
    // takes names. The name is joined as bytes, while the check on disk below uses the plain UTF-8
    // literal.
    std::string name = dir.Path() + "/" + "Отчёт.txt"_cp;
    DosFile f;
    DosAssign(f, name, true);
    DosRewrite(f);
    DosWriteLn(f, "x");
    DosClose(f);
    EXPECT_CODE(dosOk, IOResult());
    EXPECT_TRUE(testfiles::Exists(dir / "Отчёт.txt"));
    SearchRec rec;
    ASSERT_EQ(0, DosFindFirst(dir.Path() + "/*.txt", faAnyFile, rec));
    // The way back: the search returns the name in code page 866, so that it can be passed to
    // DosAssign again.
    EXPECT_EQ("Отчёт.txt"_cp.str(), rec.Name);
}

TEST_F(DosTest, FindHonoursTheAttributeMask) {
    WriteAll(dir / "b.txt", "12345");
    WriteAll(dir / ".hidden", "");
    std::filesystem::create_directory(dir / "sub");
    // Collects the names in the order in which the search gives them. The lists below are compared
    // unsorted, so that order is tested too.
    auto names = [&](std::uint8_t attr) {
        std::vector<std::string> out;
        SearchRec rec;
        for (int rc = DosFindFirst(dir.Path() + "/*.*", attr, rec); rc == 0; rc = DosFindNext(rec))
            out.push_back(rec.Name);
        return out;
    };
    // The plain file is found with each of these masks. Hidden names and directories are added
    // when their own bit is set, and ".." comes with the directories. The mask "*.*" also takes
    // names without a dot, such as "sub".
    EXPECT_EQ((std::vector<std::string>{"b.txt"}), names(faArchive));
    EXPECT_EQ((std::vector<std::string>{".hidden", "b.txt"}), names(faHidden));
    EXPECT_EQ((std::vector<std::string>{"..", "b.txt", "sub"}), names(faDirectory));
}

TEST_F(DosTest, FindReportsAttributesSizeAndPackedTime) {
    WriteAll(dir / "b.txt", "12345");
    // A struct tm counts years from 1900 and months from 0, so month 2 is March. The -1 below lets
    // mktime work out daylight saving for that local date.
    struct tm lt {};
    lt.tm_year = 1996 - 1900;
    lt.tm_mon = 2;
    lt.tm_mday = 4;
    lt.tm_hour = 9;
    lt.tm_min = 5;
    lt.tm_sec = 7;
    lt.tm_isdst = -1;
    struct utimbuf times {};
    times.actime = times.modtime = mktime(&lt);
    ::utime((dir / "b.txt").c_str(), &times);
    SearchRec rec;
    // The file is b.txt. A name without wildcards must match in case, while the mask "*.TXT" below
    // finds it in any case.
    EXPECT_CODE(dosFileNotFound, DosFindFirst(dir / "B.TXT", faAnyFile, rec))
        << "plain names are matched exactly";
    ASSERT_EQ(0, DosFindFirst(dir / "*.TXT", faAnyFile, rec));
    EXPECT_EQ("b.txt", rec.Name);
    EXPECT_EQ(5, rec.Size);
    EXPECT_EQ(faArchive, rec.Attr & (faArchive | faDirectory));
    // The file's time ends in second 7 and the expected one in second 6, because packed time keeps
    // two-second steps.
    EXPECT_EQ(PackDosDateTime(1996, 3, 4, 9, 5, 6), rec.Time);
    EXPECT_CODE(dosNoMoreFiles, DosFindNext(rec));
}

// For an ordinary user: a file he cannot write is read-only, a folder he cannot
// write is a plain folder (read-only would hide it from folder listings).
TEST_F(DosTest, ReadOnlyMarksFilesTheUserCannotWriteButNeverAFolder) {
    testfiles::WriteAll(dir / "ro.txt", "x");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    ::mkdir((dir / "rodir").c_str(), 0555);
    const auto r = testfiles::RunChild(
        [&] {
            // Each failed check sets its own bit, so one exit code tells which of the three went
            // wrong: 5, for example, means the file and DosCanWrite.
            SearchRec rec;
            int bad = 0;
            // The attributes are compared whole, so an extra bit such as faHidden fails the check
            // as well.
            if (DosFindFirst(dir / "ro.txt", faAnyFile, rec) != 0 ||
                rec.Attr != (faArchive | faReadOnly))
                bad |= 1;
            if (DosFindFirst(dir / "rodir", faAnyFile, rec) != 0 || rec.Attr != faDirectory)
                bad |= 2;
            // DosCanWrite still tells that the folder cannot be written, which its attributes
            // deliberately leave out.
            if (DosCanWrite(dir / "rodir") || !DosCanWrite(dir.Path())) bad |= 4;
            return bad;
        },
        true);
    EXPECT_EQ(r.exitCode, 0) << "1: the file, 2: the folder, 4: DosCanWrite";
}

TEST_F(DosTest, FindWithoutMatchOrDirectoryGivesItsCode) {
    SearchRec rec;
    // Three kinds of failure: a mask that matches nothing, a plain name that is not there, and a
    // directory that is not there. DosError still holds the last of these codes after the search
    // has returned.
    EXPECT_CODE(dosNoMoreFiles, DosFindFirst(dir / "*.none", faAnyFile, rec));
    EXPECT_CODE(dosFileNotFound, DosFindFirst(dir / "absent", faAnyFile, rec));
    EXPECT_CODE(dosPathNotFound, DosFindFirst(dir / "nodir/*.*", faAnyFile, rec));
    EXPECT_CODE(dosPathNotFound, DosError());
}

// Only "*" and "?" are wildcards: brackets and backslashes in a name or a mask
// stand for themselves, as on DOS.
TEST_F(DosTest, FindMatchesOnlyTheDosWildcards) {
    for (const char* name :
         {"apple.txt", "b.txt", "[ab]x.txt", "a\\b.txt", "ab.txt", "README", ".hidden"})
        WriteAll(dir / name, "");
    struct Row {
        const char* mask;
        std::vector<std::string> names;
    };
    // As a host glob pattern, "[ab]*" would find apple.txt, b.txt and ab.txt; here it finds the
    // one name that starts with a bracket. A leading dot must be written out, so "?hidden" finds
    // nothing but ".h*" does. "readme.*" also takes a name without an extension, and letter case
    // does not matter.
    const Row rows[] = {
        {"[ab]*", {"[ab]x.txt"}},
        {"a\\b*", {"a\\b.txt"}},
        {"[ab]x.tx?", {"[ab]x.txt"}},
        {"A*.TXT", {"a\\b.txt", "ab.txt", "apple.txt"}},
        {"?hidden", {}},
        {".h*", {".hidden"}},
        {"readme.*", {"README"}},
        {"*e*x*", {"apple.txt"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> got;
        SearchRec rec;
        for (int rc = DosFindFirst(dir.Path() + "/" + row.mask, faAnyFile, rec); rc == 0;
             rc = DosFindNext(rec))
            got.push_back(rec.Name);
        // This test is about which names match, so the order of the search is taken out of the
        // comparison.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(row.names, got) << "mask " << row.mask;
    }
}

// A listed name must open the file it was listed for: host names that code page
// 866 cannot spell are left out of the search.
TEST_F(DosTest, FindLeavesOutNamesThatCodePage866CannotSpell) {
    // Besides characters outside the code page, the list has two names that are not valid UTF-8 at
    // all, the byte FF and the pair C0 AF. The host file system may hold such names, and the
    // search has to pass over them without stopping.
    for (const char* name :
         {"plain.txt", "Отчёт.txt", "日本.txt", "\xFF.txt", "\xC0\xAF.txt", "¶.txt"})
        WriteAll(dir / name, "");
    std::vector<std::string> got;
    SearchRec rec;
    for (int rc = DosFindFirst(dir.Path() + "/*.txt", faAnyFile, rec); rc == 0;
         rc = DosFindNext(rec)) {
        got.push_back(rec.Name);
        // The file is opened while the search is still going on, so opening and closing must not
        // disturb the state kept in rec.
        DosFile f;
        DosAssign(f, dir.Path() + "/" + rec.Name, true);
        DosReset(f);
        EXPECT_CODE(dosOk, IOResult())
            << "the listed " << cp866::ToUtf8(rec.Name) << " does not open";
        DosClose(f);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ((std::vector<std::string>{"plain.txt", "Отчёт.txt"_cp}), got);
}

// The high word is the date: years since 1980 from bit 9, the month from bit 5, then the day, here
// 8192 + 96 + 4 = 8292. The low word is the time: hours from bit 11, minutes from bit 5, then half
// the seconds, here 18432 + 160 + 3 = 18595, as 7 seconds halve to 3.
TEST(DosPack, PacksDateHighAndTimeInTwoSecondSteps) {
    std::int32_t p = PackDosDateTime(1996, 3, 4, 9, 5, 7);
    // The mask drops the copies of the sign bit that the shift brings in once the year reaches
    // 2044 and bit 31 is set.
    EXPECT_EQ(((1996 - 1980) << 9 | 3 << 5 | 4), (p >> 16) & 0xFFFF);
    EXPECT_EQ((9 << 11 | 5 << 5 | 3), p & 0xFFFF);
}

TEST_F(DosTest, PrinterNamesAnyCaseAreTheDevice) {
    // One closing colon is allowed. An extension or a letter before the name makes it an ordinary
    // file name.
    for (const char* name : {"PRN", "prn", "LPT1", "lpt1:"})
        EXPECT_TRUE(IsPrinterName(name)) << name;
    for (const char* name : {"PRN.TXT", "LPT2", "aPRN"}) EXPECT_FALSE(IsPrinterName(name)) << name;
}

TEST_F(DosTest, PrinterHandsTheBytesUnchangedToThePrintCommand) {
    // The path stands in single quotes within the command, since the command is run by a shell.
    std::string out = dir / "printed";
    ::setenv("OPTIGRAD_PRINTER", ("cat >> '" + out + "'").c_str(), 1);
    DosFile f;
    DosAssign(f, "PRN", true);
    DosAppend(f);
    DosWriteLn(f, "\x1E ║"_cp.str());
    DosClose(f);
    EXPECT_CODE(dosOk, IOResult());
    // The file is read right after the close, so the close has to wait until the command has
    // finished. The box character arrives as the single byte BA and not as UTF-8.
    EXPECT_EQ("\x1E \xBA\r\n", ReadAll(out));
}

// A print command that does not finish in its time (or never reads what it is
// given) is ended with everything it started, and the printing is a device error.
TEST_F(DosTest, APrintCommandThatNeverEndsIsEndedWithinItsTimeAsADeviceError) {
    const std::string pidFile = dir / "pid";
    // Ten bytes fit into a pipe, so the write succeeds and the waiting falls to the close. A
    // megabyte does not fit, and as sleep never reads, the write itself has to give up.
    for (const std::size_t bytes : {std::size_t{10}, std::size_t{1} << 20}) {
        SCOPED_TRACE(bytes);
        ::setenv("OPTIGRAD_PRINTER", ("echo $$ > '" + pidFile + "'; exec sleep 1000").c_str(), 1);
        PrinterWaitMs() = 300;
        const auto start = std::chrono::steady_clock::now();
        DosFile f;
        DosAssign(f, "PRN", true);
        DosAppend(f);
        DosWrite(f, std::string(bytes, 'x'));
        // The error may come from the write or from the close, depending on the size, so the code
        // is not checked in this loop. The check after the loop does that for a small job.
        IOResult();
        DosClose(f);
        IOResult();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(5)) << "the wait was not bounded";
        // The lower bound shows that the command was really given its time; it is a little below
        // 300 ms to allow for timer differences.
        EXPECT_GE(took, std::chrono::milliseconds(250));
        EXPECT_FALSE(DosIsOpen(f));
        // The shell writes its own process number and then becomes sleep through exec, so this is
        // the number of the sleeping process.
        const int pid = std::atoi(ReadAll(pidFile).c_str());
        ASSERT_GT(pid, 0);
        // Signal 0 sends nothing and just asks whether the process exists. A process that has
        // ended but was not waited for still exists, so this also checks that it was reaped.
        EXPECT_NE(0, ::kill(pid, 0)) << "the print command still runs";
    }
    DosFile f;
    DosAssign(f, "PRN", true);
    DosAppend(f);
    DosWrite(f, "x");
    DosClose(f);
    EXPECT_CODE(ioDeviceWriteFault, IOResult());
    PrinterWaitMs() = DefaultPrinterWaitMs;
}

// The print command's time on the headless host: its virtual clock, moved on by
// the program's work and by every step the command leaves unanswered.
class VirtualPrinterTest : public DosTest {
  protected:
    // A failed assertion in here makes GoogleTest skip the test body, so the tests can use host_
    // without checking it.
    void SetUp() override {
        DosTest::SetUp();
        host::HeadlessOptions options;
        std::string error;
        auto h = host::HeadlessHost::Create(options, error);
        ASSERT_TRUE(h) << error;
        // The plain pointer is taken before the ownership moves into SetHost. It may be used until
        // TearDown takes the host away.
        host_ = h.get();
        host::SetHost(std::move(h));
        host::InputInit();
    }
    void TearDown() override {
        PrinterWaitMs() = DefaultPrinterWaitMs;
        host::InputInit();
        host::SetHost(nullptr);
        DosTest::TearDown();
    }
    // Prints `bytes` bytes to the command; `between` runs after the printer is
    // opened. The result code; `pid` is the command's process.
    int Print(std::size_t bytes, const std::string& command, void (*between)(host::HeadlessHost&),
              int& pid) {
        ::setenv("OPTIGRAD_PRINTER", command.c_str(), 1);
        DosFile f;
        DosAssign(f, "PRN", true);
        DosAppend(f);
        // Noted while the printer is open, so that the caller can check after the close that the
        // process has gone.
        pid = f.PrinterPid;
        // A printer that does not open gives -1, which matches none of the codes the callers
        // expect.
        if (IOResult() != 0) return -1;
        between(*host_);
        DosWrite(f, std::string(bytes, 'x'));
        const int written = IOResult();
        DosClose(f);
        const int closed = IOResult();
        EXPECT_FALSE(DosIsOpen(f));
        // The first failure counts. Each result was taken right after its own step, so an error of
        // the write cannot pass for one of the close.
        return written != 0 ? written : closed;
    }
    // The function returns void because ASSERT_GT leaves it with a plain return.
    static void ExpectEnded(int pid) {
        ASSERT_GT(pid, 0);
        EXPECT_NE(0, ::kill(pid, 0)) << "the print command still runs";
    }
    host::HeadlessHost* host_ = nullptr;
};

// The program worked for an hour after it opened the printer: the command's hour
// is up at its first wait, though it would read what it is given a moment later in
// real time.
TEST_F(VirtualPrinterTest, TheTimeIsUpOnceTheVirtualClockHasPassedIt) {
    PrinterWaitMs() = 3600 * 1000;
    int pid = 0;
    // A megabyte does not fit into the pipe while the command sleeps, so the write has to wait.
    // The lambda then moves the clock on by the whole 3,600,000 ms, and no time is left for that
    // first wait.
    const int code = Print(
        std::size_t{1} << 20, "sleep 0.3; exec cat > /dev/null",
        [](host::HeadlessHost& h) { h.Elapse(3600 * 1000); }, pid);
    EXPECT_CODE(ioDeviceWriteFault, code);
    // Exact equality: a single further step of waiting would have moved the clock beyond the hour.
    EXPECT_EQ(host_->ClockMs(), 3600u * 1000) << "the printing waited after its time was up";
    ExpectEnded(pid);
}

// A command that never reads, or never ends: the unanswered steps of the wait are
// counted on the virtual clock, and the time runs out at exactly its length.
TEST_F(VirtualPrinterTest, UnansweredWaitsAreCountedUntilTheTimeIsUp) {
    PrinterWaitMs() = 200;
    for (const std::size_t bytes : {std::size_t{10}, std::size_t{1} << 20}) {
        SCOPED_TRACE(bytes);
        // The clock runs on from one pass to the next, so the time is measured as a difference.
        const std::uint64_t before = host_->ClockMs();
        int pid = 0;
        const int code = Print(
            bytes, "exec sleep 1000", [](host::HeadlessHost&) {}, pid);
        EXPECT_CODE(ioDeviceWriteFault, code);
        EXPECT_EQ(host_->ClockMs() - before, 200u);
        ExpectEnded(pid);
    }
}

// A host with a printing service of its own (as the browser's page is): it keeps
// the jobs and the files offered to the user.
class PrintingHost : public host::Host {
  public:
    const char* Name() const override { return "printing"; }
    bool OpenScreen(int, int, std::string&) override { return true; }
    void CloseScreen() override {}
    void Present(const host::Frame&) override {}
    bool NextEvent(host::Event&, int, bool) override { return false; }
    std::uint64_t ClockMs() override { return 0; }
    unsigned LockKeys() override { return 0; }
    void ToneOn(int) override {}
    void ToneOff() override {}
    bool PointerPresent() const override { return false; }
    void PointerPosition(int& x, int& y) const override { x = y = 0; }
    void WarpPointer(int, int) override {}
    void SetCursor(const host::CursorImage*, bool, int) override {}
    void Finish() override {}
    bool CanPrint() const override { return true; }
    // The job is noted even when it is refused, and the return value tells the printer code
    // whether the host took it.
    bool PrintText(const std::string& utf8) override {
        jobs->push_back(utf8);
        return accept;
    }
    void OfferFile(const std::string& hostPath) override { offered->push_back(hostPath); }

    // Both point at vectors of the fixture and must be set before the first job. The lists live
    // outside the host because the host is handed over to SetHost.
    std::vector<std::string>* jobs = nullptr;
    std::vector<std::string>* offered = nullptr;
    bool accept = true;
};

class HostPrinterTest : public DosTest {
  protected:
    // The print command set here would fail, so a job that ends with dosOk proves that the command
    // was not used.
    void SetUp() override {
        DosTest::SetUp();
        auto h = std::make_unique<PrintingHost>();
        h->jobs = &jobs;
        h->offered = &offered;
        printing = h.get();
        host::SetHost(std::move(h));
        // The host's service wins over any print command.
        ::setenv("OPTIGRAD_PRINTER", "exit 1", 1);
    }
    void TearDown() override {
        // The host goes first, while the vectors it points to still exist; they are destroyed with
        // the fixture after TearDown.
        host::SetHost(nullptr);
        DosTest::TearDown();
    }
    std::vector<std::string> jobs, offered;
    PrintingHost* printing = nullptr;
};

TEST_F(HostPrinterTest, AJobGoesToTheHostAsTextWhenThePrinterCloses) {
    DosFile f;
    DosAssign(f, "PRN", true);
    DosAppend(f);
    DosWriteLn(f, "║ Максимум ║"_cp.str());
    // The text is collected while the printer is open and handed over as one job by the close.
    EXPECT_TRUE(jobs.empty()) << "printed before the job was complete";
    DosClose(f);
    EXPECT_CODE(dosOk, IOResult());
    ASSERT_EQ(jobs.size(), 1u);
    // The host gets UTF-8 converted from code page 866, with the CR LF line end kept. A print
    // command gets the bytes unchanged instead.
    EXPECT_EQ(jobs[0], "║ Максимум ║\r\n");
}

TEST_F(HostPrinterTest, AJobTheHostRefusesIsADeviceError) {
    printing->accept = false;
    DosFile f;
    DosAssign(f, "LPT1", true);
    DosRewrite(f);
    DosWriteLn(f, "x");
    DosClose(f);
    EXPECT_CODE(ioDeviceWriteFault, IOResult());
}

TEST_F(HostPrinterTest, ASavedFileIsOfferedByItsHostPathButThePrinterIsNot) {
    // The name goes in as code page 866 and reaches the host as the UTF-8 path on disk. The
    // printer's name is passed over without an error, which leaves one entry in the list.
    OfferFileToUser(dir / "результат.txt"_cp.str());
    OfferFileToUser("PRN");
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], std::string(dir / "результат.txt"));
}

// The command reads all its input before it fails, so the write has no reason to break off. What
// makes this an error is the exit status, which is known when the printer is closed.
TEST_F(DosTest, FailingPrintCommandIsADeviceError) {
    ::setenv("OPTIGRAD_PRINTER", "cat >/dev/null; exit 3", 1);
    DosFile f;
    DosAssign(f, "LPT1", true);
    DosRewrite(f);
    DosWriteLn(f, "x");
    DosClose(f);
    EXPECT_CODE(ioDeviceWriteFault, IOResult());
}

TEST_F(DosTest, DirectoriesAreMadeChangedAndReported) {
    std::string sub = dir / "sub";
    DosMkDir(sub);
    EXPECT_CODE(dosOk, IOResult());
    // A directory that already exists is reported as access denied, and not passed over as
    // success.
    DosMkDir(sub);
    EXPECT_CODE(dosAccessDenied, IOResult());
    DosChDir(sub);
    EXPECT_CODE(dosOk, IOResult());
    // The temporary directory may be reached through a symbolic link, so the expected path is
    // resolved before it is compared.
    EXPECT_EQ(std::filesystem::canonical(sub).string(), DosGetDir());
    DosChDir(dir / "absent");
    EXPECT_CODE(dosPathNotFound, IOResult());
}

TEST_F(DosTest, ProgramParametersAndEnvironment) {
    const char* argv[] = {"prog", "/NoMouse", "x"};
    // The count of 3 includes the program's name, which ParamCount leaves out. Parameters are
    // numbered from 1, and a number past the last gives an empty string.
    SetProgramArgs(3, argv);
    EXPECT_EQ(2, ParamCount());
    EXPECT_EQ("/NoMouse", ParamStr(1));
    EXPECT_EQ("", ParamStr(3));
    // The path is absolute although the first argument is the bare word "prog".
    EXPECT_EQ('/', ProgramPath().front());
    ::setenv("OPTIGRAD_TEST_ENV", "Тест", 1);
    // The host's UTF-8 value comes back in code page 866, like file names. A variable that is not
    // set reads as empty.
    EXPECT_EQ("Тест"_cp.str(), DosGetEnv("OPTIGRAD_TEST_ENV"));
    EXPECT_EQ("", DosGetEnv("OPTIGRAD_TEST_UNSET"));
}

TEST_F(DosTest, ReplaceFileMovesOverTheTargetKeepingItsPermissions) {
    WriteAll(dir / "target", "old");
    ::chmod((dir / "target").c_str(), 0640);
    WriteAll(dir / "new", "new");
    DosReplaceFile(dir / "new", dir / "target");
    EXPECT_CODE(dosOk, IOResult());
    EXPECT_EQ("new", ReadAll(dir / "target"));
    struct stat st {};
    ::stat((dir / "target").c_str(), &st);
    // The mask removes the file type bits. The mode must be that of the old target, not the one
    // the new file was created with.
    EXPECT_EQ(0640u, st.st_mode & 0777);
    EXPECT_FALSE(testfiles::Exists(dir / "new"));
}

// A pipe, a directory or a device under a file's name: opening it neither waits
// nor reads without end, and a replacement never takes its place.
TEST_F(DosTest, OnlyPlainFilesOpenAndAPipeIsNeverReplaced) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    ::mkdir((dir / "folder").c_str(), 0755);
    // The link leads to a device that gives zeros without end, so the check has to look at what
    // the name leads to. A read of the whole file would never finish.
    ASSERT_EQ(::symlink("/dev/zero", (dir / "zeros").c_str()), 0);
    struct Case {
        const char* name;
        bool text;
    } const cases[] = {
        {"pipe", true}, {"pipe", false}, {"folder", true}, {"zeros", true}, {"zeros", false},
    };
    for (const Case& c : cases) {
        // In a child with an alarm: an open that waits must fail the test, not hang it.
        const testfiles::ChildResult r = testfiles::RunChild([&] {
            ::alarm(10);
            // Opening a pipe for reading normally waits for a writer, and there is none here. The
            // alarm would then kill the child, which shows below as a signal instead of an exit
            // code.
            DosFile f;
            DosAssign(f, dir / c.name, c.text);
            DosReset(f);
            return IOResult();
        });
        EXPECT_EQ(r.signal, 0) << c.name << " made the open wait";
        EXPECT_CODE(dosAccessDenied, r.exitCode) << c.name;
    }
    WriteAll(dir / "new", "new");
    DosReplaceFile(dir / "new", dir / "pipe");
    EXPECT_CODE(dosAccessDenied, IOResult());
    struct stat st {};
    // Looks at the entry under that name itself, without following a link, so a replacement of any
    // kind would be noticed.
    ASSERT_EQ(::lstat((dir / "pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    EXPECT_EQ("new", ReadAll(dir / "new")) << "the new file stays where it was";
}

}  // namespace
