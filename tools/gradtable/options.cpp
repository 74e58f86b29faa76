/*
 * Turns the command line into an Options record and builds the help and version texts. ParseArgs
 * walks the arguments once, left to right: a word that is not an option becomes the objective, and
 * an option is looked up in OptionTable, whose row supplies the function that checks the value and
 * stores it. UsageText prints from that same table, so parsing and help share one list. An empty
 * Result means success and a filled one carries the message, so the first error ends the parse and
 * leaves in Options whatever was stored before it.
 */
#include "tools/gradtable/options.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "app/core/objective.h"
#include "app/core/version.h"
#include "support/cp866.h"
#include "support/strutil.h"
#include "tools/gradtable/plot_picture.h"

namespace {

using Result = std::optional<UsageError>;

// One option: its names, the name of its value (empty for a switch), its help
// text (UTF-8; a '\n' continues it on the next line) and what it does.
struct OptionRow {
    // Compared whole, dashes included, so abbreviations of an option are not recognised.
    std::string_view Name;
    std::string_view ShortName;
    // Does two jobs: the help shows it after the name, and ParseArgs tests whether it is empty to
    // decide if the option takes a value.
    std::string_view ValueName;
    std::string_view Help;
    // Gets the name as the user typed it, for use in messages, and an empty value when the option
    // is a switch. Returns nullopt on success.
    Result (*Apply)(const std::string& name, const std::string& value, Options& o);
};

std::string Quoted(const std::string& text) {
    return "«" + text + "»";
}

// A number the real type cannot hold: written as a number, but too large, or not
// zero yet read as zero because it is too small.
constexpr std::string_view RealRangeText =
    " — число вне диапазона: по модулю от 2.9E-39 до 1.7E38 или 0";

// A number for an option, or why not: "не число" or out of range.
std::optional<Real> ReadNumber(std::string_view text, std::string& why) {
    // On failure `why` gets the tail of a message, starting with a blank and a dash, because
    // callers append it straight after the quoted text. On success it is left alone.
    int code = 0;
    const Real value = TextToReal(text, code);
    if (code != 0) {
        why = IsRealOutOfRange(text) ? RealRangeText : " — не число";
        return std::nullopt;
    }
    // The reader reports no error when a tiny number collapses to zero, so that case is caught
    // here. If "1E-50" comes back as 0 it is refused, since its mantissa has a nonzero digit,
    // while "0" and "0E5" are accepted as real zeros.
    if (value == 0 && ReadsAsZeroOnlyByUnderflow(text)) {
        why = RealRangeText;
        return std::nullopt;
    }
    return value;
}

// Writes `out` only when the number was read, so a refused value leaves the old setting in place.
Result ReadNumberOption(const std::string& name, const std::string& value, Real& out) {
    std::string why;
    const std::optional<Real> number = ReadNumber(value, why);
    if (!number) return UsageError{name + ": " + Quoted(value) + why};
    out = *number;
    return std::nullopt;
}

// Splits the value at commas, then reads the parts into o.Start in order. With two numbers only
// Start[0] and Start[1] are written, and the other two keep what they held.
Result ReadStart(const std::string& name, const std::string& value, Options& o) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = value.find(',', from);
        // After the last comma `comma` is npos, and substr cuts the huge length down to the rest
        // of the string. A trailing comma yields an empty last part, so "1,2," counts as three
        // parts and is refused.
        parts.push_back(value.substr(from, comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (parts.size() != 2 && parts.size() != 4)
        return UsageError{name + ": нужны 2 или 4 числа через запятую, а не " + Quoted(value)};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string why;
        const std::optional<Real> number = ReadNumber(parts[i], why);
        if (!number)
            return UsageError{name + ": " + Quoted(parts[i]) + " (x" + std::to_string(i + 1) + ")" +
                              why};
        o.Start[i] = *number;
    }
    return std::nullopt;
}

// The index of `value` among `allowed`, or the error that lists them.
Result ReadChoice(const std::string& name, const std::string& value,
                  std::initializer_list<const char*> allowed, int& index) {
    // Counts up as the list is walked, so on a match it holds the position: "csv" among table,
    // csv, json gives 1. On an error it equals the length of the list, so callers must return
    // before using it.
    index = 0;
    for (const char* a : allowed) {
        if (value == a) return std::nullopt;
        ++index;
    }
    std::string list;
    // The separator is added before each name but the first, giving for example "2 или 4".
    for (const char* a : allowed) list += (list.empty() ? "" : " или ") + std::string(a);
    return UsageError{name + ": нужно " + list + ", а не " + Quoted(value)};
}

Result ApplyEps(const std::string& name, const std::string& value, Options& o) {
    return ReadNumberOption(name, value, o.Eps);
}

Result ApplyStep(const std::string& name, const std::string& value, Options& o) {
    if (Result e = ReadNumberOption(name, value, o.Step)) return e;
    if (!(o.Step > 0))
        return UsageError{name + ": шаг должен быть больше нуля, а не " + Quoted(value)};
    return std::nullopt;
}

// Shares Direction with ApplyMax: -1 stands for a minimum and 1 for a maximum. If both switches
// are given, the later one wins.
Result ApplyMin(const std::string&, const std::string&, Options& o) {
    o.Direction = -1;
    return std::nullopt;
}

Result ApplyMax(const std::string&, const std::string&, Options& o) {
    o.Direction = 1;
    return std::nullopt;
}

// The index follows the order of the names in the list, so reordering them means changing the
// mapping below. The same holds for the other options read through ReadChoice.
Result ApplyLayout(const std::string& name, const std::string& value, Options& o) {
    int index = 0;
    if (Result e = ReadChoice(name, value, {"2", "4"}, index)) return e;
    o.Layout = index == 0 ? TableLayout::TwoVars : TableLayout::FourVars;
    return std::nullopt;
}

Result ApplySmallStep(const std::string& name, const std::string& value, Options& o) {
    int index = 0;
    if (Result e = ReadChoice(name, value, {"continue", "stop"}, index)) return e;
    o.ContinueAtSmallStep = index == 0;
    return std::nullopt;
}

Result ApplyFormat(const std::string& name, const std::string& value, Options& o) {
    int index = 0;
    if (Result e = ReadChoice(name, value, {"table", "csv", "json"}, index)) return e;
    o.Format = index == 0   ? OutputFormat::Table
               : index == 1 ? OutputFormat::Csv
                            : OutputFormat::Json;
    return std::nullopt;
}

Result ApplyEncoding(const std::string& name, const std::string& value, Options& o) {
    int index = 0;
    if (Result e = ReadChoice(name, value, {"utf8", "cp866"}, index)) return e;
    o.Utf8 = index == 0;
    // Records that the option was written out, so that an explicit utf8 can be told from a setting
    // nobody touched.
    o.EncodingGiven = true;
    return std::nullopt;
}

// The name is stored in CP866, unlike the picture, report and batch paths, which keep the bytes as
// typed. PRN gets no special treatment here and is stored like any other name.
Result ApplyOutput(const std::string& name, const std::string& value, Options& o) {
    if (value.empty()) return UsageError{name + ": нужно имя файла или PRN"};
    o.Output = cp866::FromUtf8(value);
    return std::nullopt;
}

// The checks run from the most specific message to the plainest rule. "99999999999" fails to
// convert but is all digits, so it is reported as out of range; "abc" and "0" get the "whole
// number not less than 1" message; a positive count below SmallestTableLineLimit gets its own
// explanation. MaxRows is set only after all of them pass.
Result ApplyMaxRows(const std::string& name, const std::string& value, Options& o) {
    int code = 0;
    const std::int32_t rows = TextToLong(value, code);
    // Needed because the conversion code alone does not say whether the text was malformed or
    // merely too large.
    const bool digitsOnly =
        !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    if (code != 0 && digitsOnly)
        return UsageError{name + ": " + Quoted(value) +
                          " — число вне диапазона: самое большее 2147483647"};
    if (code != 0 || rows < 1)
        return UsageError{name + ": нужно целое число не меньше 1, а не " + Quoted(value)};
    // Fewer lines cannot hold the header and the line that closes the table.
    if (rows < SmallestTableLineLimit)
        return UsageError{StrCat(name, ": таблица не бывает короче ",
                                 std::to_string(SmallestTableLineLimit),
                                 " строк (заголовок и нижняя строка рамки), а не ", Quoted(value))};
    o.MaxRows = rows;
    return std::nullopt;
}

Result ApplyPlot(const std::string& name, const std::string& value, Options& o) {
    if (value.empty()) return UsageError{name + ": нужно имя файла"};
    o.Plot = value;
    return std::nullopt;
}

Result ApplyPlotView(const std::string& name, const std::string& value, Options& o) {
    int index = 0;
    if (Result e = ReadChoice(name, value, {"map", "f"}, index)) return e;
    o.View = index == 0 ? PlotView::Map : PlotView::FByPass;
    return std::nullopt;
}

// Splits at the first 'x': "640x350" gives "640" and "350". In "640x350x2" the second part is
// "350x2", which fails the digits test.
Result ApplyPlotSize(const std::string& name, const std::string& value, Options& o) {
    const auto digits = [](const std::string& t) {
        // The limit of five digits keeps the value at 99999 or less, so std::stoi below can
        // neither overflow nor throw.
        return !t.empty() && t.size() <= 5 &&
               t.find_first_not_of("0123456789") == std::string::npos;
    };
    const std::size_t x = value.find('x');
    // Without an 'x' both parts become empty, and the digits test then refuses them with the same
    // message as any other bad form.
    const std::string w = x == std::string::npos ? "" : value.substr(0, x);
    const std::string h = x == std::string::npos ? "" : value.substr(x + 1);
    if (!digits(w) || !digits(h))
        return UsageError{name + ": нужно ШИРИНАxВЫСОТА, а не " + Quoted(value)};
    o.PlotWidth = std::stoi(w);
    o.PlotHeight = std::stoi(h);
    // The bounds come from the PlotPicture constants, but the message below and the help for
    // --plot-size spell them out as numbers, so a change to the constants has to be made in those
    // texts too.
    if (o.PlotWidth < PlotPictureMinWidth || o.PlotHeight < PlotPictureMinHeight ||
        o.PlotWidth > PlotPictureMaxWidth || o.PlotHeight > PlotPictureMaxHeight)
        return UsageError{name + ": размер от 200x120 до 1024x768, а не " + Quoted(value)};
    return std::nullopt;
}

Result ApplyAnimate(const std::string& name, const std::string& value, Options& o) {
    if (value.empty()) return UsageError{name + ": нужно имя файла"};
    o.Animate = value;
    return std::nullopt;
}

Result ApplyAnalyze(const std::string&, const std::string&, Options& o) {
    o.Analyze = true;
    return std::nullopt;
}

// A host path for an option that names a file or folder.
Result ReadPath(const std::string& name, const std::string& value, std::optional<std::string>& out,
                const char* what) {
    // An empty value can arrive from "--report=" or from an empty argument. It is refused so that
    // a filled `out` always holds a usable, nonempty string; `what` is the Russian noun, already
    // in the case the message needs.
    if (value.empty()) return UsageError{name + ": нужно имя " + what};
    out = value;
    return std::nullopt;
}

Result ApplyBatch(const std::string& name, const std::string& value, Options& o) {
    return ReadPath(name, value, o.Batch, "файла");
}

// The wording allows a folder because with --batch the option names a folder of tables instead of
// one file. Which of the two it is does not get checked here.
Result ApplyCheck(const std::string& name, const std::string& value, Options& o) {
    return ReadPath(name, value, o.Check, "файла или папки");
}

Result ApplyInto(const std::string& name, const std::string& value, Options& o) {
    return ReadPath(name, value, o.Into, "папки");
}

Result ApplyReport(const std::string& name, const std::string& value, Options& o) {
    return ReadPath(name, value, o.Report, "файла");
}

Result ApplyPages(const std::string&, const std::string&, Options& o) {
    o.Pages = true;
    return std::nullopt;
}

Result ApplyStrict(const std::string&, const std::string&, Options& o) {
    o.Strict = true;
    return std::nullopt;
}

// Only sets a flag and does not stop the parse, so a bad argument after --help still ends in an
// error. --version behaves the same way.
Result ApplyHelp(const std::string&, const std::string&, Options& o) {
    o.Help = true;
    return std::nullopt;
}

Result ApplyVersion(const std::string&, const std::string&, Options& o) {
    o.Version = true;
    return std::nullopt;
}

// The help string for --max-rows contains the number 200000 as plain text. Changing the constant
// stops the build here until that string and this check are updated.
static_assert(DefaultTableLineLimit == 200000, "the --max-rows help names the default");

// The help lists the rows in this order. A new option needs a row here and an Apply function;
// ParseArgs and UsageText need no change. Help lines after a '\n' are indented by UsageText, so
// the strings carry no leading blanks of their own.
const OptionRow OptionTable[] = {
    {"--start", "", "x1,x2[,x3,x4]", "начальная точка (1,1,1,1)", ReadStart},
    {"--eps", "", "E", "точность: поиск кончается, когда\n|grad f| < E (0.1)", ApplyEps},
    {"--step", "", "H", "начальный шаг, больше нуля (0.1)", ApplyStep},
    {"--min", "", "", "искать минимум", ApplyMin},
    {"--max", "", "", "искать максимум (так и без ключа)", ApplyMax},
    {"--layout", "", "2|4", "таблица для 2 или для 4 переменных (2)", ApplyLayout},
    {"--small-step", "", "continue|stop",
     "когда шаг стал слишком маленьким: продолжить\nили прекратить поиск (stop)", ApplySmallStep},
    {"--format", "", "table|csv|json",
     "вид вывода (table): table — таблица, как в\nпрограмме; csv и json — все строки таблицы\n"
     "с полной точностью (UTF-8)",
     ApplyFormat},
    {"--encoding", "", "utf8|cp866", "кодировка таблицы (utf8)", ApplyEncoding},
    {"--output", "", "FILE|PRN",
     "дописать таблицу и две пустые строки в файл\n(кодовая страница 866, CR LF) вместо вывода;\n"
     "PRN или LPT1 — на печать командой из\nOPTIGRAD_PRINTER (через shell), иначе lp",
     ApplyOutput},
    {"--max-rows", "", "N",
     "таблица не длиннее N строк, рамка и строки\nшага тоже (200000); дойдя до них,\n"
     "поиск прекращается; N не меньше 4: заголовок\nи нижняя строка рамки",
     ApplyMaxRows},
    {"--plot", "", "FILE.png",
     "ещё и нарисовать поиск, как окно «График\nпоиска» программы, в картинку PNG", ApplyPlot},
    {"--animate", "", "FILE.gif",
     "ещё и показ поиска по проходам, как в окне\n«График поиска» (стрелки, Пробел), в\n"
     "анимацию GIF: кадр на проход (у длинного\nпоиска — на несколько), последний кадр —\n"
     "весь поиск, как --plot",
     ApplyAnimate},
    {"--plot-view", "", "map|f",
     "что рисовать (map): map — карта F с путём\nпоиска, f — F по проходам", ApplyPlotView},
    {"--plot-size", "", "WxH", "размер картинки, от 200x120 до 1024x768\n(640x350)", ApplyPlotSize},
    {"--report", "", "FILE.html",
     "ещё и страницу отчёта: функция, проходы\nсловами, таблица, карта, F по проходам\n"
     "(один файл HTML, печатается на A4)",
     ApplyReport},
    {"--analyze", "", "",
     "после таблицы — анализ функции: её вид,\nоптимум, при каких шагах метод сходится и\n"
     "как быстро, где кончился поиск (в JSON —\nчлен \"analysis\")",
     ApplyAnalyze},
    {"--check", "", "TABLE",
     "не выводить таблицу, а сверить с ней\nсохранённую TABLE (UTF-8 или 866, CR LF\n"
     "или LF) строка за строкой: числа — до\nпоследней показанной цифры; первое\n"
     "отличие — на стандартный вывод; с --batch —\nпапка с таблицами NAME.txt",
     ApplyCheck},
    {"--batch", "", "FILE.csv",
     "по поиску на строку FILE.csv (см. ниже),\nна всех ядрах; файлы — под именами\n"
     "задач, итог — строка на задачу",
     ApplyBatch},
    {"--into", "", "DIR", "с --batch: папка для файлов (текущая)", ApplyInto},
    {"--pages", "", "", "с --batch: и страницу отчёта NAME.html", ApplyPages},
    {"--strict", "", "",
     "функцию, которая будет вычислена не так,\nкак записана, не считать (код 2), а не\n"
     "только сказать о ней",
     ApplyStrict},
    {"--help", "-h", "", "эта справка", ApplyHelp},
    {"--version", "", "", "версия", ApplyVersion},
};

// Returns a pointer into the static table, valid for the whole run, or nullptr for an unknown
// name. The test for an empty ShortName keeps rows without one from matching an empty name.
const OptionRow* FindOption(const std::string& name) {
    for (const OptionRow& row : OptionTable)
        if (name == row.Name || (!row.ShortName.empty() && name == row.ShortName)) return &row;
    return nullptr;
}

// The rfind call with position 0 is a prefix test. Apart from "-h", a single dash does not make an
// option, so a function such as "-x1^2" can be given directly as the objective.
bool IsOption(const std::string& arg) {
    return arg.rfind("--", 0) == 0 || arg == "-h";
}

// Accepts one objective only. Repeating an option overwrites the earlier value, but a second
// function is an error. The text is stored in CP866.
Result TakeObjective(const std::string& arg, Options& o) {
    if (o.Objective) return UsageError{"функция задаётся одна, а " + Quoted(arg) + " — уже вторая"};
    o.Objective = cp866::FromUtf8(arg);
    return std::nullopt;
}

}  // namespace

