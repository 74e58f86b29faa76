/*
 * Turns error codes into CP866 text, appends entries to the error log and writes the program's
 * closing message. ErrorInit takes over Ctrl-Break and SIGFPE and registers ErrorDone on the exit
 * chain. A division by zero passes through OnSigFpe to RunErrorAt, which stores code and address
 * in Exit() and starts the chain, where ErrorDone picks both up, logs and shows them. The hooks
 * and the saved signal dispositions live in one static state, so the restore functions act only
 * after their install functions have run.
 */
#include "support/error.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <vector>

#include "platform/input.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/strutil.h"

namespace {

// Each hook stays null until its setter is called, and callers test for that. A saved disposition
// means something only while its flag is true; restoring clears the flag, so a second restore does
// nothing.
struct ErrorState {
    XmsErrorFunc xmsText = nullptr;
    ErrorToneFunc tone = nullptr;
    ErrorTextModeFunc textMode = nullptr;
    struct sigaction savedInt {};
    bool intSaved = false;
    struct sigaction savedFpe {};
    bool fpeSaved = false;
};

ErrorState& S() {
    static ErrorState state;
    return state;
}

// Zeroed by ErrorInit, so a second start in the same process counts from one again.
std::atomic<int> breakCount{0};

struct TextEntry {
    int code;
    std::string text;
};

// The texts, converted once (the literals are temporaries).
const std::vector<TextEntry>& Texts() {
    // ErrorText takes the first entry that matches, so a second entry for a listed code would
    // never show. The order does not matter otherwise.
    static const std::vector<TextEntry> texts = {
        {1, "Неверный номер функции"_cp},
        {2, "Файл не найден"_cp},
        {3, "Путь не найден"_cp},
        {4, "Слишком много открытых файлов"_cp},
        {5, "Отказано в доступе к файлу"_cp},
        {6, "Неверный хэндл файла"_cp},
        {12, "Неверный код доступа к файлу"_cp},
        {15, "Неверный номер дисковода"_cp},
        {16, "Невозможно удалить текущий каталог"_cp},
        {17, "Невозможно переименовать на другой диск"_cp},
        {18, "Больше нет файлов"_cp},
        {100, "Ошибка чтения с диска"_cp},
        {101, "Нет места на диске"_cp},
        {102, "Файлу не присвоено имя"_cp},
        {103, "Файл не открыт"_cp},
        {104, "Файл не открыт для чтения"_cp},
        {105, "Файл не открыт для записи"_cp},
        {106, "Неверный формат данных в файле"_cp},
        {150, "Диск защищен от записи"_cp},
        {152, "Дисковод не готов"_cp},
        {154, "Ошибка CRC в данных"_cp},
        {156, "Ошибка позиционирования на диске"_cp},
        {157, "Неизвестный тип носителя"_cp},
        {158, "Сектор не найден"_cp},
        {159, "На принтере нет бумаги"_cp},
        {160, "Ошибка записи на устройство"_cp},
        {161, "Ошибка чиения с устройства"_cp},  // the system's own spelling, kept
        {162, "Сбой аппаратуры или SHARE violation"_cp},
        {200, "Деление на ноль"_cp},
        {201, "Ошибка диапазона"_cp},
        {202, "Переполнение стека"_cp},
        {203, "Недостаточно памяти при вызове GetMem"_cp},
        {204, "Неверный указатель в FreeMem"_cp},
        {205, "Переполнение при операции с плавающей точкой"_cp},
        {207, "Недопустимая операция с плавающей точкой"_cp},
        {208, "Оверлей не инициализирован"_cp},
        {209, "Ошибка чтения оверлея"_cp},
        {210, "Объект не инициализирован"_cp},
        {211, "Вызов абстрактного метода"_cp},
        {212, "Ошибка регистрации потока"_cp},
        {213, "Индекс коллекции вне диапазона"_cp},
        {214, "Переполнение коллекции"_cp},
        {215, "Ошибка арифметического переполнения"_cp},
        {216, "Ошибка защищенного режима(\"Exception 13\")"_cp},
        {1000, "Ошибка в VMM"_cp},
        {1001, "Ошибка чтения VMM файла"_cp},
        {1002, "Ошибка записи VMM файла"_cp},
        {1003, "Ошибка открытия VMM файла"_cp},
        {1010, "Неверный размер VMM файла"_cp},
        {1020, "Недостаточно памяти при работе VMM"_cp},
        {1021, "Указатель=NIL в VMM"_cp},
        {1022, "Буфер=NIL в VMM"_cp},
        {1023, "Внутренняя структура=NIL в VMM"_cp},
        {1024, "NIL в VMM"_cp},
        {1025, "Список путей=NIL в VMM"_cp},
        {1030, "Неверный дескриптор в VMM"_cp},
        {1031, "Неверный тип памяти в VMM"_cp},
        {1032, "Неверный указатель в VMM"_cp},
        {1033, "Испорченный указатель в VMM"_cp},
        {1043, "Испорченный буфер в VMM"_cp},
        {1050, "Ошибка XMS в VMM"_cp},
        {1101, "NIL в модуле WinsMan"_cp},
        {1102, "Неверный дескриптор в WinsMan"_cp},
        {1103, "Указатель окна=NIL в WinsMan"_cp},
        {1104, "Неверный тип окна в WinsMan"_cp},
        {1107, "Неверный дескриптор в WinsMan"_cp},
    };
    return texts;
}

// Bits above the low 32 are dropped: 0x5512345678 keeps 0x12345678, shown as the halves 1234 and
// 5678. Addresses 4 GB apart therefore look the same.
std::string Addr(std::uintptr_t addr) {
    auto low = static_cast<std::uint32_t>(addr);
    return HexStr(static_cast<std::uint16_t>(low >> 16)) + ":" +
           HexStr(static_cast<std::uint16_t>(low & 0xFFFF));
}

bool ConsoleIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

// Text attribute on the console: 4 red, 15 white, 7 light grey.
void SetConsoleAttr(int attr) {
    // Redirected output gets no escape sequences, so a captured report stays plain text.
    if (!ConsoleIsTerminal()) return;
    switch (attr) {
        case 4:
            ConWrite("\x1b[31m");
            break;
        case 15:
            ConWrite("\x1b[1;37m");
            break;
        // Every value other than 4 and 15 resets all attributes, which also ends the bold that 15
        // switched on.
        default:
            ConWrite("\x1b[0m");
            break;
    }
}

void WaitForEnter() {
    // With input from a pipe or file there is nobody to press Enter, so the exit goes on at once.
    if (::isatty(STDIN_FILENO) != 1) return;
    char buf[256];
    // At end of input fgets returns null; the stream's end-of-file and error flags are then
    // cleared.
    if (std::fgets(buf, sizeof buf, stdin) == nullptr) std::clearerr(stdin);
}

// Division by zero (the divide-error vector): run-time error 200 at the
// faulting instruction, reported by ErrorDone.
void OnSigFpe(int, siginfo_t* info, void*) {
    auto addr = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
    // Does not return, so the faulting instruction is not retried. A missing address arrives as 0,
    // which RunErrorAt replaces by 1 so that it still counts as a run-time error.
    RunErrorAt(200, addr);
}

void InstallDivideHandler() {
    struct sigaction sa {};
    sa.sa_sigaction = OnSigFpe;
    sigemptyset(&sa.sa_mask);
    // The exit chain runs inside this handler, so SIGFPE would otherwise stay blocked throughout.
    // With SA_NODEFER a division by zero in an exit procedure enters OnSigFpe again, and
    // RunExitProcs goes on with the procedures it has not yet popped.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    struct sigaction old {};
    // Only the first install saves the old disposition; a repeated one would find OnSigFpe itself
    // and restore that.
    if (::sigaction(SIGFPE, &sa, &old) == 0 && !S().fpeSaved) {
        S().savedFpe = old;
        S().fpeSaved = true;
    }
}

void RestoreDivideHandler() {
    if (!S().fpeSaved) return;
    ::sigaction(SIGFPE, &S().savedFpe, nullptr);
    S().fpeSaved = false;
}

}  // namespace

