// The desktop pattern: a tile of stair-step hatching with two framed squares, drawn
// once at the top left of the current viewport and copied over the whole screen.
#pragma once

#include <cstdint>

// Pixels per pattern cell; set to 4 and 2 by every DrawDesktopPattern (the pattern has
// no start of its own).
struct PatternState {
    int16_t PatternCellX = 4, PatternCellY = 2;
};
PatternState& Pattern();

// Draws the tile in `colour` and repeats it every 32 x 28 pixels over the viewport.
void DrawDesktopPattern(int colour);
// Stair steps from cell (a, b) up and to the right while a < limitA and b > limitB:
// one cell up, one cell across per step. Viewport coordinates.
void DrawStaircase(int16_t a, int16_t b, int16_t limitA, int16_t limitB, int colour);
// Blanks the square of 4 x 4 cells at cell (a, b) and frames it twice (outer and
// one cell inside). The blanking is placed in screen coordinates and the outlines
// in viewport coordinates; they agree when the viewport is the whole screen.
void DrawFramedSquare(int16_t a, int16_t b, int colour);