// Separates "too large" from "not a number" after the reader has refused a text, by checking its
// spelling alone. If "1E99" is refused, sign, digits and exponent still account for the whole
// text, so the result is true; "1E" has no exponent digits and gives false. Text that the reader
// accepts gives false at once.
bool IsRealOutOfRange(std::string_view text) {
    int code = 0;
    TextToReal(text, code);
    if (code == 0) return false;
    // Written as the number reader reads it: blanks, a sign, digits with a point,
    // an exponent; then only the range can have refused it.
    std::size_t p = text.find_first_not_of(' ');
    if (p == std::string_view::npos) return false;
    if (text[p] == '+' || text[p] == '-') ++p;
    // Moves the shared position `p` past a run of digits and tells whether there were any.
    const auto digits = [&] {
        const std::size_t from = p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
        return p > from;
    };
    bool any = digits();
    if (p < text.size() && text[p] == '.') {
        ++p;
        // digits() has to come first. Written the other way round, a true `any` would skip the
        // call, `p` would stay on the fraction, and "1.5E99" would fail the final test. Either
        // side of the point may be empty, but not both.
        any = digits() || any;
    }
    if (!any) return false;
    if (p < text.size() && (text[p] == 'E' || text[p] == 'e')) {
        ++p;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
        if (!digits()) return false;
    }
    // Leftover characters, trailing blanks included, mean the text was not a plain number.
    return p == text.size();
}

