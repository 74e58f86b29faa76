/*
 * Checks how errors are turned into text, logged, and shown when the program ends, and how break
 * presses are counted. Tests that only need a text or a log entry call the code directly and read
 * the log back as lines. Tests that end the program run a lambda in a child process and look at
 * its exit code and output. The child uses the same home folder, so the parent can read the log it
 * wrote. Program texts are CP866 and pass through Utf8 where a failure should print readably.
 */
#include "support/error.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/strutil.h"
#include "tests/support/test_files.h"

namespace {

using testfiles::ReadAll;
using testfiles::RunChild;
using testfiles::TempDir;
using testfiles::WriteAll;

// Splits at CR LF only; a lone LF stays inside its line. A final CR LF adds no empty line, so
// "a\r\nb\r\n" gives exactly two entries and the tests can count the lines of an entry.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find("\r\n", start);
        // An unfinished last line is kept too. Then start moves to size + 2, past the end, and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

std::string Utf8(const std::string& cp) {
    return cp866::ToUtf8(cp);
}

// "DD-MM-YYYY HH:MM:SS" and then `rest`.
bool StampedLine(const std::string& line, const std::string& rest) {
    // A '0' here stands for any digit, and the other characters must match exactly. Only the form
    // is checked, not the ranges, so 99-99-9999 would pass as a date.
    const std::string shape = "00-00-0000 00:00:00";
    // The loop reads 19 characters of the line, so a shorter one must be refused first.
    if (line.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
    }
    return line.substr(shape.size()) == rest;
}

// Division with the sanitizer's check off: the trap itself is under test.
__attribute__((no_sanitize_undefined)) int Divide(int a, int b) {
    return a / b;
}

// Gives each test its own home folder and fixed hooks. The environment variable has to be set
// before FileUtilInit, which chooses the home folder that the log name depends on.
class ErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("OPTIGRAD_HOME", home.Path().c_str(), 1);
        DosInit();
        FileUtilInit();
        ExitChainInit();
        SetXMSErrorTextFunc(nullptr);
        // Fixed figures make the memory line of a log entry predictable.
        SetHeapStatusFunc([] { return HeapStatus{1234, 567}; });
    }
    void TearDown() override {
        // The break handler and the three hooks belong to the whole process, so they are reset
        // here and no later test runs with the lambdas of this one.
        RestoreErrorBreakHandler();
        SetHeapStatusFunc(nullptr);
        SetXMSErrorTextFunc(nullptr);
        SetErrorToneFunc(nullptr);
        ::unsetenv("OPTIGRAD_HOME");
    }
    // The log name is asked for at each call because some tests choose another home folder after
    // SetUp.
    std::string Log() { return ReadAll(ErrorLogName()); }
    TempDir home;
};

TEST_F(ErrorTest, ErrorTextGivesTheTableTextOrTheNumber) {
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {2, "Файл не найден"_cp},
        {101, "Нет места на диске"_cp},
        {161, "Ошибка чиения с устройства"_cp},
        {203, "Недостаточно памяти при вызове GetMem"_cp},
        {216, "Ошибка защищенного режима(\"Exception 13\")"_cp},
        {1043, "Испорченный буфер в VMM"_cp},
        {1102, "Неверный дескриптор в WinsMan"_cp},
        {1107, "Неверный дескриптор в WinsMan"_cp},
        {0, "Ошибка #0"_cp},
        {-5, "Ошибка #-5"_cp},
        {906, "Ошибка #906"_cp},
        {206, "Ошибка #206"_cp},
    };
    // Several codes may share one text, as 1102 and 1107 do. Zero, negative codes and gaps in the
    // table, such as 206 and 906, fall back to the number itself.
    for (const auto& c : cases) EXPECT_EQ(Utf8(c.text), Utf8(ErrorText(c.code))) << c.code;
}

