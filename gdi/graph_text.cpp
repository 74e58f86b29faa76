// Text of the graphics library: the 8x8 bitmap font, the stroked fonts (built in or read from
// .ZOL files), text style, scaling, justification, measuring and drawing.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gdi/graph.h"
#include "gdi/graph_state.h"

namespace graph {
namespace fontdata {
extern const std::uint8_t kBitmapFont8x8[256][8];
extern const std::uint8_t kFontTRIP[];
extern const std::size_t kFontTRIPSize;
extern const std::uint8_t kFontLITT[];
extern const std::size_t kFontLITTSize;
}  // namespace fontdata

namespace {

using detail::S;

// A stroked font in memory: points are quarter units, x from the glyph's left edge, y from
// the baseline downwards; a point with x = kPenUp lifts the pen.
constexpr int kPenUp = -32768;

struct StrokeGlyph {
    int advance = 0;
    std::size_t first = 0, count = 0;  // into points
};

// The pixels one glyph sets at one scale and direction, with the pen at (0, 0): a
// glyph wholly inside the clip is drawn from these instead of from its strokes.
struct GlyphPixels {
    bool built = false;
    bool cached = false;                   // false: too large to keep, drawn from the strokes
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // bounding box, empty when x1 > x2
    std::vector<std::int32_t> xy;          // x, y pairs, row by row
};

struct GlyphCache {
    double scaleX = 0, scaleY = 0;
    bool vertical = false;
    std::array<GlyphPixels, 256> glyphs;
};

struct StrokeFont {
    bool loaded = false;
    int cellHeight = 0, ascent = 0, descent = 0;
    std::array<StrokeGlyph, 256> glyphs{};
    std::vector<std::int16_t> points;  // x, y pairs
    // Pixels of drawn glyphs for the last few scales and directions (menus and titles
    // alternate between a couple), filled as glyphs are drawn.
    mutable std::vector<GlyphCache> caches;
    mutable std::size_t nextCache = 0;
};

constexpr const char* kFontNames[11] = {"",     "TRIP", "LITT", "SANS", "GOTH", "SCRI",
                                        "SIMP", "TSCR", "LCOM", "EURO", "BOLD"};

struct TextState {
    std::array<StrokeFont, MaxFonts> fonts;
    std::array<std::string, MaxFonts> installed;  // file names of fonts 11..20
    TextSettingsType settings{DefaultFont, HorizDir, 1, LeftText, TopText};
    int multX = 1, divX = 1, multY = 1, divY = 1;
};

TextState& T() {
    static TextState state;
    return state;
}

int Le16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

// Reads the .ZOL stroked-font format (see tools/fontgen): the glyphs one after another, each
// point a step of two bytes from the one before, a pen lift or a point written out. False for
// anything malformed.
bool ParseFont(const std::uint8_t* d, std::size_t size, StrokeFont& font) {
    constexpr std::size_t kHeader = 20;
    constexpr std::uint8_t kPenLift = 0x80, kFarPoint = 0x81;
    if (size < kHeader || std::memcmp(d, "ZOLFONT\x02", 8) != 0 || Le16(d + 18) != 256)
        return false;
    StrokeFont f;
    f.cellHeight = d[12];
    f.ascent = Le16(d + 14);
    f.descent = Le16(d + 16);
    if (f.cellHeight == 0 || f.ascent + f.descent <= 0) return false;
    std::size_t at = kHeader;
    for (StrokeGlyph& g : f.glyphs) {
        if (at + 4 > size) return false;
        g.advance = Le16(d + at);
        g.count = static_cast<std::uint16_t>(Le16(d + at + 2));
        g.first = f.points.size() / 2;
        at += 4;
        int x = 0, y = 0;
        for (std::size_t k = 0; k < g.count; ++k) {
            if (at >= size) return false;
            if (d[at] == kPenLift) {
                f.points.push_back(static_cast<std::int16_t>(kPenUp));
                f.points.push_back(0);
                ++at;
                continue;
            }
            if (d[at] == kFarPoint) {
                if (at + 5 > size) return false;
                x = Le16(d + at + 1);
                y = Le16(d + at + 3);
                at += 5;
            } else {
                if (at + 2 > size) return false;
                x += static_cast<std::int8_t>(d[at]);
                y += static_cast<std::int8_t>(d[at + 1]);
                at += 2;
            }
            if (x <= kPenUp || x > 32767 || y < -32768 || y > 32767) return false;
            f.points.push_back(static_cast<std::int16_t>(x));
            f.points.push_back(static_cast<std::int16_t>(y));
        }
    }
    if (at != size) return false;
    f.loaded = true;
    font = std::move(f);
    return true;
}

std::string FontPath(const std::string& dir, const std::string& file) {
    if (dir.empty()) return file;
    std::string d = dir;
    while (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
    return d + "/" + file;
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    out.clear();
    std::uint8_t block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        out.insert(out.end(), block, block + n);
    const bool read = !std::ferror(in);
    std::fclose(in);
    return read;
}

// Loads a font on first use. Sets the error code and gives false when it cannot.
bool EnsureFont(int font) {
    if (font == DefaultFont) return true;
    StrokeFont& f = T().fonts[static_cast<std::size_t>(font)];
    if (f.loaded) return true;
    if (font == TriplexFont) return ParseFont(fontdata::kFontTRIP, fontdata::kFontTRIPSize, f);
    if (font == SmallFont) return ParseFont(fontdata::kFontLITT, fontdata::kFontLITTSize, f);
    std::string name = font < 11 ? kFontNames[font] : T().installed[static_cast<std::size_t>(font)];
    if (name.empty()) {
        S().result = grInvalidFontNum;
        return false;
    }
    std::string file = name + S().fontExt, lower = file;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::uint8_t> data;
    if (!ReadFile(FontPath(S().fontDir, file), data) &&
        !ReadFile(FontPath(S().fontDir, lower), data)) {
        S().result = grFontNotFound;
        return false;
    }
    if (!ParseFont(data.data(), data.size(), f)) {
        S().result = grInvalidFont;
        return false;
    }
    return true;
}

// Scale of stroked text at the fixed character sizes 1..10 (4 is the font's own size).
constexpr int kSizeScale[11][2] = {{1, 1}, {3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                   {5, 3}, {2, 1}, {3, 1}, {4, 1}, {5, 1}};

// Rounds half away from zero, like lround, without the library call in the drawing loops.
inline int Round(double v) {
    return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5);
}

struct Scale {
    double x, y;  // pixels per quarter unit
};

Scale StrokeScale(const StrokeFont& f) {
    const TextState& t = T();
    const double unit = static_cast<double>(f.cellHeight) / (f.ascent + f.descent);
    const int size = t.settings.charSize;
    if (size == UserCharSize) return {unit * t.multX / t.divX, unit * t.multY / t.divY};
    const double k = static_cast<double>(kSizeScale[size][0]) / kSizeScale[size][1];
    return {unit * k, unit * k};
}

int BitmapSize() {
    return std::max(1, T().settings.charSize);
}

const StrokeFont* CurrentStrokeFont() {
    const int font = T().settings.font;
    return font == DefaultFont ? nullptr : &T().fonts[static_cast<std::size_t>(font)];
}

int CharWidth(unsigned char c, const StrokeFont* f, const Scale& sc) {
    if (!f) return 8 * BitmapSize();
    return Round(f->glyphs[c].advance * sc.x);
}

// Maps a point across (a) and along (b) the text direction to the screen.
struct Placement {
    bool vertical;
    int penAlong, across;  // pen position along the text, top of the cell across it
    int X(int along, int acrossOffset) const {
        return vertical ? across + acrossOffset : penAlong + along;
    }
    int Y(int along, int acrossOffset) const {
        return vertical ? penAlong - along : across + acrossOffset;
    }
};

// A glyph row byte spread to eight pixel bytes: 0xFF where the bit is set, leftmost lowest.
struct RowMasks {
    std::uint64_t v[256];
    RowMasks() {
        for (int b = 0; b < 256; ++b) {
            v[b] = 0;
            for (int k = 0; k < 8; ++k)
                if (b & (0x80 >> k)) v[b] |= 0xFFull << (8 * k);
        }
    }
};
const RowMasks kRowMasks;

// n: the size of a font pixel in screen pixels (BitmapSize()).
void DrawBitmapChar(unsigned char c, int n, const Placement& p, std::uint8_t color,
                    const detail::Clip& clip) {
    const std::uint8_t* rows = fontdata::kBitmapFont8x8[c];
    const detail::State& s = S();
    if (!p.vertical && n == 1 && p.penAlong >= clip.x1 && p.penAlong + 7 <= clip.x2 &&
        p.across >= clip.y1 && p.across + 7 <= clip.y2) {
        // The whole cell is visible: eight pixels of a row at a time.
        const std::uint64_t ink = 0x0101010101010101ull * color;
        std::uint8_t* dst = s.active + p.across * s.width + p.penAlong;
        for (int r = 0; r < 8; ++r, dst += s.width) {
            const std::uint64_t mask = kRowMasks.v[rows[r]];
            std::uint64_t px;
            std::memcpy(&px, dst, 8);
            px = (px & ~mask) | (ink & mask);
            std::memcpy(dst, &px, 8);
        }
        return;
    }
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) {
            if (!(rows[r] & (0x80 >> k))) continue;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    const int along = k * n + a, acr = r * n + b;
                    detail::PlotAbs(p.X(along, acr), p.Y(along, acr), color, clip);
                }
        }
}

// Text of the 8x8 font at its own size, wholly inside the clip: pixel row by pixel row
// across the whole text, eight pixels of a glyph row at a time.
void DrawBitmapLine(std::string_view text, const Placement& p, std::uint8_t color) {
    const std::uint64_t ink = 0x0101010101010101ull * color;
    const detail::State& s = S();
    std::uint8_t* row = s.active + p.across * s.width + p.penAlong;
    for (int r = 0; r < 8; ++r, row += s.width) {
        std::uint8_t* dst = row;
        for (char ch : text) {
            const std::uint8_t bits = fontdata::kBitmapFont8x8[static_cast<unsigned char>(ch)][r];
            if (bits != 0) {
                const std::uint64_t mask = kRowMasks.v[bits];
                std::uint64_t px;
                std::memcpy(&px, dst, 8);
                px = (px & ~mask) | (ink & mask);
                std::memcpy(dst, &px, 8);
            }
            dst += 8;
        }
    }
}

// The strokes of a glyph placed on the screen: line(x1, y1, x2, y2) for each segment,
// dot(x, y) for a stroke of a single point.
template <class Line, class Dot>
void WalkStrokeChar(unsigned char c, const StrokeFont& f, const Scale& sc, const Placement& p,
                    Line line, Dot dot) {
    const StrokeGlyph& g = f.glyphs[c];
    bool haveLast = false;
    int lx = 0, ly = 0;
    std::size_t strokeLen = 0;
    for (std::size_t k = 0; k < g.count; ++k) {
        const int ux = f.points[(g.first + k) * 2], uy = f.points[(g.first + k) * 2 + 1];
        if (ux == kPenUp) {
            if (haveLast && strokeLen == 1) dot(lx, ly);
            haveLast = false;
            strokeLen = 0;
            continue;
        }
        const int along = Round(ux * sc.x);
        const int acr = Round((uy + f.ascent) * sc.y);
        const int x = p.X(along, acr), y = p.Y(along, acr);
        if (haveLast) line(lx, ly, x, y);
        lx = x, ly = y, haveLast = true;
        ++strokeLen;
    }
    if (haveLast && strokeLen == 1) dot(lx, ly);
}

void DrawStrokeCharClipped(unsigned char c, const StrokeFont& f, const Scale& sc,
                           const Placement& p, std::uint8_t color, const detail::Clip& clip) {
    WalkStrokeChar(
        c, f, sc, p,
        [&](int x1, int y1, int x2, int y2) {
            detail::DrawLineAbs(x1, y1, x2, y2, color, 0xFFFF, NormWidth, false, clip);
        },
        [&](int x, int y) { detail::PlotAbs(x, y, color, clip); });
}

constexpr int kMaxCachedGlyphSide = 1024;  // larger glyphs are drawn from their strokes

// Every pixel the glyph's strokes set with the pen at (0, 0), each once, row by row.
void BuildGlyphPixels(unsigned char c, const StrokeFont& f, const Scale& sc, bool vertical,
                      GlyphPixels& out) {
    std::vector<std::int32_t> xy;
    auto add = [&](int x, int y) {
        xy.push_back(x);
        xy.push_back(y);
    };
    WalkStrokeChar(
        c, f, sc, Placement{vertical, 0, 0},
        [&](int x1, int y1, int x2, int y2) { detail::WalkLine(x1, y1, x2, y2, add); }, add);
    out = GlyphPixels{};
    out.built = true;
    if (xy.empty()) {
        out.cached = true;
        return;
    }
    out.x1 = out.x2 = xy[0];
    out.y1 = out.y2 = xy[1];
    for (std::size_t i = 0; i < xy.size(); i += 2) {
        out.x1 = std::min(out.x1, xy[i]);
        out.x2 = std::max(out.x2, xy[i]);
        out.y1 = std::min(out.y1, xy[i + 1]);
        out.y2 = std::max(out.y2, xy[i + 1]);
    }
    const int w = out.x2 - out.x1 + 1, h = out.y2 - out.y1 + 1;
    if (w > kMaxCachedGlyphSide || h > kMaxCachedGlyphSide) return;
    std::vector<bool> set(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < xy.size(); i += 2)
        set[static_cast<std::size_t>(xy[i + 1] - out.y1) * static_cast<std::size_t>(w) +
            static_cast<std::size_t>(xy[i] - out.x1)] = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (set[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                    static_cast<std::size_t>(x)]) {
                out.xy.push_back(x + out.x1);
                out.xy.push_back(y + out.y1);
            }
    out.cached = true;
}

GlyphCache& CacheFor(const StrokeFont& f, const Scale& sc, bool vertical) {
    constexpr std::size_t kCaches = 4;
    for (GlyphCache& cache : f.caches)
        if (cache.scaleX == sc.x && cache.scaleY == sc.y && cache.vertical == vertical)
            return cache;
    GlyphCache* cache = nullptr;
    if (f.caches.size() < kCaches) {
        cache = &f.caches.emplace_back();
    } else {  // the oldest goes
        cache = &f.caches[f.nextCache];
        *cache = GlyphCache{};
        f.nextCache = (f.nextCache + 1) % kCaches;
    }
    cache->scaleX = sc.x;
    cache->scaleY = sc.y;
    cache->vertical = vertical;
    return *cache;
}

// A glyph wholly inside the clip is drawn from its cached pixels (the same pixels its
// strokes set); one that is cut by the clip is drawn stroke by stroke.
void DrawStrokeChar(unsigned char c, const StrokeFont& f, const Scale& sc, GlyphCache& cache,
                    const Placement& p, std::uint8_t color, const detail::Clip& clip) {
    GlyphPixels& g = cache.glyphs[c];
    if (!g.built) BuildGlyphPixels(c, f, sc, p.vertical, g);
    const int ox = p.vertical ? p.across : p.penAlong, oy = p.vertical ? p.penAlong : p.across;
    if (!g.cached || ox + g.x1 < clip.x1 || ox + g.x2 > clip.x2 || oy + g.y1 < clip.y1 ||
        oy + g.y2 > clip.y2) {
        if (g.x1 <= g.x2) DrawStrokeCharClipped(c, f, sc, p, color, clip);
        return;
    }
    const detail::State& s = S();
    std::uint8_t* const origin = s.active + static_cast<std::ptrdiff_t>(oy) * s.width + ox;
    for (std::size_t i = 0; i < g.xy.size(); i += 2)
        origin[static_cast<std::ptrdiff_t>(g.xy[i + 1]) * s.width + g.xy[i]] = color;
}

}  // namespace

