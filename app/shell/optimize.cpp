#include "app/shell/optimize.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <new>
#include <span>

#include "app/core/objective.h"
#include "app/core/report.h"
#include "app/core/search.h"
#include "app/picture/report_file.h"
#include "app/shell/analysis_window.h"
#include "app/shell/desktop.h"
#include "app/shell/dialog_seam.h"
#include "app/shell/help_topics.h"
#include "app/shell/objective_input.h"
#include "app/shell/plot_window.h"
#include "app/shell/search_run.h"
#include "frame/settings.h"
#include "gdi/keyboard.h"  // the key code names of the menus' hot keys
#include "support/boxtext.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"

namespace {

constexpr int kNumberCells = 8;

// The actions of the menus' rows, defined further down with what they use.
void Work();
void HelpMenu();
void ResultsMenu();
void RunResults(TableLayout layout, OutputTarget target);
void RunReport();
void NoFunctionBox();

// One item of a menu as the program writes it: what the user sees, the key, the
// command the menu hands on, the help topic F1 opens on it, and what it does.
struct MenuRow;
using MenuAction = void (*)(const MenuRow& row);
struct MenuRow {
    std::string title;  // hot-letter markup
    std::string hint;
    int16_t key;  // 0 = none
    int16_t command;
    int32_t help;
    MenuAction action;
};

// The help menu's items about one topic show it.
void ShowOwnTopic(const MenuRow& row) {
    HelpTopic(row.help);
}

// The results items that need a function, given or read at start.
void PlotOrNoFunction(const MenuRow&) {
    if (Objective().ObjectiveDefined)
        ShowSearchPlot();
    else
        NoFunctionBox();
}
void AnalysisOrNoFunction(const MenuRow&) {
    if (Objective().ObjectiveDefined)
        ShowAnalysis();
    else
        NoFunctionBox();
}

// Each menu is its rows; the record's items and count are made from them.
const MenuRow kMainRows[] = {
    {"F5-~Р~абота"_cp, "Вычисления..."_cp, kc::F5, cmWork, ht::Work,
     [](const MenuRow&) { Work(); }},
    {"F3-ре~З~ультаты..."_cp, "Просмотр результатов"_cp, kc::F3, cmResults, ht::ResultsMenu,
     [](const MenuRow&) { ResultsMenu(); }},
    {"F9-~В~ерсия"_cp, "Информация о версии..."_cp, kc::F9, cmVersion, ht::VersionAndExit,
     [](const MenuRow&) { AboutBox(); }},
    {"F1-~П~омощь..."_cp, "Помощи пока нет..."_cp, kc::F1, cmHelp, ht::HelpMenu,
     [](const MenuRow&) { HelpMenu(); }},
    {"вы~Х~од"_cp, "Alt-X : Выход из программы !"_cp, kc::AltX, cmExit, ht::VersionAndExit,
     [](const MenuRow&) { ExitQuestion(); }},
};

const MenuRow kHelpRows[] = {
    {"~П~омощь"_cp, "Информация о работе с помощью..."_cp, kc::AltH, cmHelpHelp, ht::UsingHelp,
     ShowOwnTopic},
    {"~Р~абота"_cp, "Информация о работе с программой..."_cp, kc::AltG, cmHelpWork, ht::Work,
     ShowOwnTopic},
    {"ре~Ж~имы"_cp, "Информация о режимах работы..."_cp, kc::AltO, cmHelpModes, ht::Modes,
     ShowOwnTopic},
    {"ре~З~ультаты"_cp, "Информация о возможности просмотра результатов..."_cp, kc::AltV, cmResults,
     ht::ResultsMenu, [](const MenuRow&) { ResultsMenu(); }},
    {"вы~Х~од"_cp, "Информация о выходе из программы..."_cp, kc::AltX, cmHelpExit,
     ht::VersionAndExit, ShowOwnTopic},
};

const MenuRow kViewRows[] = {
    {"рез-таты для ~2~-ух пер-ных..."_cp, "Просмотр результата для 2-ух переменных ."_cp, 0,
     cmView2, ht::Table2,
     [](const MenuRow&) { RunResults(TableLayout::TwoVars, OutputTarget::Screen); }},
    {"рез-таты для ~4~-ех пер-ных..."_cp, "Просмотр результата для 4-ех переменных ."_cp, 0,
     cmView4, ht::Table4,
     [](const MenuRow&) { RunResults(TableLayout::FourVars, OutputTarget::Screen); }},
    {"~П~ечатать результат (2 пер.)"_cp, "Распечатка результата для 2-ух переменных ."_cp, 0,
     cmPrint2, ht::Printing,
     [](const MenuRow&) { RunResults(TableLayout::TwoVars, OutputTarget::Printer); }},
    {"печа~Т~ать результат (4 пер.)"_cp, "Распечатка результата для 4-ех переменных ."_cp, 0,
     cmPrint4, ht::Printing,
     [](const MenuRow&) { RunResults(TableLayout::FourVars, OutputTarget::Printer); }},
    {"~Р~езультат на диск(2 пер.)"_cp, "Запись результата на диск для 2-ух переменных ."_cp, 0,
     cmSave2, ht::Saving,
     [](const MenuRow&) { RunResults(TableLayout::TwoVars, OutputTarget::File); }},
    {"результат на ~Д~иск(4 пер.)"_cp, "Запись результата на диск для 4-ех переменных ."_cp, 0,
     cmSave4, ht::Saving,
     [](const MenuRow&) { RunResults(TableLayout::FourVars, OutputTarget::File); }},
    {"~Г~рафик поиска..."_cp, "Карта функции с путем поиска и значения F по проходам ."_cp, 0,
     cmPlot, ht::SearchPlot, PlotOrNoFunction},
    {"~А~нализ функции..."_cp,
     "Вид функции, ее оптимум, при каких шагах поиск сходится и как быстро ."_cp, 0, cmAnalysis,
     ht::Analysis, AnalysisOrNoFunction},
    {"~О~тчёт в файл..."_cp,
     "Страница отчёта: функция, анализ, проходы словами, таблица, карта ."_cp, 0, cmReport,
     ht::ReportPage, [](const MenuRow&) { RunReport(); }},
};

static_assert(std::size(kMainRows) <= MaxMenuItems && std::size(kHelpRows) <= MaxMenuItems &&
              std::size(kViewRows) <= MaxMenuItems);

// Where a menu stands and what kind it is; the rest of the record comes from its
// rows.
struct MenuFrame {
    uint8_t kind;
    const char* name;
    int16_t left, top, right, bottom, firstItemY;
    uint8_t gap;
};

TMenu MenuOf(const MenuFrame& frame, std::span<const MenuRow> rows) {
    TMenu m;
    m.kind = frame.kind;
    m.name = frame.name;
    m.left = frame.left;
    m.top = frame.top;
    m.right = frame.right;
    m.bottom = frame.bottom;
    m.firstItemY = frame.firstItemY;
    m.gap = frame.gap;
    m.count = static_cast<uint8_t>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TMenuItem& item = m.items[i];
        item.title = rows[i].title;
        item.hint = rows[i].hint;
        item.key = rows[i].key;
        item.command = rows[i].command;
        item.help = rows[i].help;
    }
    return m;
}

