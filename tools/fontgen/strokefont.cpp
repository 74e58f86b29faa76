#include "tools/fontgen/strokefont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

namespace strokefont {
namespace {

// The position of an ASCII letter in the 256 glyphs.
constexpr unsigned Code(char c) {
    return static_cast<unsigned char>(c);
}

// Coordinates are kept in quarters of a Hershey unit: x from the glyph's left edge, y from the
// baseline, downwards.
constexpr int kSub = 4;

struct Pt {
    int x, y;
};
using Stroke = std::vector<Pt>;

struct Glyph {
    int advance = 0;
    std::vector<Stroke> strokes;
};

// One glyph as the .jhf file has it: Hershey units relative to the glyph's centre.
struct RawGlyph {
    int left = 0, right = 0;
    std::vector<std::vector<Pt>> strokes;
};

bool ReadJhf(const std::string& path, std::vector<RawGlyph>& glyphs) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t i = 0;
    auto skipNewlines = [&] {
        while (i < all.size() && (all[i] == '\n' || all[i] == '\r')) ++i;
    };
    // Glyph records may be wrapped over several lines; the vertex count says how long each is.
    auto nextChar = [&]() -> int {
        skipNewlines();
        return i < all.size() ? static_cast<unsigned char>(all[i++]) : -1;
    };
    while (true) {
        skipNewlines();
        if (i + 8 > all.size()) break;
        int count = std::atoi(all.substr(i + 5, 3).c_str());
        i += 8;
        RawGlyph g;
        int l = nextChar(), r = nextChar();
        if (l < 0 || r < 0) return false;
        g.left = l - 'R';
        g.right = r - 'R';
        std::vector<Pt> cur;
        for (int k = 1; k < count; ++k) {
            int x = nextChar(), y = nextChar();
            if (x < 0 || y < 0) return false;
            if (x == ' ' && y == 'R') {
                if (!cur.empty()) g.strokes.push_back(std::move(cur));
                cur.clear();
                continue;
            }
            cur.push_back({x - 'R', y - 'R'});
        }
        if (!cur.empty()) g.strokes.push_back(std::move(cur));
        glyphs.push_back(std::move(g));
    }
    return glyphs.size() >= 95;
}

struct Box {
    int x1 = 1 << 20, y1 = 1 << 20, x2 = -(1 << 20), y2 = -(1 << 20);
    void Add(Pt p) {
        x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x),
        y2 = std::max(y2, p.y);
    }
};

Box BoundsOf(const RawGlyph& g) {
    Box b;
    for (const auto& s : g.strokes)
        for (Pt p : s) b.Add(p);
    return b;
}

// ---- Looking: a sheet of all glyphs of a file -----------------------------------------------

void Plot(std::vector<std::uint8_t>& img, int w, int h, int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) img[static_cast<std::size_t>(y * w + x)] = 0;
}

void DrawLinePgm(std::vector<std::uint8_t>& img, int w, int h, int x1, int y1, int x2, int y2) {
    int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int k = 0; k <= n; ++k) {
        int x = n ? x1 + (x2 - x1) * k / n : x1;
        int y = n ? y1 + (y2 - y1) * k / n : y1;
        Plot(img, w, h, x, y);
    }
}

const char* kDigits[10] = {
    "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
    "111100111001111", "111100111101111", "111001001001001", "111101111101111", "111101111001111"};

void DrawNumber(std::vector<std::uint8_t>& img, int w, int h, int x, int y, int n) {
    std::string s = std::to_string(n);
    for (char c : s) {
        const char* d = kDigits[c - '0'];
        for (int r = 0; r < 5; ++r)
            for (int q = 0; q < 3; ++q)
                if (d[r * 3 + q] == '1') Plot(img, w, h, x + q, y + r);
        x += 4;
    }
}

// ---- Composing a font ----------------------------------------------------------------------

struct FontSpec {
    const char* name;   // four letters, the file name
    const char* latin;  // Hershey file of the Latin glyphs
    int cellHeight;     // pixels at scale 1:1
    bool builtin;
    bool singleStroke;  // Latin drawn with single strokes: Cyrillic made single-stroke too
};