std::string ErrorText(int code) {
    for (const auto& e : Texts()) {
        if (e.code != code) continue;
        std::string text(e.text);
        if (code == 1050 && S().xmsText) {
            XmsErrorInfo info = S().xmsText();
            if (info.Code != 0) text += " (" + info.Text + ")";
        }
        return text;
    }
    // An unlisted code, such as 999, still gets a text that carries its number.
    return "Ошибка #"_cp + NumStr(code, 1);
}

void SetXMSErrorTextFunc(XmsErrorFunc func) {
    S().xmsText = func;
}

std::string ErrorLogName() {
    std::string path = ProgramPath();
    if (!HomeDir().empty()) {
        auto slash = path.find_last_of('/');
        // HomeDir ends with "/", so the bare file name can be joined directly: home "/home/u/" and
        // program "/opt/x/prog" give "/home/u/prog.err". While HomeDir is empty the log lies
        // beside the program.
        path = HomeDir() + (slash == std::string::npos ? path : path.substr(slash + 1));
    }
    return ChangeExt(path, ".err");
}

void LogError(int code, const std::string& text, const std::string& where, std::uintptr_t addr) {
    std::string shownText = Cap(text, 80);
    std::string shownWhere = Cap(where, 80);
    IOResult();
    DosFile f;
    std::string name = ErrorLogName();
    // A log that does not exist yet is created, because OpenFile falls back to DosRewrite when
    // appending fails.
    if (OpenFile(f, 0, name, ofText | ofAppend) != 0) {
        IOResult();
        return;
    }
    std::string line = DateTimeStr(PackedNow(), "-", ":");
    // Zero leaves the number out; a negative code is numbered but keeps the caller's text.
    if (code != 0) line += ", ERROR # " + NumStr(code, 3);
    line += " : \"";
    line += code <= 0 ? shownText : ErrorText(code);
    line += "\"";
    if (addr != 0) line += " at " + Addr(addr);
    DosWriteLn(f, line);
    DosWriteLn(f, "WHERE: " + shownWhere);
    HeapStatus heap = CurrentHeapStatus();
    DosWriteLn(f, "FreeMem = " + NumStr(static_cast<Real>(heap.MemAvail), 1) +
                      "  MaxMemBlock = " + NumStr(static_cast<Real>(heap.MaxAvail), 1));
    DosWriteLn(f, std::string(80, '-'));
    if (CloseFile(f) != 0) {
        // A write failed: the file is closed anyway, the entry is lost quietly.
        DosClose(f);
    }
    // No I/O result of the logging may stay pending, or the caller's next check would take it for
    // its own.
    IOResult();
}

