// The mouse over the host's pointer. The host plays the driver: it composes the
// cursor over the picture; this unit keeps the driver's own state (its show
// counter, the cursor masks and the page) and hands it over on every change.
#include "gdi/mouse.h"

#include <algorithm>

#include "platform/host.h"
#include "platform/input.h"
#include "support/contract.h"
#include "support/exitchain.h"

namespace {

constexpr std::uint16_t kDefaultCursor[32] = {
    0x7FFF, 0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F, 0x003F, 0x01FF,
    0x10FF, 0x30FF, 0x787F, 0xF87F, 0xFCFF, 0x0000, 0x0000, 0x4000, 0x6000, 0x7000, 0x7800,
    0x7C00, 0x7E00, 0x7F00, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};

constexpr std::uint16_t kShapes[3][32] = {
    // 1: hand, index finger up on the right
    {0xFFF7, 0xFFE3, 0xFFC1, 0xFFC1, 0xFFC1, 0xC901, 0x8001, 0x0000, 0x0000, 0x0000, 0x0000,
     0x0000, 0x0000, 0x8001, 0xC003, 0xE007, 0x0000, 0x0008, 0x001C, 0x001C, 0x001C, 0x001C,
     0x36DC, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x3FFC, 0x1FF8, 0x0000},
    // 2: hourglass
    {0x0000, 0x0000, 0x8001, 0xC003, 0xC003, 0xE007, 0xF00F, 0xF81F, 0xF81F, 0xF00F, 0xE007,
     0xC003, 0xC003, 0x8001, 0x0000, 0x0000, 0x0000, 0x7FFE, 0x2004, 0x1008, 0x17E8, 0x0BD0,
     0x05A0, 0x0240, 0x0240, 0x0420, 0x0910, 0x1008, 0x13C8, 0x27E4, 0x7FFE, 0x0000},
    // 3: hand, broad finger up
    {0xFF1F, 0xFE0F, 0xFE0F, 0xFE0F, 0xFE0F, 0xC803, 0x8001, 0x0000, 0x0000, 0x0000, 0x0000,
     0x0000, 0x0000, 0x8001, 0xC003, 0xE007, 0x0000, 0x00E0, 0x00E0, 0x00E0, 0x00E0, 0x00E0,
     0x36EC, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x7FFE, 0x3FFC, 0x1FF8, 0x0000},
};

struct HotSpotXY {
    int x, y;
};
constexpr HotSpotXY kShapeHotSpots[3] = {{12, 1}, {7, 7}, {9, 1}};

// What the driver itself keeps.
struct Driver {
    int counter = -1;  // 0 = cursor shown; below 0 hidden; never above 0
    host::CursorImage image;
    int page = 0;
};

// The unit's state: what the rest of the system reads, and the driver's own.
struct MouseRecord {
    MouseUnit pub;
    Driver driver;
};

MouseRecord& S() {
    static MouseRecord record;
    return record;
}

void EndProgram() {
    Halt(0);
}

void SetImage(const std::uint16_t masks[32], int hotX, int hotY) {
    std::copy(masks, masks + 16, S().driver.image.screenMask);
    std::copy(masks + 16, masks + 32, S().driver.image.cursorMask);
    S().driver.image.hotX = hotX;
    S().driver.image.hotY = hotY;
}

void UpdateHost() {
    if (host::Host* h = host::CurrentHost())
        h->SetCursor(&S().driver.image, S().driver.counter == 0, S().driver.page);
}

// Driver reset: default cursor, hidden, page 0.
void ResetDriver() {
    S().driver = Driver{};
    SetImage(kDefaultCursor, 0, 0);
    UpdateHost();
}

}  // namespace

MouseUnit& Mouse() {
    return S().pub;
}

void MouseInit() {
    NoteUnitStart("Mouse");
    S() = MouseRecord{};
    host::SetEndHandler(&EndProgram);
    AddExitProc(&MouseDone, "Mouse");
}

