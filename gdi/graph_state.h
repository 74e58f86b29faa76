// The graphics library's own state and pixel primitives, shared by its pieces (graph.cpp,
// graph_image.cpp, graph_text.cpp). Private to the library: other units use gdi/graph.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gdi/graph.h"

namespace graph::detail {

struct ModeInfo {
    int driver, mode, width, height, maxColour, pages;
};

// A clip rectangle in screen coordinates, inclusive; empty when x1 > x2 or y1 > y2.
struct Clip {
    int x1, y1, x2, y2;
};

struct State {
    bool open = false;  // the device is initialised
    const ModeInfo* info = nullptr;
    int width = 0, height = 0, maxColour = 15;
    std::vector<std::vector<std::uint8_t>> pages;
    int activePage = 0, visualPage = 0;
    std::uint8_t* active = nullptr;  // pixels of the active page
    int result = grOk;

    ViewPortType view{0, 0, 0, 0, true};
    int cpX = 0, cpY = 0;
    int color = 15;
    int palette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // per pixel value
    LineSettingsType line{SolidLn, 0xFFFF, NormWidth};
    int writeMode = CopyPut;
    FillSettingsType fill{SolidFill, 15};
    std::uint8_t userPattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    std::string fontDir;
    std::string fontExt = ".ZOL";
};

// The device's one record, reached by its pieces through S().
inline State& S() {
    static State s;
    return s;
}

// Turns the images' eight-group kernels on (where the processor has them) or off;
// gives whether they were on.
bool UseImageGroups8(bool on);

// Where drawing may go: the viewport when it clips, else the screen, always within the screen.
Clip DrawClip();
// A line in screen coordinates, drawn with a 16-bit style pattern (highest bit first) and a
// thickness of 1 or 3, copying or XOR-ing the colour into the active page.
void DrawLineAbs(int x1, int y1, int x2, int y2, std::uint8_t color, std::uint16_t pattern,
                 int thickness, bool xorMode, const Clip& clip);
// Visits the pixels of a line from (x1, y1) to (x2, y2), ends included, with their step
// number k from 0: the major axis moves every step, the minor one whenever the error runs
// out. DrawLineAbs draws every line along this walk.
template <class Visit>
void WalkLineSteps(int x1, int y1, int x2, int y2, Visit visit) {
    const long dx = x2 > x1 ? static_cast<long>(x2) - x1 : static_cast<long>(x1) - x2;
    const long dy = y2 > y1 ? static_cast<long>(y2) - y1 : static_cast<long>(y1) - y2;
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int x = x1, y = y1;
    if (dx >= dy) {
        long err = dx / 2;
        for (long k = 0; k <= dx; ++k) {
            visit(x, y, k);
            x += sx;
            err -= dy;
            if (err < 0) {
                y += sy;
                err += dx;
            }
        }
    } else {
        long err = dy / 2;
        for (long k = 0; k <= dy; ++k) {
            visit(x, y, k);
            y += sy;
            err -= dx;
            if (err < 0) {
                x += sx;
                err += dy;
            }
        }
    }
}
// The same walk without the step numbers: the pixels of a solid thin line.
template <class Visit>
void WalkLine(int x1, int y1, int x2, int y2, Visit visit) {
    WalkLineSteps(x1, y1, x2, y2, [&visit](int x, int y, long) { visit(x, y); });
}
inline void PlotAbs(int x, int y, std::uint8_t color, const Clip& clip) {
    if (x >= clip.x1 && x <= clip.x2 && y >= clip.y1 && y <= clip.y2)
        S().active[y * S().width + x] = color;
}

// Text state: put back to its defaults by InitGraph, font caches dropped by GraphUnitInit.
void ResetTextSettings();
// The text settings (font, direction, size, justification, user size), kept aside
// while a picture is drawn apart.
struct SavedTextSettings {
    TextSettingsType settings;
    int multX, divX, multY, divY;
};
SavedTextSettings SaveTextSettings();
void RestoreTextSettings(const SavedTextSettings& saved);
void ForgetFonts(bool alsoInstalled);

}  // namespace graph::detail
