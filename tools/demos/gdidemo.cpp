// gdidemo: opens the graphics device in the mode the switches select and shows the
// device's test pictures (fonts; colours, fill patterns, cursors and image
// operations). Tab, Space or PgDn turns the page, 1 ... 3 pick the mouse cursor
// shape, Esc ends.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "support/cp866.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "tools/demos/demo_start.h"

using namespace graph;

namespace {

constexpr int kKeyEsc = 27;
constexpr int kKeyTab = 9;
constexpr int kKeySpace = 32;
constexpr int kKeyPgDn = -81;
constexpr int kKeyPgUp = -73;
constexpr int kPictures = 2;

// The user character scale by screen height, as the start-up gives it to the slots.
void ScaleSlotsForScreen() {
    int maxY = GetMaxY();
    int h = 49, v = 81;
    if (maxY <= 200) {
        h = 47;
        v = 40;
    } else if (maxY <= 400) {
        v = 55;
    }
    SlotSet stroked;
    for (int s = 1; s < FontMetricsRows; ++s) stroked.Add(s);
    GrSetScaleOfSlots(stroked, h, 100, v, 100, 0);
    GrSetSlotScale(2, static_cast<int>(std::lround(h * 2.7)), 100,
                   static_cast<int>(std::lround(v * 2.7)), 100, 0);
}

void OpenDevice() {
    int driver = 0, mode = 0;
    GrChooseDevice(driver, mode);
    GrOpen(driver, mode, "");
    ScaleSlotsForScreen();
    if (GrIsSwitch("/pc")) GrSetPcColors();
    Mouse().NoMouse = GrIsSwitch("/NoMouse");
    if (MouseReset()) {
        int previous = 0;
        MouseSetShape(1, previous);
        MouseShow();
    }
}

// A heading in the bitmap font on a band across the screen.
void Heading(const std::string& text) {
    GrSelectSlot(0);
    SetFillStyle(SolidFill, GrFitColor(1));
    GrBar(0, 0, GetMaxX(), 11);
    SetColor(GetMaxColor() >= 15 ? 15 : 0);
    GrOutTextXY(4, 2, text);
}

void Footer() {
    GrSelectSlot(0);
    SetColor(GrFitColor(8));
    GrOutTextXY(4, GetMaxY() - 9, "~Tab~ - дальше   ~1~ ~2~ ~3~ - курсор мыши   ~Esc~ - выход"_cp);
}

// Every font slot: its number and name, Latin, Cyrillic and box drawing.
void DrawFonts() {
    Heading("Шрифты: слоты 0 ... 10"_cp);
    int y = 16;
    for (int slot = 0; slot < FirstSlots; ++slot) {
        GrSelectSlot(slot);
        const char* name = FontMetrics[slot].Name[0] ? FontMetrics[slot].Name : "8x8";
        std::string text = std::to_string(slot) + " " + name + "  Gradient 123  " +
                           "Градиентный метод ~!~"_cp + "  ╔═╤╗║└┴┘"_cp;
        SetColor(slot % 2 ? GrFitColor(15) : GrFitColor(14));
        GrOutTextXY(6, y, text);
        y += static_cast<int>(std::lround(GrTextHeight(text))) + 3;
    }
    Footer();
}

void Label(int x, int y, const std::string& text) {
    GrSelectSlot(0);
    SetColor(15);
    GrOutTextXY(x, y, text);
}

void DrawColours(int top, int height) {
    Label(4, top, "Цвета 0 ... 15"_cp);
    int w = (GetMaxX() - 7) / 16;
    for (int c = 0; c < 16; ++c) {
        int x = 4 + c * w;
        SetFillStyle(SolidFill, c);
        Bar(x, top + 10, x + w - 3, top + 10 + height);
        SetColor(c == 15 ? 0 : 15);
        GrSelectSlot(0);
        GrOutTextXY(x + 2, top + 12, std::to_string(c));
    }
}

void DrawPatterns(int top, int height) {
    Label(4, top, "Заливки 0 ... 12"_cp);
    static const uint8_t user[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    int w = (GetMaxX() - 7) / 13;
    for (int p = 0; p <= UserFill; ++p) {
        int x = 4 + p * w;
        if (p == UserFill)
            SetFillPattern(user, GrFitColor(14));
        else
            SetFillStyle(p, GrFitColor(14));
        Bar(x, top + 10, x + w - 3, top + 10 + height);
        SetColor(GrFitColor(7));
        Rectangle(x, top + 10, x + w - 3, top + 10 + height);
    }
}

// A cursor shape drawn three times enlarged over a grey square, as the mouse
// composes it: (background AND screen mask) XOR cursor mask; the hot spot framed.
void DrawCursorShape(int x, int y, int shape) {
    struct Spot {
        int x, y;
    };
    static const Spot hotSpots[3] = {{12, 1}, {7, 7}, {9, 1}};
    const std::uint16_t* masks = MouseShapeMasks(shape);
    const int background = 7;
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col) {
            unsigned bit = 0x8000u >> col;
            int pixel = (masks[row] & bit) ? background : 0;
            if (masks[16 + row] & bit) pixel ^= 15;
            SetFillStyle(SolidFill, pixel & GetMaxColor());
            Bar(x + col * 3, y + row * 3, x + col * 3 + 2, y + row * 3 + 2);
        }
    const Spot& hot = hotSpots[shape - 1];
    SetColor(GrFitColor(12));
    Rectangle(x + hot.x * 3 - 1, y + hot.y * 3 - 1, x + hot.x * 3 + 3, y + hot.y * 3 + 3);
}

void DrawCursors(int top) {
    Label(4, top, "Курсоры мыши 1 ... 3"_cp);
    for (int shape = 1; shape <= 3; ++shape) DrawCursorShape(4 + (shape - 1) * 56, top + 10, shape);
}

// A small picture, then copies of it put back with NOT, with XOR over stripes
// (once, and twice, which gives the stripes back) and inverted with GrInvertRect.
// Under them an XOR frame drawn once stays; one drawn twice leaves no trace.
void DrawImageOps(int left, int top) {
    const int w = 44, h = 30, step = 70;
    const char* const labels[] = {"Образ", "NOT", "XOR", "XOR x2", "Инверсия"};
    for (int k = 0; k < 5; ++k) Label(left + k * step, top, cp866::FromUtf8(labels[k]));
    int y = top + 10;
    SetFillStyle(SolidFill, 4);
    Bar(left, y, left + w - 1, y + h - 1);
    SetFillStyle(SolidFill, 14);
    Bar(left + 8, y + 6, left + w - 9, y + h - 7);
    SetColor(1);
    GrSelectSlot(0);
    GrOutTextXY(left + 14, y + 11, "Аб"_cp);

    std::vector<uint8_t> image(ImageBufferSize(left, y, left + w - 1, y + h - 1));
    GetImage(left, y, left + w - 1, y + h - 1, image.data());
    for (int k = 2; k <= 3; ++k)
        for (int i = 0; i < h; i += 4) {
            SetFillStyle(SolidFill, (i / 4) % 2 ? 9 : 2);
            Bar(left + k * step, y + i, left + k * step + w - 1, y + i + 1);
        }
    PutImage(left + step, y, image.data(), NotPut);
    PutImage(left + 2 * step, y, image.data(), XORPut);
    PutImage(left + 3 * step, y, image.data(), XORPut);
    PutImage(left + 3 * step, y, image.data(), XORPut);
    PutImage(left + 4 * step, y, image.data(), CopyPut);
    GrInvertRect(left + 4 * step, y, w - 1, h - 1);

    SetWriteMode(XORPut);
    SetColor(15);
    Rectangle(left, y + h + 4, left + 4 * step + w - 1, y + h + 10);
    Rectangle(left + step, y + h + 6, left + 3 * step, y + h + 8);
    Rectangle(left + step, y + h + 6, left + 3 * step, y + h + 8);
    SetWriteMode(CopyPut);
}

// Line styles, thin and thick, and the user pattern.
void DrawLines(int top) {
    Label(4, top, "Линии"_cp);
    for (int style = SolidLn; style <= UserBitLn; ++style)
        for (int thick = 0; thick < 2; ++thick) {
            int y = top + 12 + (style * 2 + thick) * 5;
            SetLineStyle(style, 0xF0C3, thick ? ThickWidth : NormWidth);
            SetColor(GrFitColor(11));
            Line(4, y, 160, y);
        }
    SetLineStyle(SolidLn, 0, NormWidth);
}

// Marked-up text: hot letters, a colour sequence and a font sequence.
void DrawMarkup(int left, int top) {
    Label(left, top, "Разметка текста"_cp);
    GrSelectSlot(0);
    SetColor(GrFitColor(15));
    std::string text = "~Ф~айл  Пр~а~вка  цвет "_cp + std::string("\x01\x01\x0a", 3) +
                       "зелёный "_cp + std::string("\x01\x02\x01", 3) + "и шрифт 1"_cp;
    GrOutTextXY(left, top + 14, text);
    GrSelectSlot(0);
}

void DrawDevice() {
    char mode[64];
    std::snprintf(mode, sizeof mode, "%dx%d, %d", GetMaxX() + 1, GetMaxY() + 1, GetMaxColor() + 1);
    Heading("Устройство: "_cp + std::string(mode) + " цветов"_cp);
    int unit = std::max(10, (GetMaxY() + 1) / 18);
    int y = 16;
    DrawColours(y, unit);
    y += unit + 16;
    DrawPatterns(y, unit);
    y += unit + 16;
    DrawCursors(y);
    DrawImageOps(184, y);
    y += 66;
    if (y + 60 < GetMaxY()) {
        DrawLines(y);
        DrawMarkup(184, y);
    }
    Footer();
}

void DrawPicture(int picture) {
    MouseHidden hidden;
    GrSetView(0, 0, GetMaxX(), GetMaxY());
    ClearDevice();
    if (picture == 0)
        DrawFonts();
    else
        DrawDevice();
}

void Run() {
    int picture = 0;
    DrawPicture(picture);
    for (;;) {
        int key = GetKey();
        if (key == kKeyEsc) return;
        if (key == kKeyTab || key == kKeySpace || key == kKeyPgDn) {
            picture = (picture + 1) % kPictures;
            DrawPicture(picture);
        } else if (key == kKeyPgUp) {
            picture = (picture + kPictures - 1) % kPictures;
            DrawPicture(picture);
        } else if (key >= '1' && key <= '3') {
            int previous = 0;
            MouseSetShape(key - '0', previous);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    StartDemo<DemoLayers::Graphics>(argc, argv);
    OpenDevice();
    Run();
    Halt(0);
}
