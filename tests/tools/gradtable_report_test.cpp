// gradtable --report: the page a student hands in, read as a browser and a
// validator read it, held against gradtable's own table and pictures, and printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "tests/tools/gradtable_run.h"

namespace {

using namespace gradtable_run;

// Runs gradtable with --report and checks the HTML page it leaves in a ScratchDir. The problems in
// Problems go through the format, picture and wording tests; the analysis and printing tests bring
// their own. TableBlock and EmbeddedPictures take the table and the PNGs out of the page, so that
// they can be compared with what gradtable prints and plots when asked for them directly. The
// printing test goes further: Chromium turns the page into a PDF and ReadPrinted recovers where
// its words lie. The page must be read before the test's ScratchDir goes out of scope.
std::string Unescape(std::string text) {
    // &amp; has to come last: text escaped as "&amp;lt;" stands for the characters "&lt;", and
    // undoing the ampersand first would turn it into "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    // Searching on from at + 1 steps over the character just put in, so a replacement is not
    // scanned again.
    for (const auto& [from, to] : entities)
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + 1))
            text.replace(at, std::string(from).size(), to);
    return text;
}

// The lines of the page's fixed-width table block.
std::vector<std::string> TableBlock(const std::string& page) {
    const std::string open = "<pre class=\"table\">";
    const std::size_t from = page.find(open);
    // When the opening tag is missing, from is npos and this search finds nothing either. The
    // check below must come before the arithmetic on both positions; an empty result then fails
    // the comparison with a printed table.
    const std::size_t to = page.find("</pre>", from);
    if (from == std::string::npos || to == std::string::npos) return {};
    return Lines(Unescape(page.substr(from + open.size(), to - from - open.size())));
}

// Gathers six bits per character and emits a byte whenever eight are there, so four characters
// give three bytes. "TQ==": T is 19 and Q is 16, the buffer holds 19 * 64 + 16 = 1232, and 1232 >>
// 4 = 77 is "M". The four bits left over are dropped.
std::string FromBase64(const std::string& text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '+') v = 62;
        if (c == '/') v = 63;
        // Padding and other characters outside the alphabet add no bits.
        if (v < 0) continue;
        buffer = buffer << 6 | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The buffer is never cleared; old bits move up and out of the unsigned value, and the
            // mask keeps just the byte that is complete now.
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// The PNG pictures the page embeds, in order.
std::vector<std::string> EmbeddedPictures(const std::string& page) {
    std::vector<std::string> pictures;
    // The group holds the base64 text alone, and matches come in page order, which the picture
    // test relies on: the map first, the view of f second.
    const std::regex data("src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), data);
         it != std::sregex_iterator(); ++it)
        pictures.push_back(FromBase64((*it)[1]));
    return pictures;
}

// A decoded picture. The defaulted comparison covers the size as well as the pixels, so two
// pictures are equal by what they show, however their files were compressed.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    bool operator==(const Pixels&) const = default;
};

Pixels ReadPicture(const fs::path& path) {
    Pixels p;
    host::ReadPng(path.string(), p.width, p.height, p.rgb);
    return p;
}

