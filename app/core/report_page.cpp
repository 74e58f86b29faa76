/*
 * Turns one finished gradient search into a self-contained Russian HTML page, and records the
 * search events that the page is told from. ReportRecorder is fed while the search runs: Start
 * sets the point it tracks, then Row, Halving and ClosingRow each copy the search state into a
 * TReportEvent. The page functions work later, from a TReportPage alone, so a number that is not
 * in an event, the table or the problem data cannot appear in the text. ReportPageHtml joins the
 * analysis, the story in words, the table, the outcome and the pictures. Text in code page 866 is
 * converted to UTF-8 first and HTML-escaped second.
 */
#include "app/core/report_page.h"

#include <cmath>

#include "app/core/analysis.h"
#include "support/cp866.h"
#include "support/strutil.h"

namespace {

// ---- Text pieces ------------------------------------------------------------------

std::string Escape(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Going byte by byte is fine for UTF-8: the bytes of a multibyte character are all 0x80 or
    // above, so they never match these ASCII cases. The apostrophe is left as it is, so the result
    // fits element text and double-quoted attributes, not single-quoted ones.
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A number as the table shows one in a wide column: at most five significant
// digits, no trailing zeros.
std::string Num(Real x) {
    // FitReal pads to 12 characters for a table column; Trim takes the padding off again so that
    // the number can stand inside a sentence.
    return cp866::ToUtf8(Trim(FitReal(x, 12)));
}

// Any layout but TwoVars counts as four variables. The events hold four components in both cases;
// this count decides how many of them are printed.
int VariableCount(TableLayout layout) {
    return layout == TableLayout::TwoVars ? 2 : 4;
}

// Prints the first n components, so 1.5 and 2 with n = 2 give "(1.5; 2)". n must not exceed 4, the
// size of the array.
std::string Vector(const std::array<Real, 4>& v, int n) {
    std::string text = "(";
    for (int i = 0; i < n; ++i) text += (i ? "; " : "") + Num(v[static_cast<std::size_t>(i)]);
    return text + ")";
}

// The step the move of a pass was made with: h*g over g where g is not zero.
Real StepOfMove(const TReportEvent& e, Real fallback) {
    // The first component with a nonzero gradient is enough, since one step scales them all: g =
    // (0, 4) and h*g = (0, 0.4) give 0.1. The test against zero also guards the division; with a
    // gradient of all zeros the fallback is returned.
    for (int i = 0; i < 4; ++i)
        if (e.G[static_cast<std::size_t>(i)] != 0)
            return e.HG[static_cast<std::size_t>(i)] / e.G[static_cast<std::size_t>(i)];
    return fallback;
}

// 1 means maximum and any other value minimum. The word is in the form that serves as subject or
// object; sentences that need the genitive spell it out themselves.
std::string Goal(int direction) {
    return direction == 1 ? "максимум" : "минимум";
}

// Tells one accepted pass as a paragraph: where it was, why it was accepted, the gradient test
// against E and the move that followed. previousF is used from the second pass on, so its value
// does not matter for the first.
std::string PassWords(const TReportPage& p, const TReportEvent& e, int pass, bool last,
                      Real previousF) {
    const int n = VariableCount(p.Layout);
    std::string w = "<p><b>Проход " + std::to_string(pass) + "</b> (итерация " +
                    std::to_string(e.Iteration) + "). В точке x = " + Vector(e.X, n) +
                    " F = " + Num(e.F) + ". ";
    if (pass == 1)
        w += "Первый проход принимается всегда: это начальная точка. ";
    else
        w += "Это не хуже, чем F = " + Num(previousF) +
             " в прошлом принятом проходе, — проход принят. ";
    w += "Градиент g = " + Vector(e.G, n) + ", его норма |grad F| = " + Num(e.GNorm);
    // The final pass of a converged search ends here, because no move follows the answer. The last
    // pass of a search that ended otherwise goes on to the wording for E not reached and does show
    // its move.
    if (last && p.Outcome == SearchOutcome::Converged) {
        w += " &lt; E = " + Num(p.Eps) + ": точность достигнута, поиск окончен; ответ — эта " +
             "точка и F в ней.</p>\n";
        return w;
    }
    w += " ≥ E = " + Num(p.Eps) + ", точность не достигнута. ";
    const Real h = StepOfMove(e, e.Step);
    // The sign follows the direction: plus h·g for a maximum, minus for a minimum. The point after
    // the equals sign is the recorded e.Next, not a sum worked out here.
    w += "Шаг h = " + Num(h) + ", сдвиг h·g = " + Vector(e.HG, n) + "; ищем " + Goal(p.Direction) +
         ", поэтому идём " +
         (p.Direction == 1 ? "по градиенту: x + h·g" : "против градиента: x − h·g") + " = " +
         Vector(e.Next, n) + ".</p>\n";
    return w;
}

// Words one step halving. Two causes are told apart by e.Worse: F fell behind the best value at
// e.At, or F and the norm stood still. Both end with the return to the point in e.Next.
std::string HalvingWords(const TReportPage& p, const TReportEvent& e) {
    const int n = VariableCount(p.Layout);
    std::string w = "<p><b>Шаг уменьшен вдвое</b>, теперь h = " + Num(e.Step) + ". ";
    if (e.Worse)
        w += "В точке x = " + Vector(e.At, n) + " F = " + Num(e.F) + " — хуже лучшего " +
             "достигнутого F = " + Num(e.FBest) + ", этот шаг не годится. ";
    else
        w += "F = " + Num(e.F) + " и |grad F| = " + Num(e.GNorm) +
             " не изменились с прошлого прохода: уменьшаем шаг без нового вычисления, " +
             "и следующий проход ещё сдвигается прежним h·g. ";
    w += "Поиск начинается снова из начальной точки " + Vector(e.Next, n) +
         ", лучшее F = " + Num(e.FBest) + " помнится.</p>\n";
    return w;
}

// Words the end of an unbounded search from the growth of the gradient norm, GNormPrev to GNorm.
// The point is the one ClosingRowX gave the event, the same as in the table's closing row.
std::string ClosingWords(const TReportPage& p, const TReportEvent& e) {
    const int n = VariableCount(p.Layout);
    return "<p><b>Конец поиска.</b> В точке x = " + Vector(e.X, n) + " |grad F| = " + Num(e.GNorm) +
           " больше, чем в прошлом проходе (" + Num(e.GNormPrev) +
           "): градиент растёт, программа считает функцию неограниченной и кончает поиск " +
           "с шагом h = " + Num(e.Step) + ".</p>\n";
}

// Tells the events in order, but in full only for the first ReportPassesInWords passes, the last
// pass, the first ReportHalvingsInWords halvings and the closing row. The others are counted and
// summed up in short notes.
std::string Words(const TReportPage& p) {
    std::string w;
    int pass = 0, halvings = 0, halvingsLeft = 0, passesSkipped = 0;
    int passCount = 0;
    // The passes are counted ahead so that the loop can recognise the last one and always word it.
    // A comparison adds 0 or 1.
    for (const TReportEvent& e : p.Events) passCount += e.Type == TReportEvent::Kind::Pass;
    Real previousF = 0;
    // Puts out the note on skipped passes before the next full paragraph, which keeps the story in
    // order, and resets the count so that no pass is reported twice. With a limit of 3 and 10
    // passes in a row, passes 4 to 9 become one note saying 6, followed by pass 10 in full.
    const auto flushSkipped = [&] {
        if (passesSkipped == 0) return;
        w += "<p class=\"skip\">… проходов: " + std::to_string(passesSkipped) +
             " — так же; их числа в таблице.</p>\n";
        passesSkipped = 0;
    };
    for (const TReportEvent& e : p.Events) {
        switch (e.Type) {
            case TReportEvent::Kind::Pass: {
                ++pass;
                const bool last = pass == passCount;
                if (pass <= ReportPassesInWords || last) {
                    flushSkipped();
                    w += PassWords(p, e, pass, last, previousF);
                } else {
                    ++passesSkipped;
                }
                // Updated for skipped passes too, so that the next worded pass is compared with
                // the one just before it and not with the last one worded.
                previousF = e.F;
                break;
            }
            case TReportEvent::Kind::Halving:
                // A halving over the limit is only counted, and the pending note is not flushed:
                // skipped passes on both sides of it are summed in one note.
                if (++halvings > ReportHalvingsInWords) {
                    ++halvingsLeft;
                    break;
                }
                flushSkipped();
                w += HalvingWords(p, e);
                break;
            case TReportEvent::Kind::Closing:
                flushSkipped();
                w += ClosingWords(p, e);
                break;
        }
    }
    flushSkipped();
    if (halvingsLeft > 0)
        w += "<p class=\"skip\">… и ещё уменьшений шага: " + std::to_string(halvingsLeft) +
             "; все они в таблице.</p>\n";
    if (p.Events.empty()) w += "<p>Поиск не дал ни одного прохода.</p>\n";
    return w;
}

// Searches from the end and returns null when no pass was recorded. The pointer leads into
// p.Events, so it is valid only while that vector stays unchanged.
const TReportEvent* LastPass(const TReportPage& p) {
    for (auto e = p.Events.rbegin(); e != p.Events.rend(); ++e)
        if (e->Type == TReportEvent::Kind::Pass) return &*e;
    return nullptr;
}

std::string OutcomeWords(const TReportPage& p) {
    const TReportEvent* last = LastPass(p);
    switch (p.Outcome) {
        case SearchOutcome::Converged:
            // Without a recorded pass there is no point or F to quote, so only the goal is named.
            if (!last) return "Найден " + Goal(p.Direction) + ".";
            return "Найден " + Goal(p.Direction) + ": F = " + Num(last->F) +
                   " в точке x = " + Vector(last->X, VariableCount(p.Layout)) + "; итераций " +
                   std::to_string(last->Iteration) + " (с начала или с последнего уменьшения " +
                   "шага), начальный шаг " + Num(p.Step) + ", конечный " + Num(last->Step) + ".";
        case SearchOutcome::Unbounded:
            return "Функция не ограничена: " +
                   std::string(p.Direction == 1 ? "максимума" : "минимума") +
                   " нет (или шаг слишком велик для неё).";
        case SearchOutcome::NotStarted:
            return "Поиск не начат.";
        default:
            return "Поиск прекращён; таблица — до того места.";
    }
}

int Count(const TReportPage& p, TReportEvent::Kind kind) {
    int n = 0;
    for (const TReportEvent& e : p.Events) n += e.Type == kind;
    return n;
}

// How the search went against what the analysis foretells.
std::string Comparison(const TReportPage& p, const TObjectiveAnalysis& a) {
    const TReportEvent* last = LastPass(p);
    const int halvings = Count(p, TReportEvent::Kind::Halving);
    std::string w;
    if (!a.HasOptimum) {
        // The reason may be empty; then the sentence closes without the colon.
        const std::string why = cp866::ToUtf8(NoOptimumReason(a));
        w += "<p>Искомого " + std::string(p.Direction == 1 ? "максимума" : "минимума") +
             " у функции нет" + (why.empty() ? "" : ": " + Escape(why)) + ".</p>\n";
    }
    if (p.Outcome == SearchOutcome::Unbounded) {
        // There is no default: a verdict outside these three adds no paragraph.
        switch (GrowthVerdictOf(a)) {
            case GrowthVerdict::Unbounded:
                // The std::string is needed for the + to compile, as two string literals cannot be
                // added to each other.
                w += "<p>Поиск кончился ростом нормы градиента, и это верно: функция в " +
                     std::string("искомую сторону не ограничена.</p>\n");
                break;
            case GrowthVerdict::StepTooLarge:
                w += "<p>Поиск кончился ростом нормы градиента, но функция ограничена: шаг h = " +
                     Num(p.Step) + " не меньше границы " + Num(a.StepBound) +
                     ", и метод с таким шагом расходится.</p>\n";
                break;
            case GrowthVerdict::RoundingNoise:
                w += "<p>Поиск кончился ростом нормы градиента, хотя шаг меньше границы: норма " +
                     std::string("выросла из-за округлений у самого оптимума.</p>\n");
                break;
        }
    }
    if (p.Outcome == SearchOutcome::Converged && StopVerdictOf(a) == StopVerdict::Saddle)
        w += "<p>Найденная точка — седловая: экстремума у функции нет, |grad F| просто стал "
             "меньше E.</p>\n";
    if (a.MinHalvings > 0)
        w += "<p>Шаг h = " + Num(p.Step) + " не меньше границы " + Num(a.StepBound) +
             ": чтобы сойтись, его нужно уменьшать вдвое (уменьшений нужно не меньше: " +
             std::to_string(a.MinHalvings) + "; поиск сделал: " + std::to_string(halvings) +
             ").</p>\n";
    // The estimate holds for the initial step, so it is compared only when no halving changed that
    // step. Both limits count as inside: with 5 and 8, iteration 8 is within and 9 is not.
    if (last && a.HasPasses && p.Outcome == SearchOutcome::Converged && halvings == 0) {
        const bool within = last->Iteration >= a.PassesAtLeast && last->Iteration <= a.PassesAtMost;
        w += "<p>Ожидалось итераций от " + std::to_string(a.PassesAtLeast) + " до " +
             std::to_string(a.PassesAtMost) + " (оценка " +
             cp866::ToUtf8(AnalysisNumber(a.ExpectedPasses)) + "); поиск кончился на итерации " +
             std::to_string(last->Iteration) + (within ? " — в этих пределах." : " — вне их.") +
             "</p>\n";
    } else if (last && halvings > 0) {
        w += "<p>Поиск уменьшал шаг (уменьшений: " + std::to_string(halvings) +
             "), и оценка числа итераций для начального шага к нему не относится.</p>\n";
    }
    if (last && a.HasOptimum && (p.Outcome == SearchOutcome::Converged)) {
        // Measured from the point of the last pass, where F and the gradient were taken. Known can
        // still be false, and then nothing is said about the distance.
        const TSearchCheck check = CheckSearchEnd(a, last->X);
        if (check.Known) {
            w += "<p>Конец поиска — на расстоянии " +
                 cp866::ToUtf8(AnalysisNumber(check.Distance)) + " от точного оптимума";
            if (check.DistanceBound > 0)
                w += " (оценка сверху |grad F| / наименьший модуль собственного числа = " +
                     cp866::ToUtf8(AnalysisNumber(check.DistanceBound)) + ")";
            w += ", |F − F*| = " + cp866::ToUtf8(AnalysisNumber(check.FError)) +
                 ". Точность E ограничивает норму градиента, а не это расстояние.</p>\n";
        }
    }
    return w;
}

// Analyses the objective from the page's own data and prints the analysis lines followed by
// Comparison. The check of the end point is handed to AnalysisLines only for a converged search
// with a pass; otherwise it gets null, not an unfilled check.
std::string AnalysisSection(const TReportPage& p) {
    const TObjectiveAnalysis a = AnalyzeObjective(p.Coef, p.Direction, p.Step, p.Eps, p.Start);
    const TReportEvent* last = LastPass(p);
    TSearchCheck check;
    const bool finished = last && p.Outcome == SearchOutcome::Converged;
    if (finished) check = CheckSearchEnd(a, last->X);
    std::string h = "<h2>Анализ функции и как поиск с ним сходится</h2>\n<pre class=\"analysis\">";
    for (const std::string& line : AnalysisLines(a, finished ? &check : nullptr))
        h += Escape(cp866::ToUtf8Glyphs(line)) + "\n";
    h += "</pre>\n" + Comparison(p, a);
    return h;
}

// Styles are embedded so that the page needs no other file. In pre.table a line height of 1 leaves
// no gap between rows, which lets vertical frame characters join. The print block shrinks the
// table text and lifts the width limit. The raw string ends at the first closing parenthesis
// followed by a double quote, so the styles must not contain that pair.
constexpr const char* PageStyle = R"(
body { font-family: "DejaVu Sans", "Liberation Sans", sans-serif; margin: 1.5em auto;
       max-width: 52em; padding: 0 1em; color: #111; line-height: 1.4; }
h1 { font-size: 1.5em; margin-bottom: 0.3em; }
h2 { font-size: 1.15em; margin-top: 1.4em; border-bottom: 1px solid #999; }
table.problem th { text-align: left; font-weight: normal; color: #444; padding-right: 1em; }
table.problem td, code { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; }
pre.analysis { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 9pt;
               white-space: pre-wrap; margin: 0; }
pre.table { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 10pt;
            line-height: 1; white-space: pre; overflow-x: auto; margin: 0; }
p.skip { color: #555; font-style: italic; }
figure { margin: 0.5em 0; }
figure img { max-width: 100%; height: auto; border: 1px solid #ccc; image-rendering: pixelated; }
figcaption { color: #444; font-size: 0.9em; }
footer { margin-top: 2em; color: #666; font-size: 0.85em; }
@page { size: A4; margin: 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 10pt; }
  pre.table { font-size: 7.5pt; overflow: visible; }
  h2 { break-after: avoid; }
  figure { break-inside: avoid; }
  figure img { max-width: 100%; }
}
)";

// Both arguments go in as ready HTML; a caller with text from outside must pass it through Escape
// first.
std::string Row(const std::string& name, const std::string& valueHtml) {
    return "<tr><th>" + name + "</th><td>" + valueHtml + "</td></tr>\n";
}

// An empty png means there is no picture, and the note takes its place. Otherwise the bytes are
// embedded as a data URI, and alt serves both as the attribute and as the caption.
std::string Picture(const std::string& png, const std::string& alt, const std::string& note) {
    if (png.empty()) return "<p>" + Escape(note) + "</p>\n";
    return "<figure><img src=\"data:image/png;base64," + Base64(png) + "\" alt=\"" + Escape(alt) +
           "\"><figcaption>" + Escape(alt) + "</figcaption></figure>\n";
}

}  // namespace

// Must come before the other calls of a search: it drops the events of the previous one and sets
// point_, which a halving before the first row would read.
void ReportRecorder::Start(const TSearchState& s) {
    events_.clear();
    point_ = s.X;
}

// Copies what all kinds of event share. FBest comes from FPrev, the value Halving compares
// against. Type, the points and Worse are left to the caller.
TReportEvent ReportRecorder::Of(const TSearchState& s) const {
    TReportEvent e;
    e.Iteration = s.IterCount;
    e.G = s.G;
    e.HG = s.HG;
    e.GNorm = s.GNorm;
    e.GNormPrev = s.GNormPrev;
    e.F = s.FValue;
    e.FBest = s.FPrev;
    e.Step = s.Step;
    return e;
}

// The search has already moved when this is called, so s.X is the next point and ShownX gives the
// one the derivatives belong to. point_ keeps the next point in case the pass made there is
// rejected.
void ReportRecorder::Row(const TSearchState& s) {
    TReportEvent e = Of(s);
    e.Type = TReportEvent::Kind::Pass;
    for (int i = 0; i < 4; ++i) e.X[static_cast<std::size_t>(i)] = ShownX(s, i);
    e.Next = s.X;
    point_ = s.X;
    events_.push_back(e);
}

// s.X is already reset here, so the point tried is taken from point_, which must be read before it
// is overwritten. Multiplying by Direction makes one comparison serve both goals: for a minimum
// (-1) with F = 5 and best 3, -5 < -3 marks it worse; for a maximum, 2 < 3 does. Equal values are
// not worse and get the other wording.
void ReportRecorder::Halving(const THalving&, const TSearchState& s) {
    TReportEvent e = Of(s);
    e.Type = TReportEvent::Kind::Halving;
    e.At = point_;
    e.Next = s.X;
    e.Worse = s.Direction * s.FValue < s.Direction * s.FPrev;
    point_ = s.X;
    events_.push_back(e);
}

// No move was made, so the point comes from ClosingRowX instead of ShownX, and neither Next nor
// point_ is set.
void ReportRecorder::ClosingRow(const TSearchState& s) {
    TReportEvent e = Of(s);
    e.Type = TReportEvent::Kind::Closing;
    for (int i = 0; i < 4; ++i) e.X[static_cast<std::size_t>(i)] = ClosingRowX(s, i);
    events_.push_back(e);
}

std::string Base64(const std::string& bytes) {
    static const char* const digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte of 0x80 or above would otherwise be
        // sign-extended and spoil the bits of its neighbours.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    // One or two bytes are left; the missing ones count as zero bits and "=" fills the group to
    // four. The single byte "M" (77) gives the digits 19 and 16, hence "TQ==".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += two ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Gives the table lines as UTF-8 text, not yet escaped for HTML; ReportPageHtml does that when it
// puts them in the page.
std::vector<std::string> ReportTableLines(const TReportPage& page) {
    std::vector<std::string> lines;
    lines.reserve(page.Table.size());
    for (const std::string& line : page.Table) lines.push_back(cp866::ToUtf8Glyphs(line));
    return lines;
}

std::string ReportPageHtml(const TReportPage& p) {
    const int n = VariableCount(p.Layout);
    const std::string objective = cp866::ToUtf8(p.Objective);
    std::string h = "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n";
    h += "<title>Градиентный метод: " + Goal(p.Direction) + " " + Escape(objective) + "</title>\n";
    h += "<style>" + std::string(PageStyle) + "</style>\n</head>\n<body>\n";
    h += "<h1>Градиентный метод с постоянным шагом: поиск " +
         std::string(p.Direction == 1 ? "максимума" : "минимума") + "</h1>\n";
    h += "<table class=\"problem\">\n";
    h += Row("Функция, как введена", Escape(objective));
    // Built from the coefficients the search used, so the reader can compare it with the text as
    // typed in the row above.
    h += Row("Функция, как прочитана", Escape(cp866::ToUtf8(ObjectiveAsRead(p.Coef))));
    h += Row("Начальная точка", Vector(p.Start, n));
    h += Row("Точность E", Num(p.Eps));
    h += Row("Начальный шаг h", Num(p.Step));
    h += Row("Ищем", Goal(p.Direction));
    h += Row("Дата", Escape(p.Date));
    h += "</table>\n";

    h += AnalysisSection(p);
    h += "<h2>Как шёл поиск</h2>\n" + Words(p);

    h += "<h2>Таблица проходов</h2>\n<pre class=\"table\">";
    for (const std::string& line : ReportTableLines(p)) h += Escape(line) + "\n";
    h += "</pre>\n";

    // OutcomeWords holds only fixed phrases and formatted numbers, so it goes in without Escape.
    h += "<h2>Итог</h2>\n<p>" + OutcomeWords(p) + "</p>\n";

    // Both pictures share PictureNote, so it has to make sense in place of either one.
    h += "<h2>Карта</h2>\n" +
         Picture(p.MapPng, "Карта F: полосы уровней, линии уровня и путь поиска", p.PictureNote);
    h += "<h2>F по проходам</h2>\n" +
         Picture(p.PassesPng, "F по проходам; уменьшения шага отмечены", p.PictureNote);
    h += "<footer>Отчёт составлен программой optigrad.</footer>\n</body>\n</html>\n";
    return h;
}
