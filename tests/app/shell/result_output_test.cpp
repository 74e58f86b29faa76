/*
 * Checks how a finished result table leaves the program: to the viewer, to a file or to a print
 * command, and which notice the user gets when that fails. The first group of tests runs the real
 * writer against temporary folders and compares bytes; the second starts the gradtable executable
 * as a child process; the last replaces the writer with a recording function and looks only at
 * what it is handed. The in-process tests share global state (the result list, the output name,
 * the pending I/O error, the installed dialogs), so their fixtures set it up anew before each
 * test. Dialogs are answered and recorded by a script, which the assertions then read.
 */
#include "app/shell/result_output.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/help_topics.h"
#include "frame/textbuf.h"
#include "gdi/graph.h"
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

// The part common to the failed-write notices, held as code page 866 bytes with \r between its
// lines. Tests append the reason to it, so the reason texts begin with their own \r.
const std::string kSaveError =
    "\rПри выводе результата \rпроизошла ошибка !\rРезультат не сохранен !"_cp;

// Runs the installed writer on a two-line table, so the expected file content can be spelled out
// byte by byte in kTableBytes.
class ResultOutputTest : public ::testing::Test {
  protected:
    // The print variable is removed first, so that a setting inherited from the environment cannot
    // reach a test that expects no print command.
    void SetUp() override {
        ::unsetenv("OPTIGRAD_PRINTER");
        DosInit();
        FileUtilInit();
        ExitChainInit();
        ListsInit();
        TextBufInit();
        DialogSeamInit();
        ReportInit();
        ResultOutputInit();
        SetAppDialogs(&dialogs);
        // The list is created after ReportInit, which resets the report state it hangs on. The
        // second line holds the control byte 1E to show that it reaches the output unchanged.
        ListNew(Report().ResultList);
        ListAddStr(Report().ResultList, "╔══╗"_cp);
        ListAddStr(Report().ResultList, "║\x1E ║"_cp);
    }
    void TearDown() override {
        // The recorder is a member of the fixture and dies with it, so the global pointer to it is
        // dropped here before it can dangle.
        SetAppDialogs(nullptr);
        ReportInit();
        ::unsetenv("OPTIGRAD_PRINTER");
        // Reading the I/O result also clears it, which keeps an error left by one test out of the
        // next.
        IOResult();
    }
    std::vector<ScriptedDialogs::Call> Notices() const {
        return dialogs.ShownOf(ScriptedDialogs::Kind::Info);
    }
    ScriptedDialogs dialogs;
    TempDir dir;
};

// The two table lines in code page 866, each ended by CR LF, then two bare CR LF pairs for the
// empty lines that OutputResult adds: 6 + 6 + 2 + 2 = 16 bytes.
const std::string kTableBytes = "\xC9\xCD\xCD\xBB\r\n\xBA\x1E \xBA\r\n\r\n\r\n";

TEST_F(ResultOutputTest, FileOutputAppendsTheTableAndTwoEmptyLines) {
    Report().OutputName = dir / "result.txt";
    OutputResult(OutputTarget::File);
    EXPECT_EQ(kTableBytes, ReadAll(Report().OutputName));
    EXPECT_TRUE(Notices().empty());
    // OutputResult leaves its two empty lines in the list, which now has four entries. Deleting
    // the last entry twice brings it back to the two table lines; otherwise the second output
    // would carry four empty lines instead of two.
    ListDelete(Report().ResultList, Report().ResultList->Count,
               true);  // a second table of the same lines
    ListDelete(Report().ResultList, Report().ResultList->Count, true);
    OutputResult(OutputTarget::File);
    EXPECT_EQ(kTableBytes + kTableBytes, ReadAll(Report().OutputName));
}

TEST_F(ResultOutputTest, PrinterGetsTheBytesThroughThePrintCommand) {
    std::string out = dir / "printer.out";
    ::setenv("OPTIGRAD_PRINTER", ("cat >> '" + out + "'").c_str(), 1);
    Report().OutputName = "PRN";
    OutputResult(OutputTarget::Printer);
    EXPECT_EQ(kTableBytes, ReadAll(out));
    EXPECT_TRUE(Notices().empty());
    // The print that went out is confirmed on the status line, naming the command.
    const auto notes = dialogs.ShownOf(ScriptedDialogs::Kind::Status);
    ASSERT_EQ(notes.size(), 1u);
    const std::string command = "cat >> '" + out + "'";
    // The status note has room for 28 characters of the command: a longer one is cut to 25 plus
    // three dots. The temporary path decides the length, so both forms are computed here; a
    // command of 28 characters is shown whole, one of 29 is cut.
    const std::string shown = command.size() > 28 ? command.substr(0, 25) + "..." : command;
    EXPECT_EQ(cp866::ToUtf8(notes[0].text), "Таблица отправлена на печать: " + shown);
}

