// Saved screen areas: rectangles of the screen kept as images in virtual memory,
// cut into horizontal strips (a chain of blocks) when one block would be too large
// for the image format or for the free heap.
#pragma once

#include <cstdint>

// Handle of the first block of an image; 0 when there is no image.
using ImageHandle = uint32_t;

constexpr uint16_t MaxImageBlock = 63000;  // no image block is larger
constexpr uint32_t ImageTag = 0x65676D49;  // "Imge" as the four bytes in memory
constexpr uint32_t StripReserve = 4096;    // heap kept free when choosing the strip height
constexpr uint32_t AllocMargin = 512;      // heap kept free beyond a block being allocated

// Saves the whole current viewport.
void SaveView(ImageHandle& image);
// Saves a rectangle given in viewport coordinates. The right edge is cut to the
// screen's largest x and the left edge to 0. image is 0 when nothing could be saved.
void SaveArea(int x1, int y1, int x2, int y2, ImageHandle& image);
// Rows of the next strip of the rectangle (corners in any order) that fit in one
// block of the free heap; moves blocks out of the heap first when the heap is short.
// 0 when not even one row fits (nothing is saved then).
int StripRows(int x1, int y1, int x2, int y2);
// One block holding the rectangle; 0 when the heap is too short (reported).
uint32_t SaveBlock(int x1, int y1, int x2, int y2);

// Puts the image back with its top-left at the viewport origin, in copy mode.
// Nothing is put back while VMMError is not 0.
void RestoreView(ImageHandle image);
// Puts one block at (x, y) with the library's put operation mode; returns the
// block's height (rows), 0 when nothing was put.
int PutBlock(int x, int y, uint32_t block, int mode);
// Width - 1 and height - 1 of the first block; (0, 0) when it cannot be reached.
void ImageExtent(ImageHandle image, int& widthLess1, int& heightLess1);
// Releases every block of the image; image := 0.
void FreeImage(ImageHandle& image);

// Pixels copied off the screen by SaveBlock and onto it by PutBlock since the
// program started; measurements read differences of it.
uint64_t ImagePixelTraffic();