constexpr FontSpec kFonts[] = {
    {"TRIP", "rowmant", 27, true, false},  {"LITT", "rowmans", 8, true, true},
    {"SANS", "futuram", 32, false, true},  {"GOTH", "gothiceng", 32, false, false},
    {"SCRI", "scripts", 32, false, true},  {"SIMP", "rowmans", 32, false, true},
    {"TSCR", "scriptc", 32, false, false}, {"LCOM", "rowmand", 32, false, false},
    {"EURO", "futural", 32, false, true},  {"BOLD", "timesrb", 32, false, false},
};

// Distance from p to the segment a-b, in Hershey units.
double SegmentDistance(double px, double py, Pt a, Pt b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

double PolylineDistance(double px, double py, const std::vector<Pt>& line) {
    if (line.size() == 1) return std::hypot(px - line[0].x, py - line[0].y);
    double best = 1e9;
    for (std::size_t k = 0; k + 1 < line.size(); ++k)
        best = std::min(best, SegmentDistance(px, py, line[k], line[k + 1]));
    return best;
}

// Whether every point of s and every middle of its segments lies near the polyline t.
bool Follows(const std::vector<Pt>& s, const std::vector<Pt>& t) {
    constexpr double kNear = 1.5;
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (PolylineDistance(s[k].x, s[k].y, t) > kNear) return false;
        if (k + 1 < s.size() &&
            PolylineDistance((s[k].x + s[k + 1].x) / 2.0, (s[k].y + s[k + 1].y) / 2.0, t) > kNear)
            return false;
    }
    return true;
}

double LengthOf(const std::vector<Pt>& s) {
    double n = 0;
    for (std::size_t k = 0; k + 1 < s.size(); ++k)
        n += std::hypot(s[k + 1].x - s[k].x, s[k + 1].y - s[k].y);
    return n;
}

// A top bar that runs a serif's length past the outer stem it stands on ends at that
// stem in a single-stroke font: else the stem of Г stands inside its bar and the letter
// reads as Т.
void TrimTopSerifs(RawGlyph& g, int top) {
    constexpr int kSerif = 4;
    int left = 1 << 20, right = -(1 << 20);
    for (const auto& s : g.strokes)
        if (s.size() == 2 && s[0].x == s[1].x && std::min(s[0].y, s[1].y) == top)
            left = std::min(left, s[0].x), right = std::max(right, s[0].x);
    if (left > right) return;
    for (auto& s : g.strokes) {
        if (s.size() < 2) continue;
        for (Pt* end : {&s.front(), &s.back()}) {
            const Pt& next = end == &s.front() ? s[1] : s[s.size() - 2];
            if (end->y != top || next.y != top) continue;  // not the end of a top bar
            if (end->x < left && left - end->x <= kSerif && next.x >= left) end->x = left;
            if (end->x > right && end->x - right <= kSerif && next.x <= right) end->x = right;
        }
    }
}

// The Cyrillic glyphs are drawn double-stroked with serifs; for the single-stroke fonts this
// drops the strokes that only double another one and the short serifs on the top, the
// baseline and the bottom of the glyph.
void MakeSingleStroke(RawGlyph& g, int base) {
    Box box;
    for (const auto& s : g.strokes)
        for (Pt p : s) box.Add(p);
    std::vector<std::vector<Pt>> kept;
    for (const auto& s : g.strokes) {
        const bool flat = s.size() == 2 && s[0].y == s[1].y && std::abs(s[1].x - s[0].x) <= 8;
        const bool edge = s[0].y == box.y1 || s[0].y == base || s[0].y == box.y2;
        if (flat && edge && g.strokes.size() > 2) continue;
        kept.push_back(s);
    }
    std::vector<bool> drop(kept.size(), false);
    for (std::size_t i = 0; i < kept.size(); ++i)
        for (std::size_t j = 0; j < kept.size() && !drop[i]; ++j)
            if (i != j && !drop[j] && LengthOf(kept[i]) <= LengthOf(kept[j]) &&
                Follows(kept[i], kept[j]))
                drop[i] = true;
    g.strokes.clear();
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!drop[i]) g.strokes.push_back(kept[i]);
    TrimTopSerifs(g, box.y1);
}