namespace detail {

void ResetTextSettings() {
    TextState& t = T();
    t.settings = {DefaultFont, HorizDir, 1, LeftText, TopText};
    t.multX = t.divX = t.multY = t.divY = 1;
}

SavedTextSettings SaveTextSettings() {
    const TextState& t = T();
    return {t.settings, t.multX, t.divX, t.multY, t.divY};
}

void RestoreTextSettings(const SavedTextSettings& saved) {
    TextState& t = T();
    t.settings = saved.settings;
    t.multX = saved.multX;
    t.divX = saved.divX;
    t.multY = saved.multY;
    t.divY = saved.divY;
}

void ForgetFonts(bool alsoInstalled) {
    TextState& t = T();
    for (int font = 3; font < MaxFonts; ++font)
        t.fonts[static_cast<std::size_t>(font)] = StrokeFont{};
    if (alsoInstalled) {
        for (auto& name : t.installed) name.clear();
        ResetTextSettings();
    }
    if (t.settings.font >= 3) t.settings.font = DefaultFont;  // its data is gone
}

}  // namespace detail

int InstallUserFont(std::string_view name) {
    TextState& t = T();
    for (int font = 11; font < MaxFonts; ++font) {
        if (t.installed[static_cast<std::size_t>(font)] == name) return font;
        if (t.installed[static_cast<std::size_t>(font)].empty()) {
            t.installed[static_cast<std::size_t>(font)] = std::string(name);
            return font;
        }
    }
    S().result = grInvalidFontNum;
    return grInvalidFontNum;
}