int ErrBreakCount() {
    return breakCount.load();
}

void CtrlBreakBeep() {
    if (S().tone) S().tone(360, 90);
}

void ErrorCtrlBreak() {
    // fetch_add returns the count before this press, so n is 1 at the first press and 9 at the one
    // that halts.
    int n = breakCount.fetch_add(1) + 1;
    CtrlBreakBeep();
    if (n >= ErrBreakLimit) Halt(0);
}

void InstallErrorBreakHandler() {
    struct sigaction old {};
    // Passing no new action only reads the current one. This comes before SetBreakHandler, so the
    // disposition saved is the one in force before the break handler is set.
    if (!S().intSaved && ::sigaction(SIGINT, nullptr, &old) == 0) {
        S().savedInt = old;
        S().intSaved = true;
    }
    // Ctrl+Pause and SIGINT reach ErrorCtrlBreak from the input pump, never
    // from inside the signal handler.
    host::SetBreakHandler(&ErrorCtrlBreak);
}

void RestoreErrorBreakHandler() {
    if (!S().intSaved) return;
    host::SetBreakHandler(nullptr);
    ::sigaction(SIGINT, &S().savedInt, nullptr);
    S().intSaved = false;
}

void SetErrorToneFunc(ErrorToneFunc func) {
    S().tone = func;
}
void SetErrorTextModeFunc(ErrorTextModeFunc func) {
    S().textMode = func;
}

std::string ErrorDoneMessage(int exitCode, std::uintptr_t errorAddr) {
    // The address decides before the code does: even code 255 is reported as a run-time error when
    // an address is set.
    if (errorAddr != 0) {
        std::string msg = "ОШИБКА "_cp + NumStr(exitCode, 1) + ": \"" + ErrorText(exitCode) + "\"" +
                          " по адресу "_cp + Addr(errorAddr) + " !";
        return Cap(msg, 90);
    }
    if (exitCode == 255) return "Программа прервана по <Ctrl-Break> !"_cp;
    // Only a program that ended well says so; a failure's own message came before.
    if (exitCode != 0)
        return "Программа завершена с ошибкой. Код завершения : "_cp + NumStr(exitCode, 1) + ".";
    return "Программа завершена нормально. Код завершения : "_cp + NumStr(exitCode, 1) + ".";
}

void ErrorDone() {
    ExitState& st = Exit();
    bool runtimeError = st.ErrorAddr != 0;
    // Logged before the screen output and the wait for Enter, so the entry is already written if
    // the program is killed at the prompt.
    if (runtimeError && ErrorLogOn)
        LogError(st.ExitCode, "", "reported by ErrorDone from module Error", st.ErrorAddr);
    // Built before the exit code is changed below, so the user sees the real number: 1050 is shown
    // as 1050 although the process ends with 234.
    std::string msg = ErrorDoneMessage(st.ExitCode, st.ErrorAddr);
    ConWriteLn("");
    if (runtimeError) {
        // Must precede the message, which would otherwise be written while the graphics window is
        // still up.
        if (S().textMode) S().textMode();
        ConWriteLn(msg);
        SetConsoleAttr(4);
        ConWriteLn("Пожалуйста, сообщите об ошибке автору программы!"_cp);
        SetConsoleAttr(15);
        ConWriteLn("ERROR! Press <Enter> to exit...");
        SetConsoleAttr(7);
        WaitForEnter();
    } else {
        ConWriteLn(msg);
    }
    // A process status keeps only the low 8 bits: 1050 would arrive as 26, and 256 as 0, which
    // reads as success.
    if (st.ExitCode > 255) st.ExitCode = 234;
    RestoreErrorBreakHandler();
    RestoreDivideHandler();
    // The error has been reported; a further ErrorDone call would take the branch without log and
    // wait.
    st.ErrorAddr = 0;
}

void ErrorInit() {
    NoteUnitStart("Error");
    breakCount.store(0);
    InstallErrorBreakHandler();
    InstallDivideHandler();
    // The chain runs from its end, so position 1 makes ErrorDone the last to run, after the other
    // units' clean-up. ExitChainInit empties the chain and must therefore come before this call.
    InsertExitProc(ErrorDone, 1, "Error");
}