// The shell's own lookup answers with status 0 when the name can be run; its output is thrown
// away.
bool HasCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The problems the page is tried on: the usual one, one that halves (a rejection
// and a stagnation), one that ends unbounded, one with four variables.
struct Problem {
    // Given without --report; the tests add their file options to a copy.
    std::vector<std::string> args;
    // How many times the page must say that the step was halved.
    int halvings;
    // Words the page must contain; they also label the case when a check fails.
    const char* outcomeWords;
};
// In the second problem the gradient at 1 is -2, so h = 1.1 leads to 1 - 2.2 = -1.2, where F falls
// from -1 to -1.44 and the move is rejected. The third looks for a maximum of x1^2, as --min is
// not given.
const Problem Problems[] = {
    {{}, 0, "Найден максимум: F = 21.999"},
    {{"-x1^2", "--start=1,0", "--step=1.1"}, 2, "Найден максимум"},
    {{"x1^2", "--start=1,0"}, 0, "и это верно: функция в искомую сторону не ограничена"},
    {{"F=x1^2+x2^2+x3^2-x1*x4+x4^2", "--min", "--start=1,2,3,4", "--layout=4"},
     0,
     "Найден минимум"},
};

TEST(GradtableReportTest, ThePageIsStrictHtml5WithNothingFromOutside) {
    ScratchDir dir;
    for (const Problem& p : Problems) {
        SCOPED_TRACE(p.outcomeWords);
        std::vector<std::string> args = p.args;
        args.push_back("--report=" + (dir.path() / "page.html").string());
        const ToolRun r = Gradtable(args);
        // Status 4 means that an output could not be written. Other non-zero statuses are let
        // through, because the unbounded problem ends with one and still gets its page.
        ASSERT_NE(r.status, 4) << r.err;
        const std::string page = ReadFile(dir.path() / "page.html");
        ASSERT_FALSE(page.empty());
        // With strict=True html5lib raises on a parse error, which makes Python exit with a
        // non-zero status. A missing interpreter or library fails the check in the same way.
        const std::string parse =
            "/usr/bin/python3 -c 'import html5lib,sys; html5lib.HTMLParser(strict=True).parse("
            "open(sys.argv[1],\"rb\").read().decode(\"utf-8\"))' " +
            (dir.path() / "page.html").string();
        EXPECT_EQ(std::system(parse.c_str()), 0) << "html5lib refused the page";
        for (const char* outside : {"http:", "https:", "<script", "<link", "url(", "@import",
                                    "href=", "<iframe", "<object", "<embed"})
            EXPECT_EQ(page.find(outside), std::string::npos) << outside;
        // Five characters are enough to recognise "data:", and the range from 0 to 5 makes a
        // shorter or empty src match too and fail the comparison instead of being passed over.
        const std::regex src("src=\"([^\"]{0,5})");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), src);
             it != std::sregex_iterator(); ++it)
            EXPECT_EQ((*it)[1].str(), "data:");
        EXPECT_EQ(EmbeddedPictures(page).size(), 2u);
        EXPECT_NE(page.find(p.outcomeWords), std::string::npos);
    }
}

TEST(GradtableReportTest, TheTableBlockAndThePicturesAreGradtablesOwn) {
    ScratchDir dir;
    for (const Problem& p : Problems) {
        SCOPED_TRACE(p.outcomeWords);
        const ToolRun table = Gradtable(p.args);
        std::vector<std::string> args = p.args;
        args.push_back("--report=" + (dir.path() / "page.html").string());
        args.push_back("--plot=" + (dir.path() / "map.png").string());
        Gradtable(args);
        // The second picture needs a run of its own, since --plot-view chooses what --plot draws;
        // the run before it took the default view, the map.
        std::vector<std::string> passes = p.args;
        passes.insert(passes.end(), {"--plot-view=f", "--plot=" + (dir.path() / "f.png").string()});
        Gradtable(passes);

        const std::string page = ReadFile(dir.path() / "page.html");
        EXPECT_EQ(TableBlock(page), Lines(table.out));
        const std::vector<std::string> pictures = EmbeddedPictures(page);
        ASSERT_EQ(pictures.size(), 2u);
        // The embedded bytes go through files so that the same PNG reader decodes both sides of
        // the comparison.
        WriteFile(dir.path() / "embedded-map.png", pictures[0]);
        WriteFile(dir.path() / "embedded-f.png", pictures[1]);
        const Pixels map = ReadPicture(dir.path() / "map.png");
        // The fixed size also shows that a picture was really read before it serves as the
        // reference.
        EXPECT_EQ(map.width, 640);
        EXPECT_EQ(map.height, 350);
        EXPECT_TRUE(ReadPicture(dir.path() / "embedded-map.png") == map);
        EXPECT_TRUE(ReadPicture(dir.path() / "embedded-f.png") ==
                    ReadPicture(dir.path() / "f.png"));
    }
}