// Which glyph of cyrillic.jhf (by its ASCII position) is which Cyrillic letter, for code page
// 866 bytes 0x80..0xAF (А..Я, а..п) and 0xE0..0xEF (р..я). Worked out by looking at the file.
// 0 marks Й, whose breve that file lacks: it comes from position 'J' of cyrilc_1.jhf. Neither
// file has a small э (position 'c' holds a second capital Э): it is made from с.
constexpr char kCyrUpper[32] = {'A', 'B', 'V', 'G', 'D', '[', 'H', 'Z', 'I', 0,   'K',
                                'L', 'M', 'N', 'O', 'P', 'R', 'S', 'T', 'Y', 'F', 'X',
                                '`', 'J', 'Q', 'W', ']', '$', '_', 'C', 'U', '^'};
constexpr char kCyrLower[32] = {'a', 'b', 'v', 'g', 'd', '{', 'h', 'z', 'i', 'e', 'k',
                                'l', 'm', 'n', 'o', 'p', 'r', 's', 't', 'y', 'f', 'x',
                                '%', 'j', 'q', 'w', '|', '&', '~', 0,   'u', '}'};

// Line weights of the box-drawing characters 0xB3..0xDA: up, down, left, right (1 single,
// 2 double).
constexpr std::uint8_t kBoxArms[40][4] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0},
    {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1},
    {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},
    {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},
};

Glyph Transform(const RawGlyph& g, int base, double f) {
    Glyph out;
    out.advance = static_cast<int>(std::lround((g.right - g.left) * kSub * f));
    for (const auto& s : g.strokes) {
        Stroke t;
        for (Pt p : s)
            t.push_back({static_cast<int>(std::lround((p.x - g.left) * kSub * f)),
                         static_cast<int>(std::lround((p.y - base) * kSub * f))});
        out.strokes.push_back(std::move(t));
    }
    return out;
}

struct Metrics {
    int ascent = 0, descent = 0, capHeight = 0, xHeight = 0;
};

void Dot(Glyph& g, int x, int y) {
    g.strokes.push_back({{x, y}});
}

void HLine(Glyph& g, int x1, int x2, int y) {
    g.strokes.push_back({{x1, y}, {x2, y}});
}

void Fill(Glyph& g, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; y += kSub / 2) HLine(g, x1, x2, y);
}

void Circle(Glyph& g, int cx, int cy, int r) {
    Stroke s;
    for (int k = 0; k <= 12; ++k) {
        double a = k * 3.14159265358979 / 6;
        s.push_back({cx + static_cast<int>(std::lround(r * std::cos(a))),
                     cy + static_cast<int>(std::lround(r * std::sin(a)))});
    }
    g.strokes.push_back(std::move(s));
}

// A box-drawing character: arms from the cell's centre to its edges, double arms as two
// lines; each line stops at the perpendicular line it meets so that corners and junctions
// join like the console font's.
Glyph BoxGlyph(const std::uint8_t arms[4], int width, const Metrics& m) {
    Glyph g;
    g.advance = width;
    const int top = -m.ascent, bottom = m.descent, cx = width / 2, cy = (top + bottom) / 2;
    const int d = std::max(kSub, width / 6);
    auto gap = [&](int w) { return w == 2 ? d : 0; };
    // Offset from the centre, along the line, where a line at offset o across it ends.
    auto innerEnd = [&](int o, int s, int perpNeg, int perpPos, int opposite) {
        if (o == 0) {
            if (opposite > 0) return 0;
            if (perpNeg > 0 && perpPos > 0) return s * gap(std::max(perpNeg, perpPos));
            if (perpNeg > 0 || perpPos > 0) return -s * gap(std::max(perpNeg, perpPos));
            return 0;
        }
        int same = o < 0 ? perpNeg : perpPos, other = o < 0 ? perpPos : perpNeg;
        if (same > 0) return s * gap(same);
        if (other > 0) return -s * gap(other);
        return 0;
    };
    const int up = arms[0], down = arms[1], left = arms[2], right = arms[3];
    auto offsets = [&](int w) { return w == 1 ? std::vector<int>{0} : std::vector<int>{-d, d}; };
    if (left)
        for (int o : offsets(left)) HLine(g, 0, cx + innerEnd(o, -1, up, down, right), cy + o);
    if (right)
        for (int o : offsets(right)) HLine(g, cx + innerEnd(o, 1, up, down, left), width, cy + o);
    if (up)
        for (int o : offsets(up))
            g.strokes.push_back({{cx + o, top}, {cx + o, cy + innerEnd(o, -1, left, right, down)}});
    if (down)
        for (int o : offsets(down))
            g.strokes.push_back({{cx + o, cy + innerEnd(o, 1, left, right, up)}, {cx + o, bottom}});
    return g;
}

