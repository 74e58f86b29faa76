#include "windows/saveimg.h"

#include <algorithm>
#include <cstring>

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/mouse.h"
#include "memory/heap.h"
#include "memory/vmm.h"

static_assert(ImageTag == MakeTag("Imge"));

namespace {

uint64_t gPixelTraffic = 0;

// Sizes are compared as signed numbers: the free heap minus a reserve may be negative.
int64_t FreeHeap() {
    return static_cast<int64_t>(MaxAvail());
}

bool Storable(int64_t size) {
    return size != 0 && size != 65535;
}

int64_t SizeOfRows(int x1, int y1, int x2, int rows) {
    return graph::ImageSize(x1, y1, x2, y1 + rows - 1);
}

uint16_t ReadWord(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Runs a step of the memory manager and puts the drawing state back after it: a
// swap failure may ask the user, and the question's window leaves its own viewport
// and colours behind, while the image is taken or put where it was asked for.
template <class Step>
void KeepingDrawingState(Step step) {
    GraphStateRec state;
    GrSaveState(&state);
    step();
    GrRestoreState(&state);
}

}  // namespace

uint32_t SaveBlock(int x1, int y1, int x2, int y2) {
    const int64_t s = graph::ImageSize(x1, y1, x2, y2);
    if (!Storable(s)) return 0;
    KeepingDrawingState([&] {
        if (FreeHeap() < VMM().MinReserve + s) UnloadAllVMM();
    });
    if (FreeHeap() < s + AllocMargin) {
        OutOfMemory(static_cast<uint32_t>(s + AllocMargin - FreeHeap()));
        return 0;
    }
    uint32_t block = 0;
    void* p = nullptr;
    KeepingDrawingState([&] {
        AllocVMM(block, static_cast<uint16_t>(s), ImageTag);
        if (block != 0) GetPtrVMM(p, block);
    });
    if (block == 0) return 0;
    if (!p) {
        // A block that could not be filled would later put garbage on the screen.
        FreeVMM(block);
        return 0;
    }
    {
        MouseHidden hidden;
        graph::GetImage(x1, y1, x2, y2, p);
    }
    gPixelTraffic += static_cast<uint64_t>(x2 - x1 + 1) * static_cast<uint64_t>(y2 - y1 + 1);
    if (FreeHeap() < static_cast<int64_t>(VMM().ReservedMemory))
        KeepingDrawingState([&] { UnloadVMM(block); });
    return block;
}

int StripRows(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    int rows = y2 - y1 + 1;
    int64_t s = SizeOfRows(x1, y1, x2, rows);
    if (FreeHeap() - StripReserve < s) KeepingDrawingState([] { UnloadAllVMM(); });
    while (rows != 0 && !(Storable(s) && s <= FreeHeap() - StripReserve && s <= MaxImageBlock)) {
        rows = rows * 19 / 20;
        s = SizeOfRows(x1, y1, x2, rows);
    }
    if (FreeHeap() - AllocMargin < s)
        OutOfMemory(static_cast<uint32_t>(s + AllocMargin - FreeHeap()));
    return rows;
}

void SaveArea(int x1, int y1, int x2, int y2, ImageHandle& image) {
    image = 0;
    x2 = std::min(x2, graph::GetMaxX());
    x1 = std::max(x1, 0);
    if (x2 < x1 || y2 < y1) return;
    const int64_t s = graph::ImageSize(x1, y1, x2, y2);
    if (Storable(s) && s < MaxImageBlock && s < FreeHeap() - VMM().MinReserve) {
        image = SaveBlock(x1, y1, x2, y2);
        return;
    }
    int rows = StripRows(x1, y1, x2, y2);
    while (rows != 0) {
        const int bottom = y1 + rows;
        const uint32_t block = SaveBlock(x1, y1, x2, bottom - 1);
        // A missing strip ends the image: the strips after it would be put back
        // in the wrong rows.
        if (block == 0) break;
        if (image == 0)
            image = block;
        else
            LinkVMM(image, block);
        rows = y2 < bottom ? 0 : StripRows(x1, bottom, x2, y2);
        y1 = bottom;
    }
}

void SaveView(ImageHandle& image) {
    SaveArea(0, 0, GrMaxViewX(), GrMaxViewY(), image);
}

int PutBlock(int x, int y, uint32_t block, int mode) {
    if (block == 0) return 0;
    void* p = nullptr;
    KeepingDrawingState([&] {
        LoadVMM(block);
        if (VMM().VMMError == 0) GetPtrVMM(p, block);
    });
    if (!p) return 0;
    MouseHidden hidden;
    graph::PutImage(x, y, p, mode);
    const uint8_t* b = static_cast<const uint8_t*>(p);
    const int rows = ReadWord(b + 2) + 1;
    gPixelTraffic += static_cast<uint64_t>(ReadWord(b) + 1) * static_cast<uint64_t>(rows);
    return rows;
}

uint64_t ImagePixelTraffic() {
    return gPixelTraffic;
}

void RestoreView(ImageHandle image) {
    if (image == 0) return;
    uint32_t block = image;
    int y = 0;
    do {
        const int rows = PutBlock(0, y, block, graph::CopyPut);
        if (rows == 0) break;
        y += rows;
        uint32_t h = block;
        TMemDesc* d = FindVMM(h);
        if (!d) {
            VMM().VMMError = vmeNil;
            break;
        }
        block = d->NextBlock;
    } while (block != 0 && block != image);
}

void ImageExtent(ImageHandle image, int& widthLess1, int& heightLess1) {
    widthLess1 = heightLess1 = 0;
    if (image == 0) return;
    void* p = nullptr;
    GetPtrVMM(p, image);
    if (!p) return;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    widthLess1 = ReadWord(b);
    heightLess1 = ReadWord(b + 2);
}

void FreeImage(ImageHandle& image) {
    if (image == 0) return;
    FreeChainVMM(image);
    image = 0;
}
