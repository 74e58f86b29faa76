// The program's icon.
#include "platform/program_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace host {
namespace {

constexpr std::uint32_t kFrame = 0xFFAAAAAA, kDark = 0xFF555555, kTitle = 0xFF0000AA,
                        kClient = 0xFFFFFFFF, kLevel = 0xFF00AAAA, kPath = 0xFFFF5555,
                        kOptimum = 0xFFAA0000;

// Draws into a vector it only refers to, which must outlive it and hold size * size pixels.
struct Canvas {
    int size;
    std::vector<std::uint32_t>& px;
    // Points outside the picture are dropped, so thick strokes may run over an edge.
    void Set(int x, int y, std::uint32_t c) {
        if (x >= 0 && y >= 0 && x < size && y < size)
            px[static_cast<std::size_t>(y * size + x)] = c;
    }
    // Both ends are included; a bar whose end lies before its start draws nothing.
    void Bar(int x1, int y1, int x2, int y2, std::uint32_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) Set(x, y, c);
    }
    void Line(int x1, int y1, int x2, int y2, std::uint32_t c, int thick) {
        // One step per pixel of the longer axis leaves no gap. From (0,0) to (4,2), n is 4 and y
        // runs 0, 0, 1, 1, 2. Equal ends give n = 0, hence the tests before dividing, and one
        // square is drawn.
        const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        for (int i = 0; i <= n; ++i) {
            const int x = x1 + (n ? (x2 - x1) * i / n : 0), y = y1 + (n ? (y2 - y1) * i / n : 0);
            Bar(x, y, x + thick - 1, y + thick - 1, c);
        }
    }
};

}  // namespace

std::vector<std::uint32_t> ProgramIcon(int size) {
    // A smaller size is raised, so asking for 8 returns 256 pixels.
    size = std::max(size, 16);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(size * size), 0);
    Canvas c{size, px};
    // Rounded down: 48 gives 3, 40 gives 2.
    const int u = std::max(1, size / 16);  // one unit of the drawing
    c.Bar(0, 0, size - 1, size - 1, kFrame);
    c.Bar(0, size - u, size - 1, size - 1, kDark);
    c.Bar(size - u, 0, size - 1, size - 1, kDark);
    c.Bar(u, u, size - 2 * u, 3 * u, kTitle);
    // For size 32, u is 2 and the area runs from (2,8) to (28,28), both included. The title bar
    // ends at row 6, so one frame row stays between them.
    const int cx1 = u, cy1 = 4 * u, cx2 = size - 2 * u, cy2 = size - 2 * u;
    c.Bar(cx1, cy1, cx2, cy2, kClient);
    // Level lines: ellipses round the optimum.
    const double ox = cx1 + (cx2 - cx1) * 0.62, oy = cy1 + (cy2 - cy1) * 0.58;
    for (int ring = 1; ring <= 3; ++ring) {
        const double rx = (cx2 - cx1) * 0.13 * ring, ry = (cy2 - cy1) * 0.09 * ring;
        for (int a = 0; a < 360; a += 2) {
            const double t = a * 3.14159265358979 / 180;
            const int x = static_cast<int>(std::lround(ox + rx * std::cos(t)));
            const int y = static_cast<int>(std::lround(oy + ry * std::sin(t)));
            // The strict comparisons keep the rings off the area's outermost pixels.
            if (x > cx1 && x < cx2 && y > cy1 && y < cy2) c.Set(x, y, kLevel);
        }
    }
    // The search: a zigzag from the top left corner to the optimum.
    const int steps[][2] = {{8, 12}, {30, 22}, {28, 46}, {48, 44}, {52, 56}, {58, 54}};
    // Positions are percentages of the client area: with size 32, x at 30 percent is 2 + 26 * 30 /
    // 100 = 9.
    int px0 = cx1 + (cx2 - cx1) * 4 / 100, py0 = cy1 + (cy2 - cy1) * 6 / 100;
    for (const auto& s : steps) {
        const int x = cx1 + (cx2 - cx1) * s[0] / 100, y = cy1 + (cy2 - cy1) * s[1] / 100;
        c.Line(px0, py0, x, y, kPath, u);
        // The next stroke starts where this one ended.
        px0 = x;
        py0 = y;
    }
    const int r = std::max(1, u);
    // Drawn last, so that it covers the rings and the path near it.
    c.Bar(static_cast<int>(ox) - r, static_cast<int>(oy) - r, static_cast<int>(ox) + r,
          static_cast<int>(oy) + r, kOptimum);
    return px;
}

}  // namespace host
