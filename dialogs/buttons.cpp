// Choice lists and 3-D buttons.
#include "dialogs/buttons.h"

#include <cmath>
#include <cstdlib>

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "support/exitchain.h"
#include "support/strutil.h"
#include "windows/winsman.h"

// Lets the user pick one rectangle out of a list and draws 3-D buttons. RunChoice owns the loop:
// it highlights the current zone, then WaitStep hands one key, wheel or mouse event to its
// handler, whose Next value says whether to wait, highlight again or finish. Highlighting is pure
// inversion, so each handler must leave the screen in the state its Next value promises, or a zone
// ends up inverted twice or not at all. Zones are relative to the current view, so the owning
// window is activated before events are handled. The shared state tells other code whether a
// choice is running and which help topic is current.
ButtonsState& Buttons() {
    static ButtonsState state;
    return state;
}

namespace {

constexpr int kFlashMs = 100;

bool ZoneContains(const TZone& z, int x, int y) {
    return x >= z.left && x <= z.right && y >= z.top && y <= z.bottom;
}

// The first zone of non-zero width under the screen point, 0 for none.
int ZoneUnder(TListHead* zones, int screenX, int screenY) {
    // The view is that of the window selected at this moment: with view.x1 = 100, screen x 120
    // becomes 20 in zone coordinates. With another window selected the same point would hit the
    // wrong zone.
    ScreenRec view;
    GrGetView(view);
    const int x = screenX - view.x1, y = screenY - view.y1;
    for (int i = 1; i <= zones->Count; ++i) {
        const TZone* z = ZoneAt(zones, i);
        // A zone whose right is less than its left cannot be clicked, but the navigation keys and
        // its hot letter still reach it. Where zones overlap, the lower number wins.
        if (z && z->right >= z->left && ZoneContains(*z, x, y)) return i;
    }
    return 0;
}

// Toggles the highlight, so calls must come in pairs. A missing zone gives an empty rectangle,
// which InvertZone ignores.
void InvertZoneNumber(TListHead* zones, int n, int dy = 0) {
    int16_t x, y, w, h;
    ZoneRect(zones, n, x, y, w, h);
    InvertZone(x, y + dy, w, h);
}

// The selection loop's working state.
struct Choice {
    TListHead* zones;
    // Both key sets are references to the caller's objects, which must outlive the loop.
    const TKeySet& chars;
    const TKeySet& extended;
    uint32_t window;
    // Taken once when the loop starts; zones appended while it runs are not offered.
    int count;
    // Number of the highlighted zone, kept within 1 ... count.
    uint16_t current;
    int16_t result = 0;
};

// What a handler leaves behind: Wait means the highlight is still on the screen, Highlight means
// it is off and RunChoice must put it on current, Done means it is off and result is set.
// Returning Highlight with the zone still inverted would erase it.
enum class Next { Wait, Highlight, Done };

void Activate(const Choice& c) {
    if (c.window) WinSelect(c.window);
}

// Positive keys are characters, matched to the hot letter without regard to case; negative ones
// are extended keys, matched exactly to the zone's key. Key 0 matches nothing, so a zone with key
// 0 is never chosen this way.
bool KeyChoosesZone(int key, const TZone& z) {
    if (key > 0) {
        return z.hotLetter != '\0' && UpChar(static_cast<char>(key & 0xFF)) == UpChar(z.hotLetter);
    }
    return key < 0 && key == z.key;
}

Next Choose(Choice& c, int zone) {
    // FlashZone takes the highlight off the old zone and leaves the new one plain, as Done
    // requires.
    FlashZone(c.zones, kFlashMs, 0, c.current, zone);
    c.result = static_cast<int16_t>(zone);
    return Next::Done;
}

Next OnKey(Choice& c) {
    const int key = GetKey();
    if (key == 0 && c.window) {
        // The help viewer served F1 and may have repainted the window.
        WinSelect(c.window);
        Buttons().CurrentHelpTopic = ZoneHelp(c.zones, c.current);
        // A full redraw has painted over the highlight, so it must be put on again. Otherwise it
        // is still there, and key 0 falls through the tests below to Wait.
        if (WinsMan().ReDrawAll) return Next::Highlight;
    }
    FlushInput();  // no type-ahead
    const uint16_t old = c.current;
    // Navigation comes before hot letters, so a character in the chars set moves the highlight
    // even when it is also some zone's letter. If the position cannot change, as with a single
    // zone, the key goes on to the tests below.
    if (StepChoice(1, static_cast<int16_t>(c.count), c.current, c.chars, c.extended, key)) {
        InvertZoneNumber(c.zones, old);
        return Next::Highlight;
    }
    for (int i = 1; i <= c.count; ++i) {
        const TZone* z = ZoneAt(c.zones, i);
        if (z && KeyChoosesZone(key, *z)) return Choose(c, i);
    }
    if (key == kc::Enter || key == kc::Esc) {
        InvertZoneNumber(c.zones, c.current);
        c.result = key == kc::Enter ? static_cast<int16_t>(c.current) : int16_t{-1};
        return Next::Done;
    }
    return Next::Wait;
}

Next OnMouse(Choice& c) {
    MouseStateRec m;
    MouseRead(m);
    if (m.left) {
        // The click may repaint the window (a drag, moved or not, a window brought
        // forward) or not: the highlight is taken off first and put on again after,
        // so that exactly one zone shows it either way.
        InvertZoneNumber(c.zones, c.current);
        int16_t dx = 0, dy = 0;
        const uint32_t hit = WinHitTest(m, dx, dy);
        if (hit & hrExposed) {
            Activate(c);
            return Next::Highlight;
        }
        if (hit & hrClose) {
            c.result = -1;
            return Next::Done;
        }
        if (hit != 0) return Next::Highlight;
        // The click hit no part of the window frame, so the highlight returns: both the Wait
        // result and the first inversion in FlashZone count on it being there.
        InvertZoneNumber(c.zones, c.current);
        const int zone = ZoneAtMouse(c.zones);
        return zone ? Choose(c, zone) : Next::Wait;
    }
    if (m.right) {
        InvertZoneNumber(c.zones, c.current);
        c.result = -1;
        return Next::Done;
    }
    if (m.middle) {
        const int zone = ZoneAtMouse(c.zones);
        // Off every zone the highlight simply stays where it is.
        if (!zone) return Next::Wait;
        // Makes the clicked zone current and leaves it plain; the Highlight returned below then
        // inverts it, whether or not help was shown.
        FlashZone(c.zones, kFlashMs, 0, c.current, zone);
        const int32_t topic = ZoneHelp(c.zones, zone);
        if (topic != 0 && Buttons().ZoneHelpViewer) {
            Buttons().ZoneHelpViewer(topic);
            Activate(c);
        }
        return Next::Highlight;
    }
    return Next::Wait;
}

// The mouse wheel in a loop that moves up and down (pull-downs, boxes): one zone a
// notch, as Up and Down would.
Next OnWheel(Choice& c, int notches) {
    const int key = notches > 0 ? kc::Up : kc::Down;
    if (!c.extended.Has(-key)) return Next::Wait;
    const uint16_t old = c.current;
    // Steps wrap, so with 5 zones three notches up from zone 2 go 1, 5, 4. Five notches come back
    // to 2, and the screen is left untouched.
    for (int i = 0; i < std::abs(notches); ++i)
        StepChoice(1, static_cast<int16_t>(c.count), c.current, c.chars, c.extended, key);
    if (c.current == old) return Next::Wait;
    InvertZoneNumber(c.zones, old);
    return Next::Highlight;
}

// Handles at most one event per call, keys before the wheel and the wheel before the buttons.
// Activation follows the idle procedures because they may leave another window selected, and the
// handlers rely on this window's view.
Next WaitStep(Choice& c) {
    RunIdleProcs();
    Activate(c);
    if (KeyAvailable()) return OnKey(c);
    if (const int notches = MouseWheel()) return OnWheel(c, notches);
    if (Mouse().MousePresent) return OnMouse(c);
    return Next::Wait;
}

void MoveMouseToZone(TListHead* zones, int n) {
    int16_t x, y, w, h;
    ZoneRect(zones, n, x, y, w, h);
    ScreenRec view;
    GrGetView(view);
    // Aims at the middle of the zone: view.x1 = 100, x = 10 and w = 21 give 120, the centre of
    // screen columns 110 ... 130.
    MouseMoveTo(view.x1 + x + w / 2, view.y1 + y + h / 2);
}

int ButtonHeightFor(double textHeight) {
    return static_cast<int>(std::lround(textHeight));
}

}  // namespace

