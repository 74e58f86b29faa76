// Choice lists and 3-D buttons: the zones that message boxes, menus and the viewer
// offer for choosing, the selection loop RunChoice that highlights one zone by
// inversion and ends on Enter, a hot letter, a zone key, the mouse or a cancel.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "support/lists.h"
#include "windows/saveimg.h"

// One choosable thing. The rectangle is in the owner window's client coordinates,
// edges included.
struct TZone {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    int16_t key = 0;        // key code that chooses the zone directly; 0 for none
    int32_t help = 0;       // help topic; 0 for none
    char hotLetter = '\0';  // '\0' for none
};

// Caption, fill, light edge and dark edge colours of a button.
struct TButtonColours {
    uint8_t Caption = 0, Fill = 1, Light = 1, Dark = 0;
};

constexpr int MaxButtonCaption = 108;

struct TButton {
    int16_t left = 0, top = 0, width = 0, height = 0;  // viewport coordinates
    TButtonColours colours;
    uint8_t pattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // set bits in Fill
    bool centred = false;   // else the caption starts 3 pixels from the left edge
    std::string caption;    // hot-letter markup; at most 108 characters
    ImageHandle image = 0;  // drawn at the right end; 0 for none
    uint8_t font = 0, charSize = 0;
};

// A set of 256 codes: character codes, or the scan codes of extended keys (the key
// code's absolute value). RunChoice treats the keys in its two sets as navigation.
struct TKeySet {
    uint8_t Bits[32] = {};
    TKeySet() = default;
    TKeySet(std::initializer_list<int> codes) {
        for (int c : codes) Add(c);
    }
    void Add(int code) {
        if (code < 0) code = -code;
        if (code < 256) Bits[code / 8] = static_cast<uint8_t>(Bits[code / 8] | (1u << (code % 8)));
    }
    bool Has(int code) const {
        if (code < 0) code = -code;
        return code < 256 && ((Bits[code / 8] >> (code % 8)) & 1u);
    }
};

// Shows the help topic of a zone chosen with the middle button; false when it has
// none to show. Installed by the help viewer; nil = no help available.
using ZoneHelpProc = bool (*)(int32_t topic);

struct ButtonsState {
    TButtonColours ButtonColours;  // defaults for new buttons
    int32_t CurrentHelpTopic = 0;  // topic of the zone RunChoice highlights
    bool ChoiceActive = false;     // true while RunChoice runs
    ZoneHelpProc ZoneHelpViewer = nullptr;
};
ButtonsState& Buttons();

// Starts fresh: ButtonColours (0, 1, 1, 0), no topic, not active, no help viewer.
void ButtonsInit();
// After the graphics mode is set: (0, 1, 1, 0) below 16 colours, (15, 8, 15, 0)
// with the switch "/pc", otherwise (14, 8, 15, 0).
void PickButtonColours();

// A zone list is a list (support/lists.h) of TZone copies; its Position is the
// current zone. Appends a copy of the zone.
void AddZone(TListHead* zones, const TZone& zone);
// The zone numbered n (1 ... Count), nil when the list or the zone is missing.
const TZone* ZoneAt(TListHead* zones, int n);

// The selection loop. Highlights zone Position (0 counts as 1, above Count as
// Count), activates `window` (0 = none) and re-activates it after every event.
// Returns the chosen zone number, -1 for a cancel (Esc, right button, close area),
// 0 when the list is missing or empty. The list's Position is 0 afterwards.
int16_t RunChoice(TListHead* zones, const TKeySet& chars, const TKeySet& extended, uint32_t window);

// Moves position (clamped into low ... high first) by a navigation key that is in
// its set: Backspace, Left, PgUp, Up back (wrapping to high); Tab, Space, PgDn,
// Right, Down on (wrapping to low); Home low; End high. True when it changed.
bool StepChoice(int16_t low, int16_t high, uint16_t& position, const TKeySet& chars,
                const TKeySet& extended, int key);

// Zone n as x, y and the width and height in pixels (edges included); all 0 when
// the list or the zone is missing.
void ZoneRect(TListHead* zones, int n, int16_t& x, int16_t& y, int16_t& width, int16_t& height);
int16_t ZoneKey(TListHead* zones, int n);
int32_t ZoneHelp(TListHead* zones, int n);
char ZoneHotLetter(TListHead* zones, int n);

// Inverts the pixels of the rectangle (viewport coordinates, as ZoneRect gives
// it) with the mouse cursor hidden; a second call restores them.
void InvertZone(int x, int y, int width, int height);
// Un-highlights zone `current` (moved down by dy), highlights `next` for delay
// milliseconds and un-highlights it; current := next.
void FlashZone(TListHead* zones, int delayMs, int dy, uint16_t& current, int next);
// The zone under the mouse both when a button is down now and when all buttons
// have been released (waits for that); 0 when none, different or no mouse.
int ZoneAtMouse(TListHead* zones);

// Draws the button in the current viewport.
void DrawButton(const TButton& button);