TEST_F(ResultOutputTest, WithoutAPrintCommandPrintingFailsWithTheNotice) {
    // With lp present, printing has a command to fall back on and the failure under test would not
    // occur.
    for (const char* lp : {"/usr/bin/lp", "/bin/lp", "/usr/local/bin/lp"})
        if (testfiles::Exists(lp)) GTEST_SKIP() << "lp is installed here";
    Report().OutputName = "PRN";
    // Calling the writer directly reports failure by its return value alone. The single notice
    // counted below therefore comes from OutputResult.
    EXPECT_FALSE(WriteResultList(Report().ResultList, "PRN", false));
    OutputResult(OutputTarget::Printer);
    ASSERT_EQ(1u, Notices().size());
    EXPECT_EQ(
        kSaveError +
            "\r\rНет команды печати: задайте ее\rв переменной OPTIGRAD_PRINTER\rили установите lp\r"_cp
                .str(),
        Notices()[0].text)
        << "the notice names the setting";
    EXPECT_TRUE(dialogs.ShownOf(ScriptedDialogs::Kind::Status).empty());
}

TEST_F(ResultOutputTest, ReadOnlyDirectoryGivesTheSaveErrorNotice) {
    std::filesystem::create_directory(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0555);
    // Root may write to a folder in spite of mode 0555, so the attempt is made in a child without
    // privileges. The child's verdict comes back as its exit code, 0 for success, and includes
    // that no I/O error is left pending after the notice.
    auto r = RunChild(
        [&] {
            Report().OutputName = dir / "ro/result.txt";
            OutputResult(OutputTarget::File);
            auto shown = Notices();
            // The notice says why: the folder may not be written.
            return shown.size() == 1 &&
                           shown[0].text == kSaveError + "\rНет прав на запись\r"_cp.str() &&
                           shown[0].title == "Ошибка !"_cp.str() && PendingIOResult() == 0
                       ? 0
                       : 1;
        },
        /*unprivileged=*/true);
    EXPECT_EQ(0, r.exitCode);
}

// While a text buffer is registered under the name, the writer puts its lines there and no file
// appears; closing the buffer creates it. The two empty lines are absent because OutputResult,
// which adds them, is bypassed.
TEST_F(ResultOutputTest, WriterUsesARegisteredBufferOfThatName) {
    std::string name = dir / "buffered.txt";
    OpenTextBuffer(name, tlRewrite);
    EXPECT_TRUE(WriteResultList(Report().ResultList, name, false));
    EXPECT_FALSE(testfiles::Exists(name));
    CloseTextBuffer(name);
    EXPECT_EQ("\xC9\xCD\xCD\xBB\r\n\xBA\x1E \xBA\r\n", ReadAll(name));
}