// The pull-downs keep the corners they were laid out with; OpenMenu computes the
// right and bottom edges again from the items.
TMenu StoredMain() {
    return MenuOf({MenuBar, "OptiMAIN", 1, 1, 0, 0, 1, 12}, kMainRows);
}
TMenu StoredHelp() {
    return MenuOf({MenuPullDown, "OptiHelp", 320, 20, 455, 120, 4, 0}, kHelpRows);
}
TMenu StoredView() {
    return MenuOf({MenuPullDown, "OptiView", 90, 20, 350, 132, 3, 0}, kViewRows);
}

// Runs the action of the first of the rows that has the command; a command no
// row has does nothing.
void RunRowOf(std::initializer_list<std::span<const MenuRow>> menus, int16_t command) {
    for (std::span<const MenuRow> rows : menus)
        for (const MenuRow& row : rows)
            if (row.command == command) {
                row.action(row);
                return;
            }
}

// The direction came from the last run and the question has not been answered
// since: the question offers it.
bool directionKept = false;

// Whether the first parameter gives the function (it is not a switch).
bool FunctionOnCommandLine() {
    const std::string first = ParamStr(1);
    return !first.empty() && first[0] != '/';
}

// The objective the program starts with: the first parameter unless it is a
// switch, else the function kept from the last run, else the example.
std::string InitialObjective(const KeptProblemRec& kept) {
    if (FunctionOnCommandLine()) return Cap(ParamStr(1), ObjectiveTextCapacity);
    if (!kept.Function.empty()) return kept.Function;
    return std::string(DefaultObjective);
}