Glyph ShadeGlyph(int level, int width, const Metrics& m) {
    Glyph g;
    g.advance = width;
    const int step = kSub * (level == 0 ? 3 : 2);
    int row = 0;
    for (int y = -m.ascent + step / 2; y < m.descent; y += step, ++row) {
        if (level == 2) {
            HLine(g, 0, width, y);
            continue;
        }
        for (int x = (row % 2) * step / 2 + step / 4; x < width; x += step) Dot(g, x, y);
    }
    return g;
}

Glyph Mirrored(const Glyph& src) {
    Glyph g = src;
    for (auto& s : g.strokes)
        for (Pt& p : s) p.x = src.advance - p.x;
    return g;
}

// Adds the strokes of another glyph, moved right by dx and down by dy.
void Overlay(Glyph& g, const Glyph& other, int dx, int dy) {
    for (auto s : other.strokes) {
        for (Pt& p : s) p.x += dx, p.y += dy;
        g.strokes.push_back(std::move(s));
    }
}

// Two dots above a glyph whose top is at y.
void Diaeresis(Glyph& g, int y) {
    int c = g.advance / 2, half = std::max(2 * kSub, g.advance / 6);
    Fill(g, c - half - kSub, y - 2 * kSub, c - half + kSub, y);
    Fill(g, c + half - kSub, y - 2 * kSub, c + half + kSub, y);
}

Glyph WithoutDots(const Glyph& src, int above) {
    Glyph g;
    g.advance = src.advance;
    for (const auto& s : src.strokes) {
        bool dot = std::all_of(s.begin(), s.end(), [&](Pt p) { return p.y < above; });
        if (!dot) g.strokes.push_back(s);
    }
    return g;
}

Box BoundsOfGlyph(const Glyph& g) {
    Box b;
    for (const auto& s : g.strokes)
        for (Pt p : s) b.Add(p);
    return b;
}

// Some Hershey sets hold an up arrow at the place of "^", which is the power sign of the
// objective syntax: such a glyph (a shaft down to the baseline) becomes a caret, two strokes
// meeting at the top of the capitals and ending a third of the way down (drawn twice, a unit
// apart, in the fonts of heavier strokes).
void ReplaceArrowCaret(RawGlyph& g, int capTop, int base, bool doubled) {
    const Box b = BoundsOf(g);
    if (b.y2 < base) return;
    const int mid = (g.left + g.right) / 2, half = (g.right - g.left) * 5 / 16;
    const int feet = capTop + (base - capTop) / 3;
    g.strokes = {{{mid - half, feet}, {mid, capTop}, {mid + half, feet}}};
    if (doubled)
        g.strokes.push_back({{mid - half, feet + 1}, {mid, capTop + 1}, {mid + half, feet + 1}});
}

struct Font {
    std::string name;
    int cellHeight = 0;
    Metrics m;
    Glyph glyphs[256];
};

