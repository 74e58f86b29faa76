// Menus: the menu bar and pull-downs described by stored records, the main loop
// RunMenu that hands every chosen command to a handler, PickMenu for one choice,
// and the status line at the bottom of the screen.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/buttons.h"
#include "windows/winsman.h"

constexpr int MaxMenuItems = 10;
constexpr uint8_t MenuBar = 1, MenuPullDown = 2;  // TMenu::kind

struct TMenuItem {
    std::string title;      // hot-letter markup, at most 36 characters
    std::string hint;       // at most 80 characters; stored, not shown
    ImageHandle image = 0;  // drawn at the right end of the item; 0 = none
    int32_t help = 0;       // help topic; 0 = none
    int16_t key = 0;        // key code that chooses the item; 0 = none
    int16_t command = 0;    // handed to the handler; an item with 0 cannot be chosen
};

// A menu. The run-time fields are 0 in a stored record and filled while it is open.
struct TMenu {
    uint8_t kind = 0;            // MenuBar or MenuPullDown; the menu calls ignore others
    std::string name;            // identifies the record; at most 18 characters
    int16_t left = 0;            // screen x; for a bar also the client x of the first item
    int16_t top = 0;             // screen y; for a bar also the client y of the items
    int16_t right = 0;           // bar: 0 = GetMaxX; pull-down: computed
    int16_t bottom = 0;          // computed
    int16_t firstItemY = 0;      // pull-down: client y of the first item
    uint8_t count = 0;           // items in use, 1 ... 10
    uint8_t visible = 0;         // run time: items painted
    uint8_t gap = 0;             // bar: pixels between item titles
    int16_t current = 1;         // highlighted item, kept between runs
    int16_t command = 0;         // run time: command waiting for the handler
    uint8_t hotColour = 12;      // hot letters and their underline
    uint8_t backColour = 1;      // background pattern of the menu window
    uint32_t window = 0;         // run time
    TListHead* zones = nullptr;  // run time; owned while open
    TMenuItem items[MaxMenuItems];
};

// The command handlers: one command number.
using CommandHandlerProc = void (*)(int16_t command);

// The label the status line always shows.
extern const std::string StatusLabel;

struct MenusState {
    int16_t MenuItemHeight = 13;  // set by every menu that opens; 13 at start
    uint32_t StatusWindow = 0;    // 0 until the first menu opens; never closed
    std::string StatusText;       // text last drawn on the status line
};
MenusState& Menus();

// Starts fresh: MenuItemHeight 13, no status line, StatusText empty.
void MenusInit();

// Opens the window, the status line the first time, builds the zones and paints
// the items. WorkArea is narrowed below the bar and above the status line.
void OpenMenu(TMenu& menu);
// Takes the window off the screen; the status line stays.
void CloseMenu(TMenu& menu);

// The main loop: every chosen item's command goes to the handler while the menu
// stays on the screen. A bar never returns (the program ends from a handler); a
// pull-down returns when cancelled. A nil handler is never called.
void RunMenu(TMenu& menu, CommandHandlerProc handler);
// One choice: the menu is closed, the handler gets the command (when not 0), and
// the command is returned; 0 when a pull-down is cancelled or the kind is not valid.
int16_t PickMenu(TMenu& menu, CommandHandlerProc handler);

// Item geometry in the menu window's client coordinates.
void MenuItemPos(const TMenu& menu, int n, int16_t& x, int16_t& y, int16_t& width);
// Width of the title without "~", kept in 8 bits as the records assume.
uint8_t MenuTitleWidth(const TMenu& menu, int n);
void BuildMenuZones(TMenu& menu);
void DrawMenu(TMenu& menu);
void DrawMenuItem(TMenu& menu, int n);
void RedrawMenu(WinCore& core, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Selects the menu font (with the user character scale for a stroked font).
void SelectMenuFont();

// Status line: the window on the rectangle (screen coordinates), once.
void OpenStatusLine(const ScreenRec& rect);
// Draws the text on the status line; the colours are not used.
void ShowStatus(const std::string& text, uint8_t colour1, uint8_t colour2);
void DrawStatusBar(const std::string& text);
// Draws the string attached with type 8, else StatusText.
void RedrawStatusLine(WinCore& core, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