// A kept problem is taken only with its own function: one longer than the
// objective holds (an edited file) is not cut into another.
KeptProblemRec KeptProblemToOffer() {
    KeptProblemRec kept = ReadKeptProblem();
    if (FunctionOnCommandLine() || kept.Function.size() > ObjectiveTextCapacity) return {};
    return kept;
}

// What is kept for the next run when the program ends: the function as typed, the
// start point, E, h and minimum or maximum as they stand.
KeptProblemRec CurrentProblem() {
    const TSearchState& s = Search().SearchState;
    KeptProblemRec kept;
    kept.Function = Objective().ObjectiveTyped;
    kept.Start = s.XStart;
    kept.Eps = s.Eps;
    kept.Step = s.StartStep;
    kept.Maximum = s.Direction != -1;
    return kept;
}

// A first parameter that is a function longer than the objective text holds:
// cut, it would be a different function, so it is not taken at all.
bool StartObjectiveTooLong() {
    const std::string first = ParamStr(1);
    return !first.empty() && first[0] != '/' && first.size() > ObjectiveTextCapacity;
}

void StartObjectiveTooLongBox() {
    HelpScope help(ht::Objective);
    Dialogs().InfoBox("Ошибка !"_cp,
                      "\rФункция из командной строки\rдлиннее 79 символов\rи не принята !\r\r"
                      "Введите ее: F5-Работа\r"_cp);
}

// The start text will be computed otherwise than it reads: the user sees how, and
// may correct it in the objective input at once.
void StartObjectiveMisreadBox() {
    const std::string given = Objective().ObjectiveText;
    if (ConfirmReading(given, true)) return;
    ReadObjective();
    DialogSeam().AppCancel = false;
}

// A results item while no function is given: the start text did not parse and
// no request has been made.
void NoFunctionBox() {
    Dialogs().InfoBox("Ошибка !"_cp, "\rФункция еще не задана !\r\rВведите ее: F5-Работа\r"_cp);
}

void RunResults(TableLayout layout, OutputTarget target) {
    TSearchState& s = Search().SearchState;
    if (!Objective().ObjectiveDefined) {
        NoFunctionBox();
        return;
    }
    if (target == OutputTarget::Screen) {
        ResetToStart();
        RunSearch(layout, target);
        ReleaseMainWindow();
        return;
    }
    s.Step = s.StartStep;
    s.X = s.XStart;
    if (target == OutputTarget::Printer) {
        Report().OutputName = "PRN";
        RunSearch(layout, target);
        return;
    }
    if (Report().OutputName == "PRN") Report().OutputName = "*.*";
    bool chosen = false, replaces = false;
    {
        // The overwrite and write-error questions and the cancelled notice are about
        // writing to disk; only the file selector has a topic of its own.
        HelpScope help(ht::Saving);
        chosen = Dialogs().AskSaveFile(Report().OutputName, "Результат не сохранен !"_cp,
                                       ht::FileSelector, replaces);
    }
    if (chosen) {
        Report().OutputReplaces = replaces;
        RunSearch(layout, target);
        Report().OutputReplaces = false;
    }
}

// The report page of the last search into a file the user names as the save
// does, with the same questions; the page replaces the file whole, or nothing is
// written. A search that was stopped gives no page.
void RunReport() {
    TSearchState& s = Search().SearchState;
    if (!Objective().ObjectiveDefined) {
        NoFunctionBox();
        return;
    }
    s.Step = s.StartStep;
    s.X = s.XStart;
    bool chosen = false, replaces = false;
    {
        HelpScope help(ht::ReportPage);
        chosen = Dialogs().AskSaveFile(Optimize().ReportName, "Отчёт не сохранен !"_cp,
                                       ht::FileSelector, replaces);
    }
    if (!chosen) return;
    const TableLayout layout = ReportLayoutOf(Objective().FuncCoef);
    const SearchOutcome outcome = RunSearch(layout, OutputTarget::Nowhere, &StartReportRecording());
    StopReportRecording();
    if (outcome != SearchOutcome::Converged && outcome != SearchOutcome::Unbounded) return;
    const TReportPage page = ReportPageOfLastSearch(layout, outcome, ReportDateNow());
    if (WriteReportPage(Optimize().ReportName, page) == 0) {
        OfferFileToUser(Optimize().ReportName);
        return;
    }
    HelpScope help(ht::ReportPage);
    Dialogs().InfoBox("Ошибка !"_cp,
                      "\rПри записи отчёта \rпроизошла ошибка !\rОтчёт не сохранен !"_cp);
}