bool ComposeFont(const FontSpec& desc, const std::string& dir, Font& font) {
    std::vector<RawGlyph> latin, cyr, cyr1;
    if (!ReadJhf(dir + "/" + desc.latin + ".jhf", latin) || !ReadJhf(dir + "/cyrillic.jhf", cyr) ||
        !ReadJhf(dir + "/cyrilc_1.jhf", cyr1)) {
        std::cerr << "fontgen: cannot read the Hershey files for " << desc.name << " in " << dir
                  << "\n";
        return false;
    }
    auto at = [](std::vector<RawGlyph>& v, int ascii) -> RawGlyph& {
        return v[static_cast<std::size_t>(ascii - 32)];
    };
    Box lh = BoundsOf(at(latin, 'H')), ch = BoundsOf(at(cyr, 'N'));
    const int base = lh.y2;
    const double f = static_cast<double>(lh.y2 - lh.y1) / (ch.y2 - ch.y1);
    font.name = desc.name;
    font.cellHeight = desc.cellHeight;
    Metrics& m = font.m;
    m.capHeight = (lh.y2 - lh.y1) * kSub;
    m.xHeight = (BoundsOf(at(latin, 'x')).y2 - BoundsOf(at(latin, 'x')).y1) * kSub;
    m.ascent = m.capHeight + 3 * kSub;
    for (char c : {'g', 'j', 'p', 'q', 'y'})
        m.descent = std::max(m.descent, (BoundsOf(at(latin, c)).y2 - base) * kSub);
    m.descent = std::max(m.descent, 5 * kSub);

    ReplaceArrowCaret(at(latin, '^'), lh.y1, base, !desc.singleStroke);
    for (int c = 32; c < 128; ++c) font.glyphs[c] = Transform(at(latin, c), base, 1.0);
    auto cyrGlyph = [&](char ascii) {
        RawGlyph g = ascii == 0 ? at(cyr1, 'J') : at(cyr, ascii);
        if (desc.singleStroke) MakeSingleStroke(g, ch.y2);
        return Transform(g, ch.y2, f);
    };
    for (int k = 0; k < 32; ++k) font.glyphs[0x80 + k] = cyrGlyph(kCyrUpper[k]);
    for (int k = 0; k < 16; ++k) font.glyphs[0xA0 + k] = cyrGlyph(kCyrLower[k]);
    for (int k = 16; k < 32; ++k) font.glyphs[0xE0 + k - 16] = cyrGlyph(kCyrLower[k]);
    {
        Glyph e = Mirrored(font.glyphs[0xE1]);
        const Box b = BoundsOfGlyph(e);
        HLine(e, b.x1 + (b.x2 - b.x1) * 2 / 5, b.x2, b.y1 / 2);
        font.glyphs[0xED] = e;
    }

    const int width = font.glyphs[Code('H')].advance;
    for (int k = 0; k < 3; ++k) font.glyphs[0xB0 + k] = ShadeGlyph(k, width, m);
    for (int k = 0; k < 40; ++k) font.glyphs[0xB3 + k] = BoxGlyph(kBoxArms[k], width, m);
    const int top = -m.ascent, bottom = m.descent, mid = (top + bottom) / 2;
    Glyph block;
    block.advance = width;
    Fill(block, 0, top, width, bottom);
    font.glyphs[0xDB] = block;
    Glyph lower{width, {}}, leftHalf{width, {}}, rightHalf{width, {}}, upper{width, {}};
    Fill(lower, 0, mid, width, bottom);
    Fill(leftHalf, 0, top, width / 2, bottom);
    Fill(rightHalf, width / 2, top, width, bottom);
    Fill(upper, 0, top, width, mid);
    font.glyphs[0xDC] = lower, font.glyphs[0xDD] = leftHalf, font.glyphs[0xDE] = rightHalf,
    font.glyphs[0xDF] = upper;

    // Ёё, the Ukrainian and Belarusian letters and the signs of 0xF8..0xFF.
    // Dots and breves sit a little above the top of the letter they go on.
    auto above = [&](const Glyph& g) { return BoundsOfGlyph(g).y1 - 2 * kSub; };
    Glyph& yoUpper = font.glyphs[0xF0] = font.glyphs[0x85];
    Diaeresis(yoUpper, above(yoUpper));
    Glyph& yoLower = font.glyphs[0xF1] = font.glyphs[0xA5];
    Diaeresis(yoLower, above(yoLower));
    font.glyphs[0xF2] = Mirrored(font.glyphs[0x9D]);
    font.glyphs[0xF3] = Mirrored(font.glyphs[0xED]);
    Glyph& yi = font.glyphs[0xF4] = font.glyphs[Code('I')];
    Diaeresis(yi, above(yi));
    Glyph& yiLower = font.glyphs[0xF5] = WithoutDots(font.glyphs[Code('i')], -m.xHeight - kSub);
    Diaeresis(yiLower, above(yiLower));
    // Ўў: У and у with the breve of Й and й (the last stroke of each).
    auto breve = [&](int from, int to) {
        Glyph b{0, {font.glyphs[from].strokes.back()}};
        Glyph& g = font.glyphs[to];
        Overlay(g, b, (g.advance - font.glyphs[from].advance) / 2, 0);
    };
    font.glyphs[0xF6] = font.glyphs[0x93];
    breve(0x89, 0xF6);
    font.glyphs[0xF7] = font.glyphs[0xE3];
    breve(0xA9, 0xF7);
    const int small = std::max(kSub, m.xHeight / 5);
    Glyph degree{m.xHeight, {}};
    Circle(degree, m.xHeight / 2, -m.capHeight + 2 * small, 2 * small);
    font.glyphs[0xF8] = degree;
    Glyph bullet{m.xHeight, {}};
    Fill(bullet, m.xHeight / 2 - small, -m.xHeight / 2 - small, m.xHeight / 2 + small,
         -m.xHeight / 2 + small);
    font.glyphs[0xF9] = bullet;
    Glyph middot{m.xHeight / 2, {}};
    Fill(middot, m.xHeight / 4 - kSub / 2, -m.xHeight / 2 - kSub / 2, m.xHeight / 4 + kSub / 2,
         -m.xHeight / 2 + kSub / 2);
    font.glyphs[0xFA] = middot;
    Glyph root{m.xHeight + 4 * kSub, {}};
    root.strokes.push_back({{kSub, -m.xHeight / 2},
                            {2 * kSub, -m.xHeight / 2 - kSub},
                            {m.xHeight / 2 + 2 * kSub, 0},
                            {m.xHeight + 2 * kSub, -m.capHeight},
                            {m.xHeight + 4 * kSub, -m.capHeight}});
    font.glyphs[0xFB] = root;
    // №: N with a small raised o underlined.
    Glyph numero = font.glyphs[Code('N')];
    {
        const Glyph& o = font.glyphs[Code('o')];
        int x0 = numero.advance;
        for (auto s : o.strokes) {
            for (Pt& p : s) p.x = x0 + p.x * 3 / 5, p.y = p.y * 3 / 5 - m.capHeight / 3;
            numero.strokes.push_back(std::move(s));
        }
        Box ob = BoundsOfGlyph(numero);
        HLine(numero, x0 + o.advance / 5, x0 + o.advance * 3 / 5, -m.capHeight / 3 + 2 * kSub);
        numero.advance = std::max(ob.x2, x0 + o.advance * 3 / 5) + 2 * kSub;
    }
    font.glyphs[0xFC] = numero;
    Glyph currency{m.xHeight + 4 * kSub, {}};
    {
        int cx = currency.advance / 2, cy = -m.xHeight / 2, r = m.xHeight / 3;
        Circle(currency, cx, cy, r);
        int t = r + 2 * kSub, q = r * 7 / 10;
        currency.strokes.push_back({{cx - q, cy - q}, {cx - t, cy - t}});
        currency.strokes.push_back({{cx + q, cy - q}, {cx + t, cy - t}});
        currency.strokes.push_back({{cx - q, cy + q}, {cx - t, cy + t}});
        currency.strokes.push_back({{cx + q, cy + q}, {cx + t, cy + t}});
    }
    font.glyphs[0xFD] = currency;
    Glyph square{m.xHeight + 2 * kSub, {}};
    Fill(square, kSub, -m.xHeight, m.xHeight + kSub, 0);
    font.glyphs[0xFE] = square;
    font.glyphs[0xFF] = Glyph{font.glyphs[Code(' ')].advance, {}};
    return true;
}