TEST_F(ErrorTest, XmsErrorIsAddedToCode1050OnlyWhenSet) {
    // Static, so that the lambda can read it without a capture. Changing it between calls shows
    // that ErrorText asks the hook each time and keeps no earlier answer.
    static int xmsCode = 0xA0;
    SetXMSErrorTextFunc([] { return XmsErrorInfo{xmsCode, "No more free extended memory"}; });
    EXPECT_EQ(Utf8("Ошибка XMS в VMM (No more free extended memory)"_cp), Utf8(ErrorText(1050)));
    // Code 0 means that there is no XMS error. The hook still returns a text, but the part in
    // parentheses must go.
    xmsCode = 0;
    EXPECT_EQ(Utf8("Ошибка XMS в VMM"_cp), Utf8(ErrorText(1050)));
    SetXMSErrorTextFunc(nullptr);
    EXPECT_EQ(Utf8("Ошибка XMS в VMM"_cp), Utf8(ErrorText(1050)));
}

TEST_F(ErrorTest, LogErrorAppendsFourLinesNextToTheProgram) {
    // With a code from the table the caller's text gives way to the table text, and address 0
    // leaves out the " at" part.
    LogError(2, "ignored", "in test", 0);
    // With code 0 the caller's text is used and the ERROR # part is missing. The address prints as
    // two 16-bit halves: 0x0A1F0123 becomes 0A1F:0123.
    LogError(0, "своё"_cp, "second", 0x0A1F0123);
    auto lines = Lines(Log());
    // An entry has four lines: stamp and message, place, memory figures, and a rule of 80 dashes.
    // The second entry therefore starts at index 4, which also shows that the log is appended to.
    ASSERT_EQ(8u, lines.size());
    // The code is padded to four places, so 2 is printed after three extra spaces.
    EXPECT_TRUE(StampedLine(lines[0], ", ERROR #   2 : \"" + "Файл не найден"_cp + "\""))
        << Utf8(lines[0]);
    EXPECT_EQ("WHERE: in test", lines[1]);
    EXPECT_EQ("FreeMem = 1234  MaxMemBlock = 567", lines[2]);
    EXPECT_EQ(std::string(80, '-'), lines[3]);
    EXPECT_TRUE(StampedLine(lines[4], " : \"" + "своё"_cp + "\" at 0A1F:0123")) << Utf8(lines[4]);
    EXPECT_EQ("WHERE: second", lines[5]);
    EXPECT_EQ(home.Path() + "/", DirOf(ErrorLogName()));
    EXPECT_EQ(".err", ErrorLogName().substr(ErrorLogName().size() - 4));
}

TEST_F(ErrorTest, LogErrorCutsTextAndWhereTo80) {
    // A negative code takes the caller's text as well, so the cut can be seen on it.
    LogError(-1, std::string(100, 't'), std::string(100, 'w'), 0);
    auto lines = Lines(Log());
    ASSERT_EQ(4u, lines.size());
    // The quotes on both sides make this exact: 79 or 81 letters would not match.
    EXPECT_NE(std::string::npos, lines[0].find("\"" + std::string(80, 't') + "\""));
    EXPECT_EQ("WHERE: " + std::string(80, 'w'), lines[1]);
}

TEST_F(ErrorTest, LogErrorDropsTheEntryQuietlyWhenTheLogCannotBeWritten) {
    WriteAll(home / "file", "");  // no folder can be made under a file
    ::setenv("OPTIGRAD_HOME", (home / "file/dir").c_str(), 1);
    FileUtilInit();
    // A result is already pending when LogError starts. Afterwards neither this code nor the
    // failure to open the log may be left for the caller to find.
    SetIOResult(ioDiskRead);
    LogError(2, "", "x", 0);
    EXPECT_EQ(0, IOResult());
}