void ButtonsInit() {
    NoteUnitStart("Buttons");
    Buttons().ButtonColours = TButtonColours{0, 1, 1, 0};
    Buttons().CurrentHelpTopic = 0;
    Buttons().ChoiceActive = false;
    // ZoneHelpViewer is the help viewer's to set (its start comes first): left alone.
}

void PickButtonColours() {
    // The other two sets use colour numbers 8, 14 and 15, which exist only with at least 16
    // colours.
    if (graph::GetMaxColor() < 15)
        Buttons().ButtonColours = TButtonColours{0, 1, 1, 0};
    else if (GrIsSwitch("/pc"))
        Buttons().ButtonColours = TButtonColours{15, 8, 15, 0};
    else
        Buttons().ButtonColours = TButtonColours{14, 8, 15, 0};
}

void AddZone(TListHead* zones, const TZone& zone) {
    // The zone is handed over as sizeof(TZone) raw bytes, so TZone must stay a plain record
    // without members that own memory.
    if (zones) ListAppendCopy(zones, &zone, sizeof(TZone));
}

const TZone* ZoneAt(TListHead* zones, int n) {
    if (!zones || n < 1 || n > zones->Count) return nullptr;
    return static_cast<const TZone*>(ListData(zones, n));
}

int16_t RunChoice(TListHead* zones, const TKeySet& chars, const TKeySet& extended,
                  uint32_t window) {
    if (!zones || zones->Count <= 0) return 0;
    Choice c{zones, chars, extended, window, zones->Count, 0};
    Activate(c);
    Buttons().ChoiceActive = true;
    int32_t start = zones->Position;
    if (start < 1) start = 1;
    if (start > c.count) start = c.count;
    c.current = static_cast<uint16_t>(start);
    MoveMouseToZone(zones, c.current);

    // Starting with Highlight makes the first pass draw the initial highlight and set the help
    // topic before any event is read.
    Next next = Next::Highlight;
    while (next != Next::Done) {
        if (next == Next::Highlight) {
            Buttons().CurrentHelpTopic = ZoneHelp(zones, c.current);
            InvertZoneNumber(zones, c.current);
        }
        next = WaitStep(c);
    }
    // Waits out a button still held from the choice or cancel and drops pending keys, so the
    // caller does not take them for new input.
    FlushInput();
    Buttons().ChoiceActive = false;
    zones->Position = 0;
    return c.result;
}