void SetTextStyle(int font, int direction, int charSize) {
    TextState& t = T();
    if (font < 0 || font >= MaxFonts) {
        S().result = grInvalidFontNum;
        font = DefaultFont;
    } else if (!EnsureFont(font)) {
        font = DefaultFont;
    }
    t.settings.font = font;
    t.settings.direction = direction == VertDir ? VertDir : HorizDir;
    t.settings.charSize = std::clamp(charSize, 0, 10);
}

void SetUserCharSize(int multX, int divX, int multY, int divY) {
    TextState& t = T();
    t.multX = std::max(0, multX);
    t.divX = divX > 0 ? divX : 1;
    t.multY = std::max(0, multY);
    t.divY = divY > 0 ? divY : 1;
}

void SetTextJustify(int horiz, int vert) {
    if (horiz < LeftText || horiz > RightText || vert < BottomText || vert > TopText) {
        S().result = grError;
        return;
    }
    T().settings.horiz = horiz;
    T().settings.vert = vert;
}

void GetTextSettings(TextSettingsType& text) {
    text = T().settings;
}

int TextWidth(std::string_view text) {
    const StrokeFont* f = CurrentStrokeFont();
    if (!f) return 8 * BitmapSize() * static_cast<int>(text.size());  // every cell alike
    const Scale sc = StrokeScale(*f);
    int w = 0;
    for (char ch : text) w += CharWidth(static_cast<unsigned char>(ch), f, sc);
    return w;
}