// ---- The .ZOL format -----------------------------------------------------------------------
// "ZOLFONT" 2, name[4], cell height (pixels at 1:1), 0, ascent, descent (int16, quarter
// units), glyph count (uint16 = 256); then the 256 glyphs one after another, each: advance
// (int16), point count (uint16) and its points. A point is one byte 0x80, lifting the pen; or
// the step from the glyph's previous point (from 0, 0 at its start) as two signed bytes, dx in
// -126 … 127 and dy; or, for a longer step, 0x81 and the point itself (int16 x, int16 y). All
// little-endian. Strokes are short steps, so a point is mostly two bytes.

void Put16(std::vector<std::uint8_t>& v, int x) {
    v.push_back(static_cast<std::uint8_t>(x & 0xFF));
    v.push_back(static_cast<std::uint8_t>((x >> 8) & 0xFF));
}

constexpr std::uint8_t kPenLift = 0x80, kFarPoint = 0x81;

void PutPoints(std::vector<std::uint8_t>& v, const Glyph& g) {
    constexpr int kLift = -32768;
    std::vector<Pt> pts;
    for (const auto& s : g.strokes) {
        if (!pts.empty()) pts.push_back({kLift, 0});
        pts.insert(pts.end(), s.begin(), s.end());
    }
    Put16(v, static_cast<int>(pts.size()));
    Pt last{0, 0};
    for (Pt p : pts) {
        const int dx = p.x - last.x, dy = p.y - last.y;
        if (p.x == kLift) {
            v.push_back(kPenLift);
            continue;
        }
        if (dx >= -126 && dx <= 127 && dy >= -128 && dy <= 127) {
            v.push_back(static_cast<std::uint8_t>(dx & 0xFF));
            v.push_back(static_cast<std::uint8_t>(dy & 0xFF));
        } else {
            v.push_back(kFarPoint);
            Put16(v, p.x);
            Put16(v, p.y);
        }
        last = p;
    }
}