// Meaningful only for text that has already been read as zero, since it does not check the
// spelling. The exponent is cut off first because its digits say nothing about the value: in "0E5"
// the 5 must not count. Without an exponent the whole text is searched.
bool ReadsAsZeroOnlyByUnderflow(std::string_view text) {
    const std::string_view mantissa = text.substr(0, text.find_first_of("Ee"));
    return mantissa.find_first_of("123456789") != std::string_view::npos;
}

// Applies options in the order given and does not check how they combine, for instance --into
// without --batch. argv[0], the program name, is skipped.
Result ParseArgs(int argc, char** argv, Options& o) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--" each argument goes to TakeObjective, which is how a function that itself
        // begins with two dashes can be passed.
        if (optionsEnded || !IsOption(arg)) {
            if (Result e = TakeObjective(arg, o)) return e;
            continue;
        }
        // Has to stand before the table lookup: "--" passes IsOption but has no row, so it would
        // be reported as an unknown option.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        // Being optional, it tells "no value written" from "empty value written". "--output="
        // therefore hands over an empty string instead of taking the next argument.
        std::optional<std::string> value;
        // Only the first '=' separates, so "--plot=a=b.png" gives the value "a=b.png".
        if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const OptionRow* row = FindOption(name);
        if (!row) return UsageError{"неизвестный ключ " + name};
        if (row->ValueName.empty()) {
            // Also refuses "--min=", where the value is present though empty.
            if (value) return UsageError{name + ": у этого ключа нет значения"};
        } else if (!value) {
            if (i + 1 >= argc)
                return UsageError{name + ": нужно значение " + std::string(row->ValueName)};
            // The next argument is taken whatever it looks like, which lets "--start -1,2" work.
            // Advancing `i` keeps it from being parsed again as an argument of its own.
            value = argv[++i];
        }
        if (Result e = row->Apply(name, value.value_or(""), o)) return e;
    }
    return std::nullopt;
}

