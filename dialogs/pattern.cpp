// The desktop pattern.
#include "dialogs/pattern.h"

#include <vector>

#include "gdi/graph.h"
#include "gdi/grlayer.h"

// Draws one tile of 8 by 14 cells at the viewport's top left, captures it as an image and pastes
// copies across the screen. DrawDesktopPattern sets the cell size in the shared PatternState
// first, because PX and PY turn cells into pixels through it. The squares follow the staircases,
// since each blanks its area before framing it, and the capture must wait until both are drawn.
PatternState& Pattern() {
    static PatternState state;
    return state;
}

namespace {

constexpr int kTileCellsX = 8, kTileCellsY = 14;

int PX(int a) {
    return Pattern().PatternCellX * a;
}
int PY(int b) {
    return Pattern().PatternCellY * b;
}

}  // namespace

void DrawStaircase(int16_t a, int16_t b, int16_t limitA, int16_t limitB, int colour) {
    graph::SetColor(colour);
    while (a < limitA && b > limitB) {
        GrLine(PX(a), PY(b), PX(a), PY(b - 1));
        GrLine(PX(a), PY(b - 1), PX(a + 1), PY(b - 1));
        ++a;
        --b;
    }
}

void DrawFramedSquare(int16_t a, int16_t b, int colour) {
    GrSaveGlobal();
    GrReapplyGlobal();
    GrSetView(PX(a), PY(b), PX(a + 4), PY(b + 4));
    GrClearView();
    GrRestoreGlobal();
    graph::SetColor(colour);
    graph::Rectangle(PX(a), PY(b), PX(a + 4), PY(b + 4));
    graph::Rectangle(PX(a + 1), PY(b + 1), PX(a + 3), PY(b + 3));
}

void DrawDesktopPattern(int colour) {
    Pattern().PatternCellX = 4;
    Pattern().PatternCellY = 2;
    for (int i = 1; i <= 4; ++i)
        DrawStaircase(0, static_cast<int16_t>(2 * i), static_cast<int16_t>(2 * i), 0, colour);
    // These runs stop at the tile's right edge, column 8, instead of its top: for i = 5 the steps
    // go from cell (0, 10) to (8, 2).
    for (int i = 5; i <= 7; ++i)
        DrawStaircase(0, static_cast<int16_t>(2 * i), 8, static_cast<int16_t>(2 * (i - 4)), colour);
    for (int i = 1; i <= 3; ++i)
        DrawStaircase(static_cast<int16_t>(2 * i), 14, 8, static_cast<int16_t>(2 * (i + 3)),
                      colour);
    DrawFramedSquare(1, 2, colour);
    DrawFramedSquare(3, 9, colour);

    const int tileRight = PX(kTileCellsX), tileBottom = PY(kTileCellsY);
    std::vector<uint8_t> tile(graph::ImageBufferSize(0, 0, tileRight, tileBottom));
    graph::GetImage(0, 0, tileRight, tileBottom, tile.data());
    // The loops include the last index to cover the remainder: with GetMaxX 639, 639 / 4 / 8 = 19,
    // so copies 0 to 19 span 640 pixels.
    const int rows = graph::GetMaxY() / Pattern().PatternCellY / kTileCellsY;
    const int columns = graph::GetMaxX() / Pattern().PatternCellX / kTileCellsX;
    // Neighbouring copies overlap by one column and one row; the library clips
    // the copies that reach past the viewport.
    for (int j = 0; j <= rows; ++j)
        for (int k = 0; k <= columns; ++k)
            graph::PutImage(tileRight * k, tileBottom * j, tile.data(), graph::CopyPut);
}