// What the output shows, under the scripted dialogs with no host: the notice or the
// note of each outcome, its text, and the help topic F1 would show with it.
TEST_F(ResultOutputTest, EachOutcomeIsShownUnderItsHelpTopic) {
    using Kind = ScriptedDialogs::Kind;
    // The calls made, as one line each: kind, help topic, title, text.
    auto shownAs = [](const std::vector<ScriptedDialogs::Call>& calls) {
        std::string lines;
        // The recorded texts are in code page 866 and are turned into UTF-8, so they can be
        // compared with plain literals and read in a failure message.
        for (const auto& c : calls)
            lines += StrCat(std::to_string(static_cast<int>(c.kind)), " ", std::to_string(c.topic),
                            " ", cp866::ToUtf8(c.title), " | ", cp866::ToUtf8(c.text), "\n");
        return lines;
    };
    // Builds the expected line in the same layout as shownAs, from texts already in UTF-8. The two
    // formats have to be changed together.
    auto line = [](Kind kind, std::int32_t topic, const std::string& title,
                   const std::string& text) {
        return StrCat(std::to_string(static_cast<int>(kind)), " ", std::to_string(topic), " ",
                      title, " | ", text, "\n");
    };
    const std::string notSaved = cp866::ToUtf8(kSaveError);

    // The screen: the viewer alone (it brings the table's own topic).
    OutputResult(OutputTarget::Screen);
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].kind, Kind::View);

    // A print sent: the note on the status line, under the output's topic.
    dialogs.Shown.clear();
    const std::string out = dir / "printed.txt";
    ::setenv("OPTIGRAD_PRINTER", ("cat >> '" + out + "'").c_str(), 1);
    Report().OutputName = "PRN";
    OutputResult(OutputTarget::Printer);
    ::unsetenv("OPTIGRAD_PRINTER");
    ASSERT_EQ(dialogs.Shown.size(), 1u);
    EXPECT_EQ(dialogs.Shown[0].kind, Kind::Status);
    EXPECT_EQ(dialogs.Shown[0].topic, ht::OutputFault);

    // An error pending before the search: the notice under the output's topic.
    dialogs.Shown.clear();
    Report().OutputName = dir / "result.txt";
    // The error is set before any output is tried, so the notice speaks of the target only. The
    // same code raised during a write gives the full-disk reason instead.
    SetIOResult(ioDiskWrite);
    EXPECT_TRUE(ReportPendingOutputError(OutputTarget::File));
    EXPECT_EQ(shownAs(dialogs.Shown),
              line(Kind::Info, ht::OutputFault, "Ошибка !",
                   "\rПроизошел сбой\rпри записи\rв файл !\r\rРезультат не сохранен !"));

    // A folder the user may not write to, as an unprivileged user: the notice says why,
    // under the output's topic, and no file appears.
    std::filesystem::create_directory(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0555);
    auto r = RunChild(
        [&] {
            dialogs.Shown.clear();
            Report().OutputName = dir / "ro/result.txt";
            OutputResult(OutputTarget::File);
            const std::string shown = shownAs(dialogs.Shown);
            // The child's output is captured by RunChild, so printing the calls lets the parent
            // show them when the exit code is wrong.
            std::fputs(shown.c_str(), stdout);
            return shown == line(Kind::Info, ht::OutputFault, "Ошибка !",
                                 notSaved + "\rНет прав на запись\r")
                       ? 0
                       : 1;
        },
        /*unprivileged=*/true);
    EXPECT_EQ(0, r.exitCode) << r.output;
    EXPECT_FALSE(testfiles::Exists(dir / "ro/result.txt"));
}

// A table that does not fit on the disk: the notice names the full disk, and the
// file keeps what it held before the failed append, byte for byte.
TEST_F(ResultOutputTest, AFullDiskIsNamedAndTheFileKeepsItsOldTables) {
    if (::geteuid() != 0) GTEST_SKIP() << "a small file system can only be mounted by root";
    const std::string disk = dir / "disk";
    std::filesystem::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted here";
    // The destructor unmounts on every way out of the test body, including a failed ASSERT, and
    // runs before the fixture's temporary folder is removed. MNT_DETACH lets the unmount succeed
    // even if something still holds the file system.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    Report().OutputName = disk + "/result.txt";
    OutputResult(OutputTarget::File);
    ASSERT_TRUE(Notices().empty());
    const std::string before = ReadAll(Report().OutputName);
    // Each line takes 62 bytes with its CR LF, so the table grows by about 1.24 million bytes, far
    // beyond the 64 KB disk. The first table of 16 bytes did fit and is the content that has to
    // survive.
    for (int i = 0; i < 20000; ++i) ListAddStr(Report().ResultList, std::string(60, 'x'));
    dialogs.Shown.clear();
    OutputResult(OutputTarget::File);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].text, kSaveError + "\rДиск переполнен\r"_cp.str());
    EXPECT_EQ(Notices()[0].topic, ht::OutputFault);
    EXPECT_TRUE(ReadAll(Report().OutputName) == before) << "the old tables are kept";
    EXPECT_EQ(PendingIOResult(), 0);
}

// ---- gradtable --output, end to end ----------------------------------------------

struct ToolRun {
    int exitCode;
    std::string output;  // standard output and error
};

// Runs the tool with the arguments and one environment assignment (may be empty).
ToolRun Gradtable(const std::string& tool, std::vector<std::string> args,
                  const std::string& envName, const std::string& envValue,
                  bool unprivileged = false) {
    // The variable is set inside the child, so the test process keeps its own environment.
    // Standard error is joined to standard output before the exec, which puts the tool's messages
    // into the captured text.
    auto r = RunChild(
        [&] {
            ::dup2(1, 2);
            if (!envName.empty()) ::setenv(envName.c_str(), envValue.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(tool.c_str()));
            for (auto& a : args) argv.push_back(a.data());
            // execv needs a null pointer to end the argument list. It returns only when the tool
            // could not be started, and 127 then marks that case.
            argv.push_back(nullptr);
            ::execv(tool.c_str(), argv.data());
            return 127;
        },
        unprivileged);
    return {r.exitCode, r.output};
}