bool StepChoice(int16_t low, int16_t high, uint16_t& position, const TKeySet& chars,
                const TKeySet& extended, int key) {
    // Clamping comes before old is saved, so a position that was only brought into range does not
    // count as a move: 9 with high 4 becomes 4, and a key outside its set still returns false.
    if (static_cast<int>(position) > high) position = static_cast<uint16_t>(high);
    if (static_cast<int>(position) < low) position = static_cast<uint16_t>(low);
    if (key > 0 && !chars.Has(key)) return false;
    if (key < 0 && !extended.Has(-key)) return false;
    const uint16_t old = position;
    const int pos = position;
    switch (key) {
        case kc::Backspace:
        case kc::Left:
        case kc::PgUp:
        case kc::Up:
            position = static_cast<uint16_t>(pos > low ? pos - 1 : high);
            break;
        case kc::Tab:
        case kc::Space:
        case kc::PgDn:
        case kc::Right:
        case kc::Down:
            position = static_cast<uint16_t>(pos < high ? pos + 1 : low);
            break;
        case kc::Home:
            position = static_cast<uint16_t>(low);
            break;
        case kc::End:
            position = static_cast<uint16_t>(high);
            break;
        default:
            break;
    }
    return position != old;
}

void ZoneRect(TListHead* zones, int n, int16_t& x, int16_t& y, int16_t& width, int16_t& height) {
    x = y = width = height = 0;
    const TZone* z = ZoneAt(zones, n);
    if (!z) return;
    x = z->left;
    y = z->top;
    width = static_cast<int16_t>(z->right - z->left + 1);
    height = static_cast<int16_t>(z->bottom - z->top + 1);
}