bool MouseReset() {
    host::Host* h = host::CurrentHost();
    S().pub.MousePresent = !S().pub.NoMouse && h && h->PointerPresent();
    S().pub.HotSpot = MouseHotSpot{};
    if (S().pub.MousePresent) ResetDriver();
    return S().pub.MousePresent;
}

void MouseShow() {
    if (!S().pub.MousePresent) return;
    ++S().pub.ShowBalance;
    if (S().driver.counter < 0) ++S().driver.counter;
    UpdateHost();
}

void MouseHide() {
    if (!S().pub.MousePresent) return;
    --S().pub.ShowBalance;
    --S().driver.counter;
    UpdateHost();
}

void MouseRead(MouseStateRec& rec) {
    rec = MouseStateRec{};
    if (!S().pub.MousePresent) return;
    host::PollInput();
    const host::PointerState p = host::ReadPointer();
    rec.x = static_cast<std::int16_t>(p.x);
    rec.y = static_cast<std::int16_t>(p.y);
    rec.left = (p.buttons & host::kButtonLeft) ? 1 : 0;
    rec.right = (p.buttons & host::kButtonRight) ? 1 : 0;
    rec.middle = (p.buttons & host::kButtonMiddle) ? 1 : 0;
}

// No poll of its own: the loops poll the keyboard and the mouse anyway, and one
// more poll would take in the next thing the user does before its turn.
int MouseWheel() {
    if (!S().pub.MousePresent) return 0;
    return host::TakeWheel();
}

bool MouseAnyButton() {
    MouseStateRec rec;
    MouseRead(rec);
    return rec.left || rec.right || rec.middle;
}

void MouseMoveTo(int x, int y) {
    if (!S().pub.MousePresent) return;
    host::SetPointerPosition(x, y);
}

void MouseDefineCursor(int hotX, int hotY, const std::uint16_t masks[32]) {
    if (!S().pub.MousePresent) return;
    SetImage(masks, hotX, hotY);
    S().pub.HotSpot.x = static_cast<std::uint8_t>(hotX);
    S().pub.HotSpot.y = static_cast<std::uint8_t>(hotY);
    UpdateHost();
}

void MouseSetPage(int page) {
    if (!S().pub.MousePresent) return;
    S().driver.page = page;
    UpdateHost();
}

void MouseSetShape(int shape, int& previous) {
    const bool known = ContractHolds(shape >= 0 && shape <= 3, "MouseSetShape: shapes are 0 ... 3");
    if (!S().pub.MousePresent) return;
    previous = S().pub.CursorShape;
    if (!known) return;
    if (shape >= 1) {
        const HotSpotXY hot = kShapeHotSpots[shape - 1];
        MouseDefineCursor(hot.x, hot.y, kShapes[shape - 1]);
        S().pub.CursorShape = static_cast<std::uint8_t>(shape);
        return;
    }
    // Software reset: the default cursor, hidden; then the balance is replayed.
    const int page = S().driver.page;
    S().driver.counter = -1;
    SetImage(kDefaultCursor, 0, 0);
    S().driver.page = page;
    UpdateHost();
    const int balance = S().pub.ShowBalance;
    S().pub.ShowBalance = 0;
    for (int i = 0; i < balance; ++i) MouseShow();
    for (int i = 0; i < -balance; ++i) MouseHide();
}

void MouseDone() {
    if (!S().pub.MousePresent) return;
    ResetDriver();
    if (host::Host* h = host::CurrentHost()) h->SetCursor(nullptr, false, 0);
    S().pub.MousePresent = false;
}

const std::uint16_t* MouseShapeMasks(int shape) {
    if (shape >= 1 && shape <= 3) return kShapes[shape - 1];
    return kDefaultCursor;
}

bool MouseCursorVisible() {
    return S().pub.MousePresent && S().driver.counter == 0;
}