TEST(GradtableReportTest, TheAnalysisSaysWhatTheSearchShouldDoAndHowItDid) {
    ScratchDir dir;
    const fs::path file = dir.path() / "page.html";
    struct Case {
        std::vector<std::string> args;
        std::vector<const char*> words;
    };
    // The words are matched as HTML source, hence &lt;. For the usual function the gradient (2 -
    // 2*x1, 12 - 4*x2) is zero at (1; 3), and the steepest curvature 4 gives the bound 2/4 = 0.5.
    // At h = 0.1 the error in x2 shrinks by 0.6 a pass, so 2 * 0.6^9 = 0.0201554 is left. In the
    // second case the bound is 2/20 = 0.1, and one halving of 0.11 to 0.055 gets below it.
    const Case cases[] = {
        {{},
         {"Стационарная точка (grad F = 0): x1=1  x2=3",
          "Постоянный шаг сходится при 0 &lt; h &lt; 0.5", "Ожидалось итераций от 9 до 20",
          "поиск кончился на итерации 9 — в этих пределах",
          "Конец поиска — на расстоянии 0.0201554 от точного оптимума"}},
        {{"F=x1^2+10*x2^2", "--min", "--start=10,1", "--step=0.11"},
         {"но функция ограничена: шаг h = 0.11 не меньше границы 0.1",
          "уменьшений нужно не меньше: 1; поиск сделал: 0"}},
        {{"F=x1^2-x2^2", "--min", "--start=1,0"}, {"Найденная точка — седловая"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--report=" + file.string());
        Gradtable(args);
        const std::string page = ReadFile(file);
        EXPECT_NE(page.find("<h2>Анализ функции и как поиск с ним сходится</h2>"),
                  std::string::npos);
        for (const char* words : c.words) EXPECT_NE(page.find(words), std::string::npos) << words;
    }
}

TEST(GradtableReportTest, TheWordsTellTheFirstPassesAndEveryHalving) {
    ScratchDir dir;
    const fs::path file = dir.path() / "page.html";
    for (const Problem& p : Problems) {
        SCOPED_TRACE(p.outcomeWords);
        std::vector<std::string> args = p.args;
        args.push_back("--report=" + file.string());
        Gradtable(args);
        const std::string page = ReadFile(file);
        // Counts the halving phrase over the whole page, so an extra one fails as surely as a
        // missing one.
        int halvings = 0;
        for (std::size_t at = page.find("Шаг уменьшен вдвое"); at != std::string::npos;
             at = page.find("Шаг уменьшен вдвое", at + 1))
            ++halvings;
        EXPECT_EQ(halvings, p.halvings);
        EXPECT_NE(page.find("<b>Проход 1</b> (итерация 0)."), std::string::npos);
    }
    // The usual problem, pass by pass as a student writes it.
    Gradtable({"--report=" + file.string()});
    std::string page = ReadFile(file);
    // The x2 part of the gradient shrinks by 1 - 0.1 * 4 = 0.6 with each move: after eight moves 8
    // * 0.6^8 = 0.134 is still above E, after nine 8 * 0.6^9 = 0.080622 is below it.
    for (const char* words :
         {"Функция, как прочитана</th><td>F=3+2*X1+12*X2-X1^2-2*X2^2", "В точке x = (1; 1) F = 14.",
          "Градиент g = (0; 8), его норма |grad F| = 8 ≥ E = 0.1",
          "сдвиг h·g = (0; 0.8); ищем максимум, поэтому идём по градиенту: x + h·g = (1; 1.8).",
          "<b>Проход 2</b> (итерация 1). В точке x = (1; 1.8) F = 19.12", "проходов: 6 — так же",
          "|grad F| = 0.080622 &lt; E = 0.1: точность достигнута"})
        EXPECT_NE(page.find(words), std::string::npos) << words;
    // -x1^2 from 1 with h = 1.1: F got worse at -1.2, then stood still.
    Gradtable({"-x1^2", "--start=1,0", "--step=1.1", "--report=" + file.string()});
    page = ReadFile(file);
    // Both halvings are told with their own reason: 1.1 becomes 0.55 because F got worse, and 0.55
    // becomes 0.275 because the restart from (1; 0) finds the same F and gradient norm as before.
    for (const char* words : {"теперь h = 0.55. В точке x = (-1.2; 0) F = -1.44 — хуже лучшего "
                              "достигнутого F = -1",
                              "теперь h = 0.275. F = -1 и |grad F| = 2 не изменились",
                              "Поиск начинается снова из начальной точки (1; 0)"})
        EXPECT_NE(page.find(words), std::string::npos) << words;
}

// Where the words of a printed page lie: pdftotext's boxes, and the page width.
struct PrintedWords {
    // Stays 0 when pdftotext fails or names no page width, which the caller's lower limit of 590
    // points then catches.
    double pageWidth = 0;
    std::vector<std::pair<std::string, double>> words;  // text, right edge
};

PrintedWords ReadPrinted(const fs::path& pdf, const fs::path& dir) {
    PrintedWords printed;
    const fs::path boxes = dir / "boxes.html";
    const std::string command = "pdftotext -bbox " + pdf.string() + " " + boxes.string();
    if (std::system(command.c_str()) != 0) return printed;
    const std::string text = ReadFile(boxes);
    std::smatch m;
    if (std::regex_search(text, m, std::regex("<page width=\"([0-9.]+)\"")))
        printed.pageWidth = std::stod(m[1]);
    // The first group is the right edge and the second the text, the reverse of the order in which
    // they are stored. Words of every page are collected, while the width comes from the first
    // page alone.
    const std::regex word(
        "<word xMin=\"[0-9.]+\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" "
        "yMax=\"[0-9.]+\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
         it != std::sregex_iterator(); ++it)
        printed.words.push_back({(*it)[2].str(), std::stod((*it)[1].str())});
    return printed;
}

TEST(GradtableReportTest, ChromiumPrintsThePageOnA4WithTheTableWhole) {
    if (!HasCommand("chromium") || !HasCommand("pdftotext"))
        GTEST_SKIP() << "chromium or pdftotext (poppler-utils) is not installed";
    ScratchDir dir;
    // The usual table, and one whose numbers widen every row beyond 78 characters.
    const std::vector<std::vector<std::string>> problems = {
        {}, {"F=123456789*x1^2+98765*x2^2", "--min", "--start=-1234.5,9876.5", "--step=1E-9"}};
    for (const auto& args : problems) {
        std::vector<std::string> withPage = args;
        withPage.push_back("--report=" + (dir.path() / "page.html").string());
        Gradtable(withPage);
        const fs::path pdf = dir.path() / "page.pdf";
        // The profile lives in the scratch folder, so the run neither uses nor changes the user's
        // own. Chromium's header and footer are switched off because their words would be measured
        // along with the page's.
        const std::string print =
            "chromium --headless --no-sandbox --disable-gpu "
            "--no-pdf-header-footer --user-data-dir=" +
            (dir.path() / "profile").string() + " --print-to-pdf=" + pdf.string() + " file://" +
            (dir.path() / "page.html").string() + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(print.c_str()), 0);
        const PrintedWords printed = ReadPrinted(pdf, dir.path());
        ASSERT_GT(printed.pageWidth, 590);  // A4: 595 points
        ASSERT_LT(printed.pageWidth, 600);
        // The rightmost edge of any word decides. The limit of 30 points leaves 4 points of play
        // against the 34 of the margin.
        double right = 0;
        for (const auto& [text, xMax] : printed.words) right = std::max(right, xMax);
        // Nothing runs into the page's right margin (12 mm = 34 points).
        EXPECT_LT(right, printed.pageWidth - 30);
        // Every cell of every row is on the paper.
        std::set<std::string> onPaper;
        for (const auto& [text, xMax] : printed.words) onPaper.insert(text);
        int rows = 0;
        // The table comes from a fresh run without --report, so the paper is compared with what
        // gradtable prints and not with the page's own text.
        for (const std::string& line : Lines(Gradtable(args).out)) {
            // Frame lines and new-step lines are left out. The heading line passes, so labels with
            // a digit, such as x1, are looked for on the paper too.
            if (line.rfind("║", 0) != 0 || line.find("шаг") != std::string::npos) continue;
            std::istringstream cells(line);
            for (std::string cell; cells >> cell;) {
                if (cell == "║" || cell.find_first_of("0123456789") == std::string::npos) continue;
                EXPECT_TRUE(onPaper.count(cell)) << cell << " of " << line;
            }
            ++rows;
        }
        // Guards against a loop that found nothing to check; the heading counts as one of these
        // rows.
        EXPECT_GT(rows, 3);
    }
}

}  // namespace
