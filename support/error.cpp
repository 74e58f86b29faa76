/*
 * Turns error codes into Russian messages, appends error entries to a log file, counts Ctrl-Break
 * presses and writes the program's closing message. ErrorInit hooks it up: it installs the break
 * and SIGFPE handlers and puts ErrorDone on the exit chain. A division fault goes through OnSigFpe
 * to RunErrorAt; ErrorDone later reads the exit code and error address from Exit(), logs, reports,
 * and puts the saved signal actions back. The hooks and saved actions live in one shared state
 * reached through S(), while the press count is a separate atomic.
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

// The hooks stay null until another unit installs them, so each is tested before it is called.
// savedInt and savedFpe mean something only while their flag is true.
struct ErrorState {
    XmsErrorFunc xmsText = nullptr;
    ErrorToneFunc tone = nullptr;
    ErrorTextModeFunc textMode = nullptr;
    struct sigaction savedInt {};
    bool intSaved = false;
    struct sigaction savedFpe {};
    bool fpeSaved = false;
};

// Built on first use, so a hook can be installed before ErrorInit has run.
ErrorState& S() {
    static ErrorState state;
    return state;
}

// Presses since the last ErrorInit; ErrorInit sets it back to 0.
std::atomic<int> breakCount{0};

// ErrorText scans these from the top and stops at the first match, so the order of entries is free
// but a second entry with the same code would never be found.
struct TextEntry {
    int code;
    std::string_view text;
};

// The texts in code page 866 as constant data: a table, not code that builds one.
constexpr TextEntry kTexts[] = {
    {1, cp866::Stored<"Неверный номер функции">},
    {2, cp866::Stored<"Файл не найден">},
    {3, cp866::Stored<"Путь не найден">},
    {4, cp866::Stored<"Слишком много открытых файлов">},
    {5, cp866::Stored<"Отказано в доступе к файлу">},
    {6, cp866::Stored<"Неверный хэндл файла">},
    {12, cp866::Stored<"Неверный код доступа к файлу">},
    {15, cp866::Stored<"Неверный номер дисковода">},
    {16, cp866::Stored<"Невозможно удалить текущий каталог">},
    {17, cp866::Stored<"Невозможно переименовать на другой диск">},
    {18, cp866::Stored<"Больше нет файлов">},
    {100, cp866::Stored<"Ошибка чтения с диска">},
    {101, cp866::Stored<"Нет места на диске">},
    {102, cp866::Stored<"Файлу не присвоено имя">},
    {103, cp866::Stored<"Файл не открыт">},
    {104, cp866::Stored<"Файл не открыт для чтения">},
    {105, cp866::Stored<"Файл не открыт для записи">},
    {106, cp866::Stored<"Неверный формат данных в файле">},
    {150, cp866::Stored<"Диск защищен от записи">},
    {152, cp866::Stored<"Дисковод не готов">},
    {154, cp866::Stored<"Ошибка CRC в данных">},
    {156, cp866::Stored<"Ошибка позиционирования на диске">},
    {157, cp866::Stored<"Неизвестный тип носителя">},
    {158, cp866::Stored<"Сектор не найден">},
    {159, cp866::Stored<"На принтере нет бумаги">},
    {160, cp866::Stored<"Ошибка записи на устройство">},
    {161, cp866::Stored<"Ошибка чиения с устройства">},  // the system's own spelling, kept
    {162, cp866::Stored<"Сбой аппаратуры или SHARE violation">},
    {200, cp866::Stored<"Деление на ноль">},
    {201, cp866::Stored<"Ошибка диапазона">},
    {202, cp866::Stored<"Переполнение стека">},
    {203, cp866::Stored<"Недостаточно памяти при вызове GetMem">},
    {204, cp866::Stored<"Неверный указатель в FreeMem">},
    {205, cp866::Stored<"Переполнение при операции с плавающей точкой">},
    {207, cp866::Stored<"Недопустимая операция с плавающей точкой">},
    {208, cp866::Stored<"Оверлей не инициализирован">},
    {209, cp866::Stored<"Ошибка чтения оверлея">},
    {210, cp866::Stored<"Объект не инициализирован">},
    {211, cp866::Stored<"Вызов абстрактного метода">},
    {212, cp866::Stored<"Ошибка регистрации потока">},
    {213, cp866::Stored<"Индекс коллекции вне диапазона">},
    {214, cp866::Stored<"Переполнение коллекции">},
    {215, cp866::Stored<"Ошибка арифметического переполнения">},
    {216, cp866::Stored<"Ошибка защищенного режима(\"Exception 13\")">},
    {1000, cp866::Stored<"Ошибка в VMM">},
    {1001, cp866::Stored<"Ошибка чтения VMM файла">},
    {1002, cp866::Stored<"Ошибка записи VMM файла">},
    {1003, cp866::Stored<"Ошибка открытия VMM файла">},
    {1010, cp866::Stored<"Неверный размер VMM файла">},
    {1020, cp866::Stored<"Недостаточно памяти при работе VMM">},
    {1021, cp866::Stored<"Указатель=NIL в VMM">},
    {1022, cp866::Stored<"Буфер=NIL в VMM">},
    {1023, cp866::Stored<"Внутренняя структура=NIL в VMM">},
    {1024, cp866::Stored<"NIL в VMM">},
    {1025, cp866::Stored<"Список путей=NIL в VMM">},
    {1030, cp866::Stored<"Неверный дескриптор в VMM">},
    {1031, cp866::Stored<"Неверный тип памяти в VMM">},
    {1032, cp866::Stored<"Неверный указатель в VMM">},
    {1033, cp866::Stored<"Испорченный указатель в VMM">},
    {1043, cp866::Stored<"Испорченный буфер в VMM">},
    {1050, cp866::Stored<"Ошибка XMS в VMM">},
    {1101, cp866::Stored<"NIL в модуле WinsMan">},
    {1102, cp866::Stored<"Неверный дескриптор в WinsMan">},
    {1103, cp866::Stored<"Указатель окна=NIL в WinsMan">},
    {1104, cp866::Stored<"Неверный тип окна в WinsMan">},
    {1107, cp866::Stored<"Неверный дескриптор в WinsMan">},
};

// The upper half of a 64-bit address is dropped: 0x7F1200401234 gives the halves 0x0040 and
// 0x1234. Addresses exactly 4 GB apart therefore look the same in the log and the message.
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
    // Output sent to a file or pipe gets no escape sequences.
    if (!ConsoleIsTerminal()) return;
    switch (attr) {
        case 4:
            ConWrite("\x1b[31m");
            break;
        case 15:
            ConWrite("\x1b[1;37m");
            break;
        default:
            // Any other value, 7 included, resets the terminal to its own default colours and ends
            // the bold set by 15.
            ConWrite("\x1b[0m");
            break;
    }
}

void WaitForEnter() {
    // Without a terminal nobody can press Enter, so a run with redirected input goes on at once.
    if (::isatty(STDIN_FILENO) != 1) return;
    char buf[256];
    // End of input counts as Enter; clearing the state keeps it from sticking to later reads of
    // stdin.
    if (std::fgets(buf, sizeof buf, stdin) == nullptr) std::clearerr(stdin);
}

// Division by zero (the divide-error vector): run-time error 200 at the
// faulting instruction, reported by ErrorDone.
void OnSigFpe(int, siginfo_t* info, void*) {
    auto addr = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
    RunErrorAt(200, addr);
}

void InstallDivideHandler() {
    struct sigaction sa {};
    sa.sa_sigaction = OnSigFpe;
    sigemptyset(&sa.sa_mask);
    // SA_SIGINFO selects the three-argument handler, which needs si_addr. SA_NODEFER leaves SIGFPE
    // unblocked while OnSigFpe runs, so a further fault during the handling is delivered too.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    struct sigaction old {};
    // The handler is installed on each call, but the old action is kept only the first time;
    // otherwise a second call would save OnSigFpe itself as the action to restore.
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
    for (const TextEntry& e : kTexts) {
        if (e.code != code) continue;
        std::string text(e.text);
        if (code == 1050 && S().xmsText) {
            XmsErrorInfo info = S().xmsText();
            if (info.Code != 0) text += " (" + info.Text + ")";
        }
        return text;
    }
    // A code without an entry still gets a text: 206 is not in the table and gives "Ошибка #206".
    return "Ошибка #"_cp + NumStr(code, 1);
}

void SetXMSErrorTextFunc(XmsErrorFunc func) {
    S().xmsText = func;
}

// With a home folder set, only the program's file name is kept and joined straight to it: "/data/"
// and "/opt/app/prog" give "/data/prog.err". No "/" is inserted, so HomeDir() must end with one.
std::string ErrorLogName() {
    std::string path = ProgramPath();
    if (!HomeDir().empty()) {
        auto slash = path.find_last_of('/');
        path = HomeDir() + (slash == std::string::npos ? path : path.substr(slash + 1));
    }
    return ChangeExt(path, ".err");
}

void LogError(int code, const std::string& text, const std::string& where, std::uintptr_t addr) {
    std::string shownText = Cap(text, 80);
    std::string shownWhere = Cap(where, 80);
    // A result still pending would turn the file operations below into no-ops, so it is dropped
    // first. A caller that needs it must read it before logging.
    IOResult();
    DosFile f;
    std::string name = ErrorLogName();
    if (OpenFile(f, 0, name, ofText | ofAppend) != 0) {
        IOResult();
        return;
    }
    std::string line = DateTimeStr(PackedNow(), "-", ":");
    // Code 0 logs the text without a number; a negative code shows its number, yet still takes the
    // caller's text.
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
    // Leaves nothing pending, so a failure in logging cannot be taken for one in the caller's own
    // file work.
    IOResult();
}

int ErrBreakCount() {
    return breakCount.load();
}

void CtrlBreakBeep() {
    if (S().tone) S().tone(360, 90);
}

void ErrorCtrlBreak() {
    // fetch_add returns the count before this press: at the ninth it gives 8, n is 9, and the
    // limit is reached after the beep.
    int n = breakCount.fetch_add(1) + 1;
    CtrlBreakBeep();
    if (n >= ErrBreakLimit) Halt(0);
}

void InstallErrorBreakHandler() {
    struct sigaction old {};
    // Only queries SIGINT, and does so before the input layer gets the handler. The flag is tested
    // first, so repeated calls keep the first disposition found.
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
    // Lets a later install save the disposition afresh, and makes a second restore do nothing.
    S().intSaved = false;
}

void SetErrorToneFunc(ErrorToneFunc func) {
    S().tone = func;
}
void SetErrorTextModeFunc(ErrorTextModeFunc func) {
    S().textMode = func;
}

// The address decides first: with one, even code 255 is reported as a run-time error. Only that
// message is cut, to 90 characters.
std::string ErrorDoneMessage(int exitCode, std::uintptr_t errorAddr) {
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
    // Logged before the wait for Enter, so the entry is written even if the user never answers.
    // The text is empty because a positive code takes its wording from ErrorText.
    if (runtimeError && ErrorLogOn)
        LogError(st.ExitCode, "", "reported by ErrorDone from module Error", st.ErrorAddr);
    std::string msg = ErrorDoneMessage(st.ExitCode, st.ErrorAddr);
    ConWriteLn("");
    if (runtimeError) {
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
    // An exit status keeps only its low 8 bits: 1050 would arrive as 26, and 256 as 0, which means
    // success. The message and log were made earlier and show the real code.
    if (st.ExitCode > 255) st.ExitCode = 234;
    RestoreErrorBreakHandler();
    RestoreDivideHandler();
    // Marks the error as reported: exit steps that run after this one find no error address.
    st.ErrorAddr = 0;
}

// Can be called again: the signal actions saved first are kept, and hooks already installed stay
// in place.
void ErrorInit() {
    NoteUnitStart("Error");
    breakCount.store(0);
    InstallErrorBreakHandler();
    InstallDivideHandler();
    InsertExitProc(ErrorDone, 1, "Error");
}
