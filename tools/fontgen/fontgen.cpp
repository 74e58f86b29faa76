// Build-time font generator: turns Debian's console font and Hershey stroke data into the
// program's fonts. Writes the 8x8 bitmap font and the built-in stroked fonts as C++ sources
// and the other stroked fonts as NAME.ZOL files.
//
//   fontgen SRC_DIR DATA_DIR CONSOLEFONT_DIR HERSHEY_DIR
//   fontgen --grid FILE.jhf OUT.pgm      (a sheet of the file's 96 glyphs, for looking)

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/cp866.h"
#include "tools/fontgen/strokefont.h"

namespace {

// ---- Console fonts (PSF 1 and 2, gzip-compressed) ------------------------------------------

struct BitmapFont {
    int width = 0, height = 0;
    std::map<char32_t, std::vector<std::uint8_t>> glyphs;  // one byte a row (width 8)
};

bool ReadGz(const std::string& path, std::vector<std::uint8_t>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    std::uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return n == 0;
}

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Decodes one UTF-8 sequence of a PSF2 Unicode table.
char32_t NextUtf8(const std::vector<std::uint8_t>& d, std::size_t& i) {
    std::uint8_t c = d[i++];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 7);
    for (int k = 0; k < extra && i < d.size(); ++k) cp = (cp << 6) | (d[i++] & 0x3F);
    return cp;
}

bool LoadPsf(const std::string& path, BitmapFont& font) {
    std::vector<std::uint8_t> d;
    if (!ReadGz(path, d) || d.size() < 4) return false;
    std::size_t glyphCount, bytesPerGlyph, offset;
    bool hasTable;
    bool psf2 = Le32(d.data()) == 0x864ab572u;
    if (psf2) {
        offset = Le32(&d[8]);
        hasTable = Le32(&d[12]) & 1;
        glyphCount = Le32(&d[16]);
        bytesPerGlyph = Le32(&d[20]);
        font.height = static_cast<int>(Le32(&d[24]));
        font.width = static_cast<int>(Le32(&d[28]));
    } else if (d[0] == 0x36 && d[1] == 0x04) {
        offset = 4;
        glyphCount = (d[2] & 1) ? 512 : 256;
        hasTable = (d[2] & 6) != 0;
        bytesPerGlyph = d[3];
        font.height = d[3];
        font.width = 8;
    } else {
        return false;
    }
    if (font.width != 8 || !hasTable) return false;
    std::size_t table = offset + glyphCount * bytesPerGlyph;
    if (table > d.size()) return false;
    std::size_t i = table;
    for (std::size_t g = 0; g < glyphCount && i < d.size(); ++g) {
        std::vector<std::uint8_t> rows(
            d.begin() + static_cast<long>(offset + g * bytesPerGlyph),
            d.begin() + static_cast<long>(offset + (g + 1) * bytesPerGlyph));
        bool inSequence = false;
        while (i < d.size()) {
            if (psf2) {
                if (d[i] == 0xFF) {
                    ++i;
                    break;
                }
                if (d[i] == 0xFE) {
                    inSequence = true;
                    ++i;
                    continue;
                }
                char32_t cp = NextUtf8(d, i);
                if (!inSequence) font.glyphs.emplace(cp, rows);
            } else {
                if (i + 1 >= d.size()) {
                    i = d.size();
                    break;
                }
                unsigned v = d[i] | (d[i + 1] << 8);
                i += 2;
                if (v == 0xFFFF) break;
                if (v == 0xFFFE) {
                    inSequence = true;
                    continue;
                }
                if (!inSequence) font.glyphs.emplace(v, rows);
            }
        }
    }
    return true;
}

// A look-alike to use when no font has the glyph itself.
char32_t Alias(char32_t u) {
    switch (u) {
        case 0x25BA:
            return 0x25B6;  // black right-pointing pointer -> triangle
        case 0x25C4:
            return 0x25C0;  // black left-pointing pointer -> triangle
        default:
            return u;
    }
}

// The 8x8 font: each code page 866 byte through its Unicode glyph, looked up in the fonts in
// order. A byte whose glyph no font has fails the build.
bool WriteBitmapSource(const std::string& consoleDir, const std::string& outPath) {
    std::vector<BitmapFont> fonts;
    // The "Full" 8-line fonts draw every glyph of their own; in Uni2-VGA8 and the other
    // reduced 8-line fonts Г, П, Ф and the double box lines share mismatched glyphs, so they
    // only fill in the symbols the full fonts lack.
    for (const char* name : {"FullCyrSlav-VGA8.psf.gz", "FullGreek-VGA8.psf.gz", "Uni2-VGA8.psf.gz",
                             "Uni1-VGA8.psf.gz", "Lat15-VGA8.psf.gz"}) {
        BitmapFont f;
        if (LoadPsf(consoleDir + "/" + name, f) && f.height == 8) fonts.push_back(std::move(f));
    }
    if (fonts.empty()) {
        std::cerr << "fontgen: no 8x8 console font in " << consoleDir << "\n";
        return false;
    }
    std::ostringstream src;
    src << "// Generated by tools/fontgen from the console font data. Do not edit.\n"
           "#include <cstdint>\n\nnamespace graph::fontdata {\n\n"
           "extern const std::uint8_t kBitmapFont8x8[256][8];\n"
           "const std::uint8_t kBitmapFont8x8[256][8] = {\n";
    bool ok = true;
    for (int b = 0; b < 256; ++b) {
        char32_t u = cp866::GlyphUnicode(static_cast<unsigned char>(b));
        if (b == 0 || b == 0xFF) u = U' ';  // 0 and the no-break space are blank
        const std::vector<std::uint8_t>* rows = nullptr;
        for (char32_t want : {u, Alias(u)}) {
            for (const auto& f : fonts) {
                auto it = f.glyphs.find(want);
                if (it != f.glyphs.end()) {
                    rows = &it->second;
                    break;
                }
            }
            if (rows) break;
        }
        if (!rows) {
            std::cerr << "fontgen: no 8x8 glyph for byte " << b << " (U+" << std::hex
                      << static_cast<unsigned>(u) << std::dec << ")\n";
            ok = false;
            continue;
        }
        src << "    {";
        for (int r = 0; r < 8; ++r) src << (r ? ", " : "") << static_cast<int>((*rows)[r]);
        src << "},\n";
    }
    src << "};\n\n}  // namespace graph::fontdata\n";
    if (!ok) return false;
    return strokefont::WriteTextFile(outPath, src.str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--grid") {
        return strokefont::WriteGridPgm(argv[2], argv[3]) ? 0 : 1;
    }
    if (argc != 5) {
        std::cerr << "usage: fontgen SRC_DIR DATA_DIR CONSOLEFONT_DIR HERSHEY_DIR\n";
        return 2;
    }
    std::string srcDir = argv[1], dataDir = argv[2], consoleDir = argv[3], hersheyDir = argv[4];
    if (!WriteBitmapSource(consoleDir, srcDir + "/font8x8.cpp")) return 1;
    if (!strokefont::WriteStrokeFonts(hersheyDir, srcDir + "/builtin_fonts.cpp", dataDir)) return 1;
    return 0;
}