std::vector<std::uint8_t> Encode(const Font& font) {
    std::vector<std::uint8_t> v = {'Z', 'O', 'L', 'F', 'O', 'N', 'T', 2};
    for (char c : font.name) v.push_back(static_cast<std::uint8_t>(c));
    v.push_back(static_cast<std::uint8_t>(font.cellHeight));
    v.push_back(0);
    Put16(v, font.m.ascent);
    Put16(v, font.m.descent);
    Put16(v, 256);
    for (int c = 0; c < 256; ++c) {
        Put16(v, font.glyphs[c].advance);
        PutPoints(v, font.glyphs[c]);
    }
    return v;
}

std::string ByteArray(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ostringstream s;
    s << "extern const std::uint8_t " << name << "[];\nextern const std::size_t " << name
      << "Size;\nconst std::size_t " << name << "Size = " << bytes.size()
      << ";\nconst std::uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s << ',';
        if (i % 24 == 0) s << "\n    ";
        s << static_cast<int>(bytes[i]);
    }
    s << "\n};\n\n";
    return s.str();
}

}  // namespace

bool WriteStrokeFonts(const std::string& hersheyDir, const std::string& builtinSource,
                      const std::string& dataDir) {
    std::string src =
        "// Generated by tools/fontgen from the Hershey font data. Do not edit.\n"
        "#include <cstddef>\n#include <cstdint>\n\nnamespace graph::fontdata {\n\n";
    for (const FontSpec& desc : kFonts) {
        Font font;
        if (!ComposeFont(desc, hersheyDir, font)) return false;
        std::vector<std::uint8_t> bytes = Encode(font);
        if (desc.builtin) {
            src += ByteArray(std::string("kFont") + desc.name, bytes);
        } else if (!WriteTextFile(dataDir + "/" + desc.name + ".ZOL",
                                  std::string(bytes.begin(), bytes.end()))) {
            return false;
        }
    }
    src += "}  // namespace graph::fontdata\n";
    return WriteTextFile(builtinSource, src);
}

bool WriteGridPgm(const std::string& jhfPath, const std::string& pgmPath) {
    std::vector<RawGlyph> glyphs;
    if (!ReadJhf(jhfPath, glyphs)) return false;
    const int cell = 64, cols = 16, scale = 2;
    int rows = static_cast<int>((glyphs.size() + cols - 1) / cols);
    int w = cols * cell, h = rows * cell;
    std::vector<std::uint8_t> img(static_cast<std::size_t>(w * h), 255);
    for (std::size_t n = 0; n < glyphs.size(); ++n) {
        int cx = static_cast<int>(n % cols) * cell + cell / 2;
        int cy = static_cast<int>(n / cols) * cell + cell / 2 - 6;
        for (const auto& s : glyphs[n].strokes) {
            for (std::size_t k = 0; k < s.size(); ++k) {
                Pt a = s[k], b = s[k + 1 < s.size() ? k + 1 : k];
                DrawLinePgm(img, w, h, cx + a.x * scale / 2, cy + a.y * scale / 2,
                            cx + b.x * scale / 2, cy + b.y * scale / 2);
            }
        }
        DrawNumber(img, w, h, cx - cell / 2 + 2, cy + cell / 2, static_cast<int>(n) + 32);
    }
    std::ofstream out(pgmPath, std::ios::binary);
    out << "P5\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    return static_cast<bool>(out);
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) std::cerr << "fontgen: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

}  // namespace strokefont