// A home folder not there yet is made at start: the first entry is not lost.
TEST_F(ErrorTest, TheFirstEntryReachesTheLogOfANewHomeFolder) {
    ::setenv("OPTIGRAD_HOME", (home / "new/home").c_str(), 1);
    FileUtilInit();
    LogError(0, "first", "at start", 0);
    EXPECT_EQ(home / "new/home/", DirOf(ErrorLogName()));
    auto lines = Lines(Log());
    ASSERT_EQ(4u, lines.size());
    EXPECT_TRUE(StampedLine(lines[0], " : \"first\"")) << lines[0];
}

TEST_F(ErrorTest, FinalMessages) {
    EXPECT_EQ(Utf8("Программа завершена нормально. Код завершения : 0."_cp),
              Utf8(ErrorDoneMessage(0, 0)));
    // 255 stands for the break and has its own sentence without a code or an address.
    EXPECT_EQ(Utf8("Программа прервана по <Ctrl-Break> !"_cp), Utf8(ErrorDoneMessage(255, 0)));
    EXPECT_EQ(
        Utf8("ОШИБКА 203: \"Недостаточно памяти при вызове GetMem\" по адресу 0A1F:0123 !"_cp),
        Utf8(ErrorDoneMessage(203, 0x0A1F0123)));
}

TEST_F(ErrorTest, RunTimeErrorMessageIsCutTo90) {
    SetXMSErrorTextFunc([] { return XmsErrorInfo{1, std::string(60, 'x')}; });
    std::string msg = ErrorDoneMessage(1050, 0x1234);
    EXPECT_EQ(90u, msg.size());
    // In CP866 a letter is one byte, so the part before the x's takes 32 bytes and 58 of the 60
    // x's fit into 90. The closing parenthesis, the quote and the address are lost.
    EXPECT_EQ(("ОШИБКА 1050: \"Ошибка XMS в VMM ("_cp + std::string(58, 'x')), msg);
}

TEST_F(ErrorTest, RunTimeError1050EndsWith234ReportsInRedAndWhiteAndLogs) {
    auto r = RunChild([] {
        ErrorInit();
        // Does not return; the 0 below would show up as the exit code if it did.
        RunErrorAt(1050, 0x00120034);
        return 0;
    });
    // An exit status holds only eight bits, and 1050 would arrive as 1050 - 1024 = 26. Codes above
    // 255 are reported as 234 instead, while the message and the log keep the full number.
    EXPECT_EQ(234, r.exitCode);
    std::string out = r.output;
    EXPECT_NE(std::string::npos,
              out.find("ОШИБКА 1050: \"Ошибка XMS в VMM\" по адресу 0012:0034 !"));
    EXPECT_NE(std::string::npos, out.find("Пожалуйста, сообщите об ошибке автору программы!"));
    EXPECT_NE(std::string::npos, out.find("ERROR! Press <Enter> to exit..."));
    auto lines = Lines(Log());
    ASSERT_EQ(4u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(", ERROR # 1050 : "));
    EXPECT_NE(std::string::npos, lines[0].find(" at 0012:0034"));
    EXPECT_EQ("WHERE: reported by ErrorDone from module Error", lines[1]);
}

TEST_F(ErrorTest, DivisionByZeroIsRunTimeError200) {
    auto r = RunChild([] {
        ErrorInit();
        // Volatile keeps the compiler from working out the division itself, so the trap happens at
        // run time.
        volatile int zero = 0;
        return Divide(7, zero);
    });
    EXPECT_EQ(200, r.exitCode);
    // The address depends on the build, so the match stops just before it.
    EXPECT_NE(std::string::npos, r.output.find("ОШИБКА 200: \"Деление на ноль\" по адресу "));
}