int16_t ZoneKey(TListHead* zones, int n) {
    const TZone* z = ZoneAt(zones, n);
    return z ? z->key : int16_t{0};
}

int32_t ZoneHelp(TListHead* zones, int n) {
    const TZone* z = ZoneAt(zones, n);
    return z ? z->help : 0;
}

char ZoneHotLetter(TListHead* zones, int n) {
    const TZone* z = ZoneAt(zones, n);
    return z ? z->hotLetter : '\0';
}

void InvertZone(int x, int y, int width, int height) {
    // ZoneRect reports a missing zone as 0 by 0; without this test the width passed on would be
    // -1.
    if (width <= 0 || height <= 0) return;
    MouseHidden hidden;
    // GrInvertRect covers x ... x + width: exactly the zone's own pixels here.
    GrInvertRect(x, y, width - 1, height - 1);
}

void FlashZone(TListHead* zones, int delayMs, int dy, uint16_t& current, int next) {
    {
        MouseHidden hidden;
        // Expects current to be inverted already, at the same dy. The three inversions remove that
        // highlight, show next and remove it again, so no zone is highlighted on return, even when
        // next equals current.
        InvertZoneNumber(zones, current, dy);
        InvertZoneNumber(zones, next, dy);
        WaitMs(delayMs);
        InvertZoneNumber(zones, next, dy);
    }
    current = static_cast<uint16_t>(next);
}

int ZoneAtMouse(TListHead* zones) {
    if (!zones || !Mouse().MousePresent) return 0;
    MouseStateRec m;
    MouseRead(m);
    const int pressed = ZoneUnder(zones, m.x, m.y);
    FlushInput();
    MouseRead(m);
    const int released = ZoneUnder(zones, m.x, m.y);
    // Pressing on one zone and releasing on another gives 0, so dragging off a zone before letting
    // go withdraws the click.
    return pressed == released ? pressed : 0;
}

void DrawButton(const TButton& b) {
    // The font and its scale must be set before the caption is measured below, since the centring
    // uses those sizes.
    GrSetFont(b.font, graph::HorizDir, b.charSize);
    if (b.font != 0)
        GrSetCharSize(GrLayer().CharSizeX.Mult, GrLayer().CharSizeX.Div, GrLayer().CharSizeY.Mult,
                      GrLayer().CharSizeY.Div);
    int imageWidth = 0, imageHeight = 0;
    if (b.image != 0) {
        ImageExtent(b.image, imageWidth, imageHeight);
        ++imageWidth;
        ++imageHeight;
    }
    const int th = ButtonHeightFor(GrTextHeight(b.caption));
    const int tw = GrTextWidth(b.caption);
    const int dx = b.centred ? (b.width - tw) / 2 : 3;
    // A height of 20 and a text height of 8 give 7 pixels from the top, or 4 with a font other
    // than 0.
    int dy = (b.height - th) / 2 + 1;
    if (b.font != 0) dy -= 3;
    const int left = b.left, top = b.top;
    const int right = left + b.width - 1, bottom = top + b.height - 1;

    MouseHidden hidden;
    graph::SetFillPattern(b.pattern, b.colours.Fill);
    GrBar(left, top, right, bottom);
    graph::SetColor(b.colours.Caption);
    GrOutTextXY(left + dx, top + dy, b.caption);
    // For a width of 100 and an imageWidth of 20 the image starts at left + 78 and ends at left +
    // 97, just inside the two dark columns at 98 and 99.
    if (b.image != 0) PutBlock(left + b.width - 2 - imageWidth, top + 2, b.image, graph::CopyPut);
    graph::SetColor(b.colours.Light);
    GrLine(left, top, right, top);
    GrLine(left, top, left, bottom - 1);
    GrLine(left + 1, top + 1, left + 1, bottom - 1);
    graph::SetColor(b.colours.Dark);
    GrLine(left, bottom, right, bottom);
    GrLine(right - 1, top + 1, right - 1, bottom - 1);
    // Drawn after the light top line, so the top right corner pixel ends up dark. The side edges
    // are two pixels thick, the top and bottom ones one.
    GrLine(right, top, right, bottom);
}