// Tests the executable from outside, by exit code, captured messages and the files it leaves.
class GradtableOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::unsetenv("OPTIGRAD_PRINTER");
        // A copy of the tool that an unprivileged run can reach too.
        tool = dir / "gradtable";
        std::filesystem::copy_file(GRADTABLE_PATH, tool);
        ::chmod(tool.c_str(), 0755);
    }
    TempDir dir;
    std::string tool;
};

TEST_F(GradtableOutputTest, OutputToAFileTwiceAppendsTwoTables) {
    std::string out = dir / "result.txt";
    ToolRun first = Gradtable(tool, {"--output", out}, "", "");
    ASSERT_EQ(0, first.exitCode) << first.output;
    std::string table = ReadAll(out);
    EXPECT_NE(std::string::npos, table.find("Количество итераций =9"_cp.str() + "\r\n"));
    // The last six bytes are the CR LF of the last text line and those of the two empty lines.
    EXPECT_EQ(table.size() - 6, table.rfind("\r\n\r\n\r\n")) << "two empty lines end the table";
    EXPECT_EQ(0, table.find("\xC9\xCD"));  // code page 866 frame, not UTF-8
    ToolRun second = Gradtable(tool, {"--output", out}, "", "");
    ASSERT_EQ(0, second.exitCode) << second.output;
    EXPECT_EQ(table + table, ReadAll(out));
}

TEST_F(GradtableOutputTest, OutputToPrnGoesToThePrintCommand) {
    std::string file = dir / "file.txt";
    ASSERT_EQ(0, Gradtable(tool, {"--output", file}, "", "").exitCode);
    std::string printed = dir / "printed.txt";
    ToolRun r =
        Gradtable(tool, {"--output", "PRN"}, "OPTIGRAD_PRINTER", "cat >> '" + printed + "'");
    ASSERT_EQ(0, r.exitCode) << r.output;
    // The table written to a file serves as the expected print, so both targets must produce the
    // same bytes.
    EXPECT_EQ(ReadAll(file), ReadAll(printed));
}

TEST_F(GradtableOutputTest, ReadOnlyTargetDirectoryFailsWithTheSaveError) {
    std::filesystem::create_directory(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0555);
    ToolRun r = Gradtable(tool, {"--output", dir / "ro/result.txt"}, "", "", /*unprivileged=*/true);
    EXPECT_NE(0, r.exitCode);
    // The message is searched for as UTF-8, while the table itself is written in code page 866.
    EXPECT_NE(std::string::npos, r.output.find("таблица не записана: Отказано в доступе"))
        << r.output;
    EXPECT_FALSE(testfiles::Exists(dir / "ro/result.txt"));
}

// ---- Handing the table to its target -----------------------------------------------

class OutputTest : public ::testing::Test {
  protected:
    // Some tests call this again for each case of a loop, so it also clears the recordings, which
    // are static and would otherwise pile up. It leaves writerSucceeds alone. The table it builds
    // has four lines, the bottom line being the last.
    void SetUp() override {
        ListsInit();
        DialogSeamInit();
        ObjectiveInit();
        ReportInit();
        IOResult();
        SetAppDialogs(&dialogs);
        dialogs.Shown.clear();
        written.clear();
        writtenTo.clear();
        StartResultTable(TableLayout::TwoVars);
        AppendBottomLine();
    }
    void TearDown() override {
        ReportInit();
        DialogSeamInit();
    }
    // Stands in for the real writer: it copies the lines, numbered from 1, and touches no disk. A
    // static function has no fixture object to store into, hence the static members below.
    static bool RecordingWriter(TListHead* list, const std::string& name, bool) {
        writtenTo = name;
        for (std::int32_t i = 1; i <= list->Count; ++i) written.push_back(ListGetStr(list, i));
        return writerSucceeds;
    }
    std::vector<ScriptedDialogs::Call> Infos() const {
        return dialogs.ShownOf(ScriptedDialogs::Kind::Info);
    }

    ScriptedDialogs dialogs;
    static inline std::vector<std::string> written;
    static inline std::string writtenTo;
    static inline bool writerSucceeds = true;
};

