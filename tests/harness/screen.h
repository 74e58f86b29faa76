// The test harness's view of the screen: a copy of the active 640x350 page, its
// pixels, a rectangle of it printed as hex digits, and where two copies differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harness {

constexpr int kW = 640, kH = 350;

// One palette index a pixel, row after row, kW pixels a row.
using Screen = std::vector<uint8_t>;

// A copy of the active page.
Screen Snap();

inline uint8_t& At(Screen& s, int x, int y) {
    return s[static_cast<size_t>(y) * kW + x];
}
inline uint8_t At(const Screen& s, int x, int y) {
    return s[static_cast<size_t>(y) * kW + x];
}

// A rectangle of a copy, one hex digit a pixel, one line a row (graph::PageText
// prints the live page the same way).
std::string Dump(const Screen& s, int x1, int y1, int x2, int y2);

// Where two copies differ: "" when they do not, otherwise the count and the first
// differing pixel with the surrounding 12 x 6 pixels of both.
std::string Diff(const Screen& want, const Screen& got);

int DifferingPixels(const Screen& a, const Screen& b);

}  // namespace harness