// The results menu hands its command to the handler (which has no row for it)
// and runs its own row once the menu is closed.
void ResultsMenu() {
    RunRowOf({kViewRows}, PickMenu(Optimize().OptiView, CommandHandler));
}

void Work() {
    ResetToStart();
    EnterPoint();
    ReleaseMainWindow();
}

void HelpMenu() {
    PickMenu(Optimize().OptiHelp, CommandHandler);
}

}  // namespace

OptimizeState& Optimize() {
    static OptimizeState state{
        .OptiMAIN = StoredMain(), .OptiHelp = StoredHelp(), .OptiView = StoredView()};
    return state;
}

void OptimizeInit() {
    Optimize().OptiMAIN = StoredMain();
    Optimize().OptiHelp = StoredHelp();
    Optimize().OptiView = StoredView();
    Optimize().ReportName = "*.html";
    Optimize().MainWindow = 0;
    Optimize().MainViewerPair = 0;
    directionKept = false;
}

void SetupDesktop() {
    // A refused start text leaves no function given and the default text offered.
    const KeptProblemRec kept = KeptProblemToOffer();
    const bool startTooLong = StartObjectiveTooLong();
    bool startMisread = false;
    if (startTooLong)
        ObjectiveInit();
    else
        startMisread = ParseStartObjective(InitialObjective(kept));
    // The results items can be used before the first request: they show the
    // search for the maximum, as gradtable does without options; a problem kept
    // from the last run comes back whole.
    Search().SearchState.Direction = +1;
    Search().SearchState.XStart = {1, 1, 1, 1};
    Search().SearchState.Eps = 0.1;
    Search().SearchState.StartStep = 0.1;
    directionKept = !kept.Function.empty();
    if (directionKept) {
        Search().SearchState.Direction = kept.Maximum ? +1 : -1;
        Search().SearchState.XStart = kept.Start;
        Search().SearchState.Eps = kept.Eps;
        Search().SearchState.StartStep = kept.Step;
    }
    SetKeptProblemFunc(&CurrentProblem);
    Report().OutputName = "*.*";

    OpenProgramScreen();
    if (startTooLong) StartObjectiveTooLongBox();
    if (startMisread) StartObjectiveMisreadBox();
}

void ResetToStart() {
    SelectMainWindow();
    Search().SearchState.Step = Search().SearchState.StartStep;
    Search().SearchState.X = Search().SearchState.XStart;
}

bool ReadTypedNumber(const std::string& text, Real& value) {
    std::string t = Trim(text);
    std::replace(t.begin(), t.end(), ',', '.');
    int code = 0;
    value = TextToReal(t, code);
    return code == 0;
}

std::string NumberProposal(Real value) {
    std::string text = Trim(RealToText(value, kNumberCells, 2));
    Real back = 0;
    if (ReadTypedNumber(text, back) && back == value) return text;
    for (int decimals = 3; decimals <= 11; ++decimals) {
        text = Trim(RealToText(value, 0, decimals));
        if (ReadTypedNumber(text, back) && back == value) return text;
    }
    return ExactRealText(value);
}

Real ReadRealAt(int line, Real initial, const std::string& prompt, NumberRule rule) {
    const std::string proposed = NumberProposal(initial);
    // A proposal longer than the field widens it, so that it is shown whole.
    const int cells = static_cast<int>(
        std::clamp<std::size_t>(proposed.size(), static_cast<std::size_t>(kNumberCells), 255));
    std::string text = proposed;
    for (;;) {
        bool cancelled = false;
        text = Dialogs().ReadNumber(line, prompt, text, cells, cancelled);
        DialogSeam().AppCancel = cancelled;
        Real value = 0;
        const bool number = ReadTypedNumber(text, value);
        // Accepting the proposal unchanged keeps the value exactly as it was.
        if (number && text == proposed) value = initial;
        if (DialogSeam().AppCancel) return value;  // the request stops; no reason to insist
        if (number && (rule == NumberRule::Any || value > 0)) return value;
        const std::string why = number ? "\rШаг должен быть\rбольше нуля !\r"_cp.str()
                                       : "\rЭто не число !\r\rНапример: 1.5 или 1,5\r"_cp.str();
        Dialogs().InfoBox("Ошибка !"_cp, why);
        // A text that does not convert reads as 0, and the field shows that.
        if (!number) text = Trim(RealToText(0, kNumberCells, 2));
    }
}

