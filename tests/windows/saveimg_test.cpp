/*
 * Checks that screen areas saved as images come back pixel for pixel, whether their blocks stay in
 * the heap, go to XMS or go to swap files. The usual round trip paints a seeded picture, takes a
 * Snap, saves it, clears the screen, restores and compares the framebuffers. An image is a handle
 * to a chain of memory blocks, and it is put back at the origin of the current viewport, so the
 * viewport set before a save or restore is part of the test. TightMemory shrinks the heap and XMS
 * so that the same round trip runs through swapping and injected swap-file failures.
 */
#include "windows/saveimg.h"

#include <set>

#include "tests/windows/window_fixture.h"

namespace {

using namespace wintest;

// Collects the descriptors in chain order by following NextBlock. The walk ends at handle 0, at a
// handle without a descriptor, or on coming back to the first block; a nil image gives an empty
// vector. FindVMM gets a copy of the handle, so nothing it does to its argument can disturb the
// walk.
std::vector<TMemDesc*> ChainOf(ImageHandle image) {
    std::vector<TMemDesc*> chain;
    uint32_t h = image;
    while (h != 0) {
        uint32_t probe = h;
        TMemDesc* d = FindVMM(probe);
        if (!d) break;
        chain.push_back(d);
        h = d->NextBlock;
        if (h == image) break;
    }
    return chain;
}

class SavedImages : public ScreenTest {
  protected:
    // Lays 18 slanted lines (x = 0, 37 ... 629) over the bands of PaintView, so that a strip put
    // back out of place changes the picture. PaintView fills whatever viewport is current, so the
    // whole screen is selected first; it stays selected for a SaveView that follows.
    void PaintScreen(int seed) {
        GrSetView(0, 0, kW - 1, kH - 1);
        PaintView(seed);
        for (int x = 0; x < kW; x += 37) {
            graph::SetColor((x / 37 + seed) % 16);
            graph::Line(x, 0, kW - 1 - x / 2, kH - 1);
        }
    }
};

TEST_F(SavedImages, FullScreenIsSavedInStripsAndPutBackPixelForPixel) {
    PaintScreen(2);
    const Screen original = Snap();
    ImageHandle image = 0;
    SaveView(image);
    ASSERT_NE(image, 0u);
    const auto chain = ChainOf(image);
    // At 4 bits a pixel the screen takes 640 * 350 / 2 = 112000 bytes.
    EXPECT_GE(chain.size(), 2u) << "112 KB do not fit one block";
    int w1 = -1, h1 = -1;
    // ImageExtent gives last indices, not counts, and describes the first block: the width is the
    // full 639, while the height stays below 349 because more strips follow.
    ImageExtent(image, w1, h1);
    EXPECT_EQ(w1, kW - 1);
    EXPECT_LT(h1, kH - 1);
    ClearScreen();
    RestoreView(image);
    EXPECT_EQ(Diff(original, Snap()), "");
    FreeImage(image);
    EXPECT_EQ(image, 0u);
    EXPECT_TRUE(HandleList().empty());
}

TEST_F(SavedImages, EveryBlockIsTaggedAndNoneIsLargerThanTheLimit) {
    PaintScreen(5);
    ImageHandle image = 0;
    SaveView(image);
    // The tag and the size limit must hold for later strips too, so the whole chain is walked.
    for (TMemDesc* d : ChainOf(image)) {
        EXPECT_EQ(d->Tag, MakeTag("Imge"));
        EXPECT_LE(d->Size, MaxImageBlock);
    }
    FreeImage(image);
}

TEST_F(SavedImages, LeftEdgeBeyondTheScreenIsSavedFromColumnZero) {
    PaintScreen(7);
    const Screen original = Snap();
    ImageHandle image = 0;
    // x1 = -5 is cut to 0, so columns 0 ... 20 are saved and the width index is 20, not 25.
    SaveArea(-5, 10, 20, 30, image);
    int w1 = -1, h1 = -1;
    ImageExtent(image, w1, h1);
    EXPECT_EQ(w1, 20);
    EXPECT_EQ(h1, 20);
    ClearScreen();
    RestoreView(image);
    const Screen s = Snap();
    // The image saved from row 10 is put back at the viewport's origin, so row y now shows the old
    // row y + 10. Column 21 was not saved and keeps the clear colour.
    for (int y = 0; y <= 20; ++y)
        for (int x = 0; x <= 20; ++x)
            ASSERT_EQ(At(s, x, y), At(original, x, y + 10)) << x << "," << y;
    EXPECT_EQ(At(s, 21, 0), GrLayer().ClearColor);
    FreeImage(image);
}

TEST_F(SavedImages, RightEdgeIsCutToTheScreen) {
    ImageHandle image = 0;
    // Columns 630 ... 639 are left of 630 ... 700, so the last index is 639 - 630 = 9.
    SaveArea(630, 0, 700, 5, image);
    int w1 = -1, h1 = -1;
    ImageExtent(image, w1, h1);
    EXPECT_EQ(w1, 9);
    EXPECT_EQ(h1, 5);
    FreeImage(image);
}

TEST_F(SavedImages, ViewportAreaIsSavedRelativeToTheViewport) {
    PaintScreen(3);
    const Screen original = Snap();
    GrSetView(100, 50, 199, 149);
    ImageHandle image = 0;
    SaveView(image);
    ClearScreen();
    // Same size, another place: the pixel saved from (100, 50) must turn up at (300, 200).
    GrSetView(300, 200, 399, 299);
    RestoreView(image);
    const Screen s = Snap();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(At(s, 300 + x, 200 + y), At(original, 100 + x, 50 + y)) << x << "," << y;
    FreeImage(image);
}

TEST_F(SavedImages, FreedImageIsNilAndRestoresNothing) {
    PaintScreen(1);
    ImageHandle image = 0;
    SaveArea(0, 0, 50, 50, image);
    FreeImage(image);
    EXPECT_EQ(image, 0u);
    ClearScreen();
    const Screen cleared = Snap();
    // Restoring handle 0 must change no pixel and leave no memory error behind.
    RestoreView(image);
    EXPECT_EQ(Diff(cleared, Snap()), "");
    EXPECT_EQ(VMM().VMMError, 0);
    // Starting from 7 shows that ImageExtent writes zeros for a nil image rather than leaving its
    // arguments alone.
    int w1 = 7, h1 = 7;
    ImageExtent(image, w1, h1);
    EXPECT_EQ(w1, 0);
    EXPECT_EQ(h1, 0);
}

TEST_F(SavedImages, PutBlockReturnsTheRowsOfTheBlock) {
    PaintScreen(4);
    ImageHandle image = 0;
    SaveArea(10, 10, 40, 25, image);
    // The result is a row count, unlike the indices of ImageExtent: rows 10 ... 25 make 16. A nil
    // handle gives 0.
    EXPECT_EQ(PutBlock(100, 100, image, graph::CopyPut), 16);
    EXPECT_EQ(PutBlock(100, 100, 0, graph::CopyPut), 0);
    FreeImage(image);
}

TEST_F(SavedImages, EmptyRectangleSavesNothing) {
    // A nonzero handle goes in to show that SaveArea resets it when x1 > x2. The second call has
    // y1 > y2 instead.
    ImageHandle image = 5;
    SaveArea(30, 30, 20, 40, image);
    EXPECT_EQ(image, 0u);
    SaveArea(30, 40, 40, 30, image);
    EXPECT_EQ(image, 0u);
}

TEST_F(SavedImages, ReservedMemoryAboveTheFreeHeapMovesEveryBlockOutAtOnce) {
    // The reserve is one more than the whole heap, a demand no free space can meet, so no block
    // may stay there. It has to be set before the save.
    VMM().ReservedMemory = HeapSize() + 1;
    PaintScreen(6);
    const Screen original = Snap();
    ImageHandle image = 0;
    SaveArea(0, 0, 300, 200, image);
    ASSERT_NE(image, 0u);
    for (TMemDesc* d : ChainOf(image)) EXPECT_NE(d->Kind, mkHeap) << "block " << d->Handle;
    ClearScreen();
    // The expected picture is a cleared screen with the saved rectangle copied in, which also
    // catches pixels written outside it.
    Screen want = Snap();
    CopyRect(original, want, ScreenRec{0, 0, 300, 200});
    RestoreView(image);
    EXPECT_EQ(Diff(want, Snap()), "");
    FreeImage(image);
}

// A small arena (room for about one strip) and a small XMS store: images have to
// travel to XMS and on to swap files.
class TightMemory : public SavedImages {
  protected:
    // The sizes must be set before the base SetUp, which starts the memory units with them.
    void SetUp() override {
        heapBytes = 160 * 1024;
        xmsKB = 160;
        SavedImages::SetUp();
    }
    // The fault function goes first, so that closing the swap files in VMMDone meets no injected
    // failure. The base class removes the host last.
    void TearDown() override {
        SetSwapFaultFunc(nullptr);
        VMM().VMMError = 0;
        VMMDone();  // swap files go with it
        SavedImages::TearDown();
    }
    // The storage kinds in use at this moment, gathered over the blocks of all live handles.
    std::set<uint8_t> Kinds() const {
        std::set<uint8_t> kinds;
        for (TMemDesc* d : HandleList()) kinds.insert(d->Kind);
        return kinds;
    }
};

TEST_F(TightMemory, FullScreensComeBackExactlyFromXmsAndSwapFiles) {
    std::vector<Screen> screens;
    std::vector<ImageHandle> images;
    // Four screens need 448000 bytes, while heap and XMS together hold 327680, so part of them
    // must reach disk.
    for (int i = 0; i < 4; ++i) {
        PaintScreen(i * 3 + 1);
        screens.push_back(Snap());
        ImageHandle image = 0;
        SaveView(image);
        ASSERT_NE(image, 0u) << "screen " << i;
        images.push_back(image);
    }
    const auto kinds = Kinds();
    EXPECT_TRUE(kinds.count(mkXMS)) << "some blocks went to XMS";
    EXPECT_TRUE(kinds.count(mkDisk)) << "some blocks went to swap files";
    // Restoring out of the saving order makes blocks come back in another sequence than they left.
    for (int i : {2, 0, 3, 1}) {
        ClearScreen();
        RestoreView(images[i]);
        EXPECT_EQ(Diff(screens[i], Snap()), "") << "screen " << i;
    }
    for (ImageHandle& image : images) FreeImage(image);
    EXPECT_TRUE(HandleList().empty());
}

// The answer of a user who retries every failed swap-file operation.
int RetrySwapErrors() {
    const int code = IOResult();
    VMM().VMMError = static_cast<uint16_t>(code);
    return code == 0 ? -1 : 2;
}

TEST_F(TightMemory, RetriedSwapFileFailuresLoseNoPixel) {
    VMM().MemIOErrorFunc = RetrySwapErrors;
    ASSERT_TRUE(SetSwapFaultRules("write:3,read:2,create:1"));
    std::vector<Screen> screens;
    std::vector<ImageHandle> images;
    for (int i = 0; i < 4; ++i) {
        PaintScreen(i * 5 + 2);
        screens.push_back(Snap());
        ImageHandle image = 0;
        SaveView(image);
        ASSERT_NE(image, 0u) << "screen " << i;
        images.push_back(image);
    }
    EXPECT_TRUE(Kinds().count(mkDisk));
    for (int i : {3, 1, 0, 2}) {
        ClearScreen();
        RestoreView(images[i]);
        EXPECT_EQ(Diff(screens[i], Snap()), "") << "screen " << i;
    }
    for (ImageHandle& image : images) FreeImage(image);
}

// A user asked about each failure, in a box of its own: the box leaves its own
// viewport and colour behind when it answers "retry".
int RetryInABox() {
    const int code = IOResult();
    VMM().VMMError = static_cast<uint16_t>(code);
    if (code == 0) return -1;
    // A viewport of 240 by 120 and colour 13 differ from what the test sets, so a save or restore
    // that fails to put its own state back is noticed.
    GrSetView(200, 100, 439, 219);
    graph::SetColor(13);
    return 2;
}

TEST_F(TightMemory, AQuestionAboutASwapFailureDoesNotMoveTheImageOrTheViewport) {
    VMM().MemIOErrorFunc = RetryInABox;
    std::vector<Screen> screens;
    std::vector<ImageHandle> images;
    for (int i = 0; i < 4; ++i) {
        PaintScreen(i * 5 + 3);
        screens.push_back(Snap());
        // The rules are set anew for each screen, after the snapshot, so the faults are armed
        // right before the save.
        ASSERT_TRUE(SetSwapFaultRules("write:1,read:1"));
        GrSetView(0, 0, kW - 1, kH - 1);
        graph::SetColor(2);
        ImageHandle image = 0;
        SaveView(image);
        ASSERT_NE(image, 0u) << "screen " << i;
        // The box would leave a width index of 239 and colour 13; 639 and 2 show that SaveView
        // returned the caller's state.
        ScreenRec view{};
        GrGetView(view);
        EXPECT_EQ(view.x2 - view.x1, kW - 1) << "screen " << i;
        EXPECT_EQ(graph::GetColor(), 2) << "screen " << i;
        images.push_back(image);
    }
    EXPECT_TRUE(Kinds().count(mkDisk));
    for (int i : {0, 3, 1, 2}) {
        ClearScreen();
        GrSetView(0, 0, kW - 1, kH - 1);
        RestoreView(images[i]);
        EXPECT_EQ(Diff(screens[i], Snap()), "") << "screen " << i;
    }
    for (ImageHandle& image : images) FreeImage(image);
}

TEST_F(TightMemory, OverlappingWindowsRepairTheScreenThroughSwappedBackgrounds) {
    PaintScreen(9);
    const Screen desktop = Snap();
    // The four rectangles cover 549053 pixels, about 274000 bytes of background at 4 bits each,
    // against a heap of 163840.
    const ScreenRec rects[] = {
        {0, 0, 500, 300}, {100, 40, 639, 349}, {20, 100, 600, 330}, {50, 10, 450, 250}};
    std::vector<uint32_t> handles;
    std::vector<Screen> before;  // the screen before each window opened
    for (int i = 0; i < 4; ++i) {
        before.push_back(Snap());
        const ScreenRec& r = rects[i];
        const uint32_t h = WinCreate(r.x1, r.y1, r.x2, r.y2, "W", "", wsClose);
        WinOpen(h);
        PaintWindow(h, i * 4 + 2);
        handles.push_back(h);
    }
    const auto kinds = Kinds();
    EXPECT_TRUE(kinds.count(mkXMS) || kinds.count(mkDisk)) << "backgrounds left the heap";
    // Bring the bottom window up: the others must look as they did.
    Screen want = Snap();
    // Selecting the windows from the bottom up brings each to the top in turn and ends in the
    // opening order, so the picture must be unchanged.
    WinSelect(handles[0]);
    WinSelect(handles[1]);
    WinSelect(handles[2]);
    WinSelect(handles[3]);
    EXPECT_EQ(Diff(want, Snap()), "") << "the original order again, painted as before";
    // Windows close from the top down, so each one must uncover exactly the screen recorded before
    // it opened.
    for (int i = 3; i >= 0; --i) {
        WinClose(handles[i]);
        EXPECT_EQ(Diff(before[i], Snap()), "") << "after closing window " << i;
    }
    EXPECT_EQ(Diff(desktop, Snap()), "");
}

}  // namespace
