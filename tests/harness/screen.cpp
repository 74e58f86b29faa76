/*
 * Copies the active page and compares such copies pixel by pixel, giving failed tests a readable
 * excerpt.
 */
#include "tests/harness/screen.h"

#include <algorithm>
#include <sstream>

#include "gdi/graph.h"

namespace harness {

Screen Snap() {
    const graph::PageView v = graph::GetPageView(graph::GetActivePage());
    // Takes width * height consecutive bytes, so the page's rows must follow each other without
    // gaps.
    return Screen(v.pixels, v.pixels + static_cast<size_t>(v.width) * v.height);
}

std::string Dump(const Screen& s, int x1, int y1, int x2, int y2) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) out += kHex[At(s, x, y) & 15];
        out += '\n';
    }
    return out;
}

std::string Diff(const Screen& want, const Screen& got) {
    int n = 0, fx = -1, fy = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (At(want, x, y) != At(got, x, y)) {
                if (n++ == 0) fx = x, fy = y;
            }
    if (n == 0) return "";
    std::ostringstream os;
    // The excerpt starts two pixels before the first difference and is cut at the edges: (5, 5)
    // gives columns 3 to 14 and rows 3 to 8, while (639, 349) gives only 637 to 639 and 347 to
    // 349.
    const int x1 = std::max(0, fx - 2), y1 = std::max(0, fy - 2);
    const int x2 = std::min(kW - 1, x1 + 11), y2 = std::min(kH - 1, y1 + 5);
    os << n << " pixels differ, first at (" << fx << ", " << fy << ")\nwant from (" << x1 << ", "
       << y1 << "):\n"
       << Dump(want, x1, y1, x2, y2) << "got:\n"
       << Dump(got, x1, y1, x2, y2);
    return os.str();
}

int DifferingPixels(const Screen& a, const Screen& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace harness