void EnterPoint() {
    TSearchState& s = Search().SearchState;
    ReadObjective();
    if (DialogSeam().AppCancel) return;

    Dialogs().OpenPointForm("Введите координаты точки x  : "_cp);
    int line = 0;
    static const char* const names[4] = {"x1=", "x2=", "x3=", "x4="};
    {
        HelpScope help(ht::StartPoint);
        for (int i = 0; i < 4; ++i) {
            s.X[static_cast<std::size_t>(i)] =
                ReadRealAt(++line, s.XStart[static_cast<std::size_t>(i)], names[i]);
            if (DialogSeam().AppCancel) return;
        }
    }
    s.XStart = s.X;

    {
        HelpScope help(ht::AccuracyAndStep);
        s.Eps = ReadRealAt(++line, s.Eps, "Введите заданную точность E ="_cp);
        if (DialogSeam().AppCancel) return;
        s.Step =
            ReadRealAt(++line, s.StartStep, "Введите начальный шаг h ="_cp, NumberRule::Positive);
        if (DialogSeam().AppCancel) return;
    }

    const std::string question =
        BoxText("\rПоиск чего \rбудете осуществлять ?\r"_cp, {"МИ~Н~ИМУМА"_cp, "МА~К~СИМУМА"_cp});
    int answer = 0;
    {
        HelpScope help(ht::MinOrMax);
        const int offered = directionKept && s.Direction == +1 ? 2 : 1;
        answer = Dialogs().ChoiceBox("Градиентный метод !"_cp, question, offered);
    }
    if (answer != 0) directionKept = false;
    switch (answer) {
        case 1:
            s.Direction = -1;
            break;
        case 2:
            s.Direction = +1;
            break;
        default:
            return;
    }
    s.StartStep = s.Step;
    RunSearch(TableLayout::TwoVars, OutputTarget::Screen);
    Dialogs().ClosePointForm();
}

void AboutBox() {
    HelpScope help(ht::VersionAndExit);
    Dialogs().WaitBox("Версия..."_cp,
                      "Программа по \rградиентному методу\r\rРазработка: команда optigrad\r\r"
                      "EGA graphic mode\r\rver. "_cp +
                          std::string(ProgramVersion));
}

void NoHelpBox() {
    Dialogs().InfoBox("", "\rВ данной версии \rпока нет помощи...\r"_cp);
}

void HelpTopic(int32_t topic) {
    if (!Dialogs().ShowHelp(topic)) NoHelpBox();
}

void ExitQuestion() {
    HelpScope help(ht::VersionAndExit);
    if (Dialogs().YesNoBox("Выход"_cp, "Вы уверены , что хотите\r выйти из программы ?"_cp, 1) != 1)
        return;
    ShutDown();
    Halt(0);
}

namespace {

// A command that ran out of memory is ended here: the windows it opened are
// closed, the table it was building is let go (the program needs the room to go
// on), and the notice says what happened.
void EndCommandOutOfMemory(int windowsBefore) {
    CloseWindowsAbove(windowsBefore);
    if (Report().ResultList) ListClear(Report().ResultList);
    Search().SearchPath = TSearchPath{};
    IOResult();
    HelpScope help(ht::OutputFault);
    Dialogs().InfoBox("Ошибка !"_cp,
                      "\rНедостаточно памяти !\r\rКоманда прервана,\rпрограмма работает "
                      "дальше.\r"_cp);
}

void RunCommand(int16_t command);

}  // namespace

// Every command runs to its end or, when memory runs out on the way, is ended with
// the out-of-memory notice; the program goes on either way.
void CommandHandler(int16_t command) {
    const int windowsBefore = OpenWindowCount();
    try {
        RunCommand(command);
    } catch (const std::bad_alloc&) {
        EndCommandOutOfMemory(windowsBefore);
    }
}

namespace {

// The handler runs the main bar's commands and the help menu's; the results
// menu runs its own.
void RunCommand(int16_t command) {
    RunRowOf({kMainRows, kHelpRows}, command);
}

}  // namespace