int TextHeight(std::string_view) {
    const StrokeFont* f = CurrentStrokeFont();
    if (!f) return 8 * BitmapSize();
    const TextState& t = T();
    const int size = t.settings.charSize;
    const double k = size == UserCharSize
                         ? static_cast<double>(t.multY) / t.divY
                         : static_cast<double>(kSizeScale[size][0]) / kSizeScale[size][1];
    return static_cast<int>(std::lround(f->cellHeight * k));
}

void OutTextXY(int x, int y, std::string_view text) {
    const detail::State& s = S();
    if (!s.open || text.empty()) return;
    const TextState& t = T();
    const StrokeFont* f = CurrentStrokeFont();
    const Scale sc = f ? StrokeScale(*f) : Scale{1, 1};
    const int width = TextWidth(text), height = TextHeight(text);
    const bool vertical = t.settings.direction == VertDir;
    const int shiftAlong = t.settings.horiz == CenterText  ? width / 2
                           : t.settings.horiz == RightText ? width
                                                           : 0;
    const int shiftAcross = t.settings.vert == CenterText   ? height / 2
                            : t.settings.vert == BottomText ? height - 1
                                                            : 0;
    Placement p{vertical, 0, 0};
    if (vertical) {
        p.penAlong = y + s.view.y1 + shiftAlong;
        p.across = x + s.view.x1 - shiftAcross;
    } else {
        p.penAlong = x + s.view.x1 - shiftAlong;
        p.across = y + s.view.y1 - shiftAcross;
    }
    const detail::Clip clip = detail::DrawClip();
    const auto color = static_cast<std::uint8_t>(s.color);
    GlyphCache* cache = f ? &CacheFor(*f, sc, vertical) : nullptr;
    const int n = BitmapSize();
    if (!f && !vertical && n == 1 && p.penAlong >= clip.x1 && p.across >= clip.y1 &&
        p.across + 7 <= clip.y2 && p.penAlong + 8 * static_cast<long>(text.size()) - 1 <= clip.x2) {
        DrawBitmapLine(text, p, color);
        return;
    }
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (f)
            DrawStrokeChar(c, *f, sc, *cache, p, color, clip);
        else
            DrawBitmapChar(c, n, p, color, clip);
        const int adv = f ? CharWidth(c, f, sc) : 8 * n;
        p.penAlong += vertical ? -adv : adv;
    }
}

void OutText(std::string_view text) {
    OutTextXY(S().cpX, S().cpY, text);
    if (T().settings.direction == HorizDir && T().settings.horiz == LeftText)
        S().cpX += TextWidth(text);
}

}  // namespace graph