TEST_F(OutputTest, ScreenTargetShowsTheListInTheViewer) {
    // A colour other than 7 is set first, so the 7 found afterwards must come from OutputResult.
    graph::SetColor(3);
    OutputResult(OutputTarget::Screen);
    EXPECT_EQ(graph::GetColor(), 7) << "the table is drawn in colour 7";
    EXPECT_EQ(dialogs.ShownOf(ScriptedDialogs::Kind::View).size(), 1u);
    // The viewer gets the four table lines as they are; the two empty lines are added for the
    // printer and the file only.
    EXPECT_EQ(Report().ResultList->Count, 4);
    EXPECT_TRUE(Infos().empty());
}

TEST_F(OutputTest, PrinterAndFileTargetsGetTheTableWithTwoEmptyLinesAfterIt) {
    for (OutputTarget target : {OutputTarget::Printer, OutputTarget::File}) {
        // A fresh table for each target: the first output leaves six lines in the list, and a
        // second one on top of it would hand over eight.
        SetUp();
        writerSucceeds = true;
        SetResultWriter(RecordingWriter);
        Report().OutputName = target == OutputTarget::Printer ? "PRN" : "result.txt";
        OutputResult(target);
        EXPECT_EQ(writtenTo, Report().OutputName);
        ASSERT_EQ(written.size(), 6u);
        EXPECT_EQ(written[3], BottomLine());
        EXPECT_EQ(written[4], "");
        EXPECT_EQ(written[5], "");
        EXPECT_TRUE(Infos().empty());
        EXPECT_TRUE(dialogs.ShownOf(ScriptedDialogs::Kind::View).empty());
    }
}

TEST_F(OutputTest, AFailedWriteIsReportedAndTheListStays) {
    const std::string notSaved =
        "\rПри выводе результата \rпроизошла ошибка !\rРезультат не сохранен !"_cp.str();
    struct Case {
        const char* what;
        ResultWriterFunc writer;
        bool succeeds;
        int ioError;
        const char* reason;  // the line that says why, UTF-8; "" for none
    };
    // Three separate causes must each count as failure: a writer that returns false, no writer at
    // all, and a pending I/O error although the writer returned true. Only the last has a reason
    // to add to the notice.
    for (const Case& c :
         {Case{"writer fails", RecordingWriter, false, 0, ""},
          Case{"no writer installed", nullptr, true, 0, ""},
          Case{"disk full", RecordingWriter, true, ioDiskWrite, "\rДиск переполнен\r"},
          Case{"read-only disk", RecordingWriter, true, ioWriteProtected,
               "\rДиск только для чтения\r"}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        writerSucceeds = c.succeeds;
        SetResultWriter(c.writer);
        if (c.ioError) SetIOResult(c.ioError);
        OutputResult(OutputTarget::File);
        ASSERT_EQ(Infos().size(), 1u);
        EXPECT_EQ(Infos()[0].title, "Ошибка !"_cp.str());
        EXPECT_EQ(Infos()[0].text, notSaved + cp866::FromUtf8(c.reason));
        // Four table lines plus the two empty ones: the list is kept after a failure, even when no
        // writer was there to take it.
        EXPECT_EQ(Report().ResultList->Count, 6);
    }
    // SetUp does not reset this flag, so it is put back for the tests that follow.
    writerSucceeds = true;
}

TEST_F(OutputTest, PendingErrorBeforeTheSearchNamesTheTarget) {
    struct Case {
        OutputTarget target;
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {OutputTarget::Screen, "PRN", "\rПроизошел сбой\r"_cp.str()},
        {OutputTarget::Printer, "PRN", "\rПроизошел сбой\rпри выводе\rна принтер !"_cp.str()},
        {OutputTarget::File, "out.txt",
         "\rПроизошел сбой\rпри записи\rв файл !\r\rРезультат не сохранен !"_cp.str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Report().OutputName = c.name;
        // Without a pending error the check answers false and shows nothing; the single notice
        // counted below belongs to the second call. SetUp has cleared any error left by the
        // previous case.
        EXPECT_FALSE(ReportPendingOutputError(c.target));
        SetIOResult(ioDiskWrite);
        EXPECT_TRUE(ReportPendingOutputError(c.target));
        ASSERT_EQ(Infos().size(), 1u);
        EXPECT_EQ(Infos()[0].text, c.text);
    }
}

}  // namespace