std::string UsageText() {
    // Counted in bytes. That equals screen columns because the option and value names are ASCII;
    // the UTF-8 help text is never measured.
    constexpr std::size_t HelpColumn = 30;
    std::string text =
        "Использование: gradtable [ФУНКЦИЯ] [КЛЮЧИ]\n"
        "Один поиск экстремума градиентным методом с постоянным шагом; таблица\n"
        "результатов — на стандартный вывод.\n"
        "ФУНКЦИЯ — многочлен не выше второй степени от x1 … x4, до 79 символов\n"
        "(строка ввода программы берёт до 60); без неё \"";
    // The literal above ends with an opening quote, and the next append closes it around the
    // default function.
    text += DefaultObjective;
    text += "\".\n\nКлючи:\n";
    for (const OptionRow& row : OptionTable) {
        std::string names = "  ";
        if (!row.ShortName.empty()) names += std::string(row.ShortName) + ", ";
        names += row.Name;
        if (!row.ValueName.empty()) names += StrCat(" ", row.ValueName);
        // Names of up to 28 characters share a line with their help and get at least two blanks
        // after them: "  --small-step continue|stop" is exactly 28. Longer ones push the help to a
        // new line, and the test also keeps the unsigned subtraction from wrapping round.
        names += names.size() + 1 < HelpColumn ? std::string(HelpColumn - names.size(), ' ')
                                               : "\n" + std::string(HelpColumn, ' ');
        std::string help(row.Help);
        // Indents each continuation line to the help column. The search resumes inside the
        // inserted blanks, which hold no '\n', so it moves on to the next original break and ends.
        for (std::size_t at = help.find('\n'); at != std::string::npos;
             at = help.find('\n', at + 1))
            help.insert(at + 1, std::string(HelpColumn, ' '));
        text += names + help + "\n";
    }
    // The column names, batch fields and exit codes below are plain text that nothing here ties to
    // the code producing them, so they must be updated by hand when that code changes.
    text +=
        "\nЗначение ключа можно писать и через «=»: --step=0.5. Сообщения поиска — на\n"
        "стандартный поток ошибок (UTF-8).\n"
        "Столбцы CSV: kind (pass — шаг поиска, halving — шаг уменьшен вдвое, notice —\n"
        "сообщение, closing и final-step — конец неограниченной функции, summary —\n"
        "итог), iteration, x1…x4, g1…g4 (градиент), hg1…hg4 (h*g), gnorm (|grad f|), f,\n"
        "df (▲f), step (h), start_step, text. В JSON те же строки в \"rows\", итог в\n"
        "\"summary\".\n"
        "\nПакет (--batch): строка CSV — одна задача, поля через запятую:\n"
        "  функция,точка,E,h,min|max,2|4,имя\n"
        "точка — 2 или 4 числа через пробел или «;» (или в кавычках через запятую);\n"
        "пустое поле — как без ключа; имя — из букв, цифр, «-», «_» и «.», у каждой\n"
        "задачи своё. Первая строка, начинающаяся с «функция» или «function», и\n"
        "строки с «#» в начале пропускаются. Каждая задача пишет NAME.txt (таблицу в\n"
        "кодировке --encoding) или NAME.csv, NAME.json (--format), с --pages ещё и\n"
        "NAME.html; строка итога на\n"
        "задачу: имя, код возврата её поиска и что он нашёл. Например:\n"
        "  function,start,eps,step,goal,layout,name\n"
        "  F=3+2*x1+12*x2-x1^2-2*x2^2,1 1,0.1,0.1,max,2,v01\n"
        "  F=x1^2+2*x2^2,\"2,1\",0.01,0.2,min,2,v02\n"
        "\nКод возврата: 0 — экстремум найден (с --check: таблица совпала; с --batch:\n"
        "все задачи прочитаны и все файлы записаны); 1 — с --check: таблица\n"
        "отличается (первое отличие — на стандартный вывод); 2 — ошибка в командной\n"
        "строке или в строке пакета; 3 — поиск прекращён (выведена часть таблицы);\n"
        "4 — таблицу не удалось записать или напечатать (или картинку --plot, или\n"
        "страницу --report); 5 — функция не ограничена (таблица выведена);\n"
        "6 — таблицу для --check или пакет --batch не удалось прочитать.\n";
    return text;
}

// Ends with a newline, as UsageText does, so the result can be printed as it is.
std::string VersionText() {
    return "gradtable (optigrad) " + std::string(ProgramVersion) + "\n";
}