// Only code 0 is a normal end; any other code says the program ended with an error.
TEST_F(ErrorTest, AnEndWithoutRunTimeErrorReportsTheCodeAndLogsNothing) {
    for (const auto& [code, message] :
         {std::pair{0, "Программа завершена нормально. Код завершения : 0."},
          std::pair{3, "Программа завершена с ошибкой. Код завершения : 3."}}) {
        // The code is copied under its own name because before C++20 a lambda cannot capture a
        // structured binding directly.
        auto r = RunChild([code = code] {
            ErrorInit();
            Halt(code);
            return 9;
        });
        EXPECT_EQ(code, r.exitCode);
        EXPECT_NE(std::string::npos, r.output.find(message)) << r.output;
        EXPECT_EQ(std::string::npos, r.output.find("ERROR!"));
        EXPECT_FALSE(testfiles::Exists(ErrorLogName()));
    }
}

TEST_F(ErrorTest, ExitCodesAbove255EndAs234) {
    auto r = RunChild([] {
        ErrorInit();
        Halt(300);
        return 0;
    });
    // The low eight bits of 300 would be 44; the message still names 300.
    EXPECT_EQ(234, r.exitCode);
    EXPECT_NE(std::string::npos, r.output.find("Код завершения : 300."));
}

TEST_F(ErrorTest, EightBreaksBeepAndTheNinthEndsNormally) {
    auto r = RunChild([] {
        static int beeps = 0;
        SetErrorToneFunc([](int hz, int ms) {
            // Only the expected pitch and length count, so a wrong tone shows up as a missing
            // beep.
            if (hz == 360 && ms == 90) ++beeps;
        });
        ErrorInit();
        for (int i = 0; i < ErrBreakLimit - 1; ++i) ErrorCtrlBreak();
        std::printf("beeps=%d count=%d\n", beeps, ErrBreakCount());
        // Flushed before the ninth press ends the program, so that the line does not depend on how
        // the ending treats the buffer.
        std::fflush(stdout);
        ErrorCtrlBreak();
        return 99;  // not reached
    });
    EXPECT_EQ(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.output.find("beeps=8 count=8"));
    EXPECT_NE(std::string::npos,
              r.output.find("Программа завершена нормально. Код завершения : 0."));
}

TEST_F(ErrorTest, SigIntIsOnlyCountedAndTheNextPollActsOnIt) {
    auto r = RunChild([] {
        static int beeps = 0;
        SetErrorToneFunc([](int, int) { ++beeps; });
        ErrorInit();
        for (int i = 0; i < ErrBreakLimit; ++i) std::raise(SIGINT);
        // The handler has done nothing but count: the program is still here.
        std::printf("alive count=%d beeps=%d\n", ErrBreakCount(), beeps);
        std::fflush(stdout);
        host::PumpInput(0, false);
        return 99;  // not reached: the ninth press ends the program
    });
    EXPECT_EQ(0, r.exitCode);
    // Nine signals were raised, yet the count is 0: ErrBreakCount counts presses that were acted
    // on, and that happens in PumpInput.
    EXPECT_NE(std::string::npos, r.output.find("alive count=0 beeps=0")) << r.output;
    EXPECT_NE(std::string::npos,
              r.output.find("Программа завершена нормально. Код завершения : 0."));
}

TEST_F(ErrorTest, CtrlPauseReachesTheErrorUnitWhileItsHandlerIsInForce) {
    auto r = RunChild([] {
        static int beeps = 0;
        SetErrorToneFunc([](int hz, int ms) { beeps += hz == 360 && ms == 90; });
        ErrorInit();
        std::string script;
        for (int i = 0; i < 3; ++i) script += "key Ctrl+Pause\n";
        host::HeadlessOptions options;
        options.script = script;
        std::string error;
        host::SetHost(host::HeadlessHost::Create(options, error));
        // There are more polls than keys, so a press handled twice would push the count above 3.
        for (int i = 0; i < 10; ++i) host::PumpInput(5, true);
        std::printf("count=%d beeps=%d\n", ErrBreakCount(), beeps);
        return 7;
    });
    // Three presses are below the limit, so the child ends by its own return value.
    EXPECT_EQ(7, r.exitCode);
    EXPECT_NE(std::string::npos, r.output.find("count=3 beeps=3")) << r.output;
}

}  // namespace
