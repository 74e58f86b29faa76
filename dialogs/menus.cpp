// Menus and the status line.
#include "dialogs/menus.h"

#include <algorithm>
#include <cmath>

#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "gdi/mouse.h"
#include "support/contract.h"
#include "support/cp866.h"
#include "support/exitchain.h"
#include "support/strutil.h"
#include "windows/windowsl.h"

// Lays out, draws and runs a menu bar or a pull-down menu, and keeps the status line at the bottom
// of the screen. Opening a menu measures its titles in the menu font, creates the window and turns
// the items into a zone list, which drawing and input then share. RunMenu keeps the menu open and
// hands commands to the handler; PickMenu takes one choice and closes first. The item height and
// the status window are common to every menu, so the last menu opened sets the height.
const std::string StatusLabel = " Градиентный метод │ "_cp;

MenusState& Menus() {
    static MenusState state;
    return state;
}

namespace {

constexpr int kFrameV = 2;     // vertical frame thickness the layout counts with
constexpr int kFrameSide = 4;  // side frame thickness
constexpr uint8_t kBackPattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
constexpr uint8_t kItemPattern[8] = {0xDF, 0xFF, 0xFD, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF};

int Rounded(double v) {
    return static_cast<int>(std::lround(v));
}

bool ValidKind(const TMenu& menu) {
    return menu.kind == MenuBar || menu.kind == MenuPullDown;
}

// Items are reached through this count, so a larger one is cut to MaxMenuItems and the loops stay
// inside the array.
int ItemCount(const TMenu& menu) {
    if (!ContractHolds(menu.count <= MaxMenuItems, "Menus: a menu holds at most 10 items"))
        return MaxMenuItems;
    return menu.count;
}

int TallestTitle(const TMenu& menu) {
    int tallest = 0;
    for (int i = 0; i < ItemCount(menu); ++i)
        tallest = std::max(tallest, Rounded(GrTextHeight(menu.items[i].title)));
    return tallest;
}

int WidestTitle(const TMenu& menu) {
    int widest = 0;
    for (int i = 0; i < ItemCount(menu); ++i)
        widest = std::max(widest, GrTextWidth(menu.items[i].title));
    return widest;
}

// Both edges belong to the view, hence the + 1. Without a window the answer is 0.
int ClientWidth(const TMenu& menu) {
    const WindowRec* w = WinFind(menu.window);
    return w ? w->Core.ClientView.x2 - w->Core.ClientView.x1 + 1 : 0;
}

int ClientHeight(const TMenu& menu) {
    const WindowRec* w = WinFind(menu.window);
    return w ? w->Core.ClientView.y2 - w->Core.ClientView.y1 + 1 : 0;
}

// Needs the menu font selected, since the item height comes from the tallest title: 16 pixels give
// 21, and the window then takes 21 + 4 rows. A right edge of 0 means the last column of the
// screen.
void OpenBar(TMenu& menu) {
    Menus().MenuItemHeight = static_cast<int16_t>(TallestTitle(menu) + 5);
    if (menu.right == 0) menu.right = static_cast<int16_t>(graph::GetMaxX());
    menu.bottom = static_cast<int16_t>(menu.top + Menus().MenuItemHeight - 1 + 2 * kFrameV);
    menu.window = WinCreate(menu.left, menu.top, menu.right, menu.bottom, "", "", wsPlain);
    WinOpen(menu.window);
    menu.visible = static_cast<uint8_t>(ItemCount(menu));
    GrLayer().WorkArea.y1 = static_cast<int16_t>(Menus().MenuItemHeight + 1);
}

// The width is that of the widest title plus 43: for 100 pixels it is 143, and right becomes left
// + 142, because the edge itself belongs to the window.
void OpenPullDown(TMenu& menu) {
    const int width = WidestTitle(menu) + 2 * kFrameSide + 35;
    Menus().MenuItemHeight = static_cast<int16_t>(TallestTitle(menu) + 5);
    const int height = menu.firstItemY + 2 * 2 + ItemCount(menu) * (Menus().MenuItemHeight + 4) +
                       WinMetric().ButtonHeight + 2;
    menu.right = static_cast<int16_t>(menu.left + width - 1);
    menu.bottom = static_cast<int16_t>(menu.top + height - 1);
    menu.window = WinCreate(menu.left, menu.top, menu.right, menu.bottom, "", "", wsClose);
    WinOpen(menu.window);
    // A window cut by the work area shows only the items that fit.
    menu.visible = static_cast<uint8_t>(
        std::min(ItemCount(menu), std::max(0, ClientHeight(menu) / Menus().MenuItemHeight)));
}

// The item chosen (with a command) or a cancel, as RunChoice answers.
int16_t ChooseItem(TMenu& menu, const TKeySet& chars, const TKeySet& extended) {
    // The choice starts on the item taken last. The caller must have checked that zones is not
    // null.
    menu.zones->Position = menu.current;
    return RunChoice(menu.zones, chars, extended, menu.window);
}

// Command 0 stands for no command, and a null handler is allowed; in both cases nothing is called.
void CallHandler(CommandHandlerProc handler, int16_t command) {
    if (handler && command != 0) handler(command);
}

}  // namespace

void MenusInit() {
    NoteUnitStart("Menus");
    // The whole record is replaced, the status window's handle included, without closing a window;
    // call it before the first menu opens.
    Menus() = MenusState{};
}

// Text is measured in the font currently selected, so this must run before any title or status
// text is measured as well as before it is drawn.
void SelectMenuFont() {
    GrSetFont(GrLayer().Fonts.Menu.Font, graph::HorizDir, GrLayer().Fonts.Menu.Size);
    if (GrLayer().Fonts.Menu.Font != 0)
        GrSetCharSize(GrLayer().CharSizeX.Mult, GrLayer().CharSizeX.Div, GrLayer().CharSizeY.Mult,
                      GrLayer().CharSizeY.Div);
}

uint8_t MenuTitleWidth(const TMenu& menu, int n) {
    if (!ContractHolds(n >= 1 && n <= ItemCount(menu), "MenuTitleWidth: the menu has no such item"))
        return 0;
    // Kept in 8 bits: titles must be narrower than 256 pixels.
    return static_cast<uint8_t>(GrTextWidth(menu.items[n - 1].title));
}

// Items count from 1. In a bar each starts after the widths and gaps of those before it: with left
// 0, titles of 40 and 60 pixels and gap 20, item 2 gets x 60 and width 69. A gap under 9 would
// make neighbouring zones overlap. In a pull-down, item height 21 and firstItemY 5 put item 3 at y
// 51.
void MenuItemPos(const TMenu& menu, int n, int16_t& x, int16_t& y, int16_t& width) {
    if (menu.kind == MenuBar) {
        int left = menu.left;
        for (int j = 1; j < n; ++j) left += MenuTitleWidth(menu, j) + menu.gap;
        x = static_cast<int16_t>(left);
        y = menu.top;
        width = static_cast<int16_t>(MenuTitleWidth(menu, n) + 9);
    } else {
        x = 10;
        y = static_cast<int16_t>((Menus().MenuItemHeight + 2) * (n - 1) + menu.firstItemY);
        width = static_cast<int16_t>(ClientWidth(menu) - 20);
    }
}

// Zone n must stay item n: drawing and choosing both use the zone number as the item number. Run
// it after the window is opened, because the positions need the item height and, in a pull-down,
// the client width.
void BuildMenuZones(TMenu& menu) {
    if (!menu.zones) ListNew(menu.zones);
    if (!menu.zones) return;
    ListClear(menu.zones);
    SelectMenuFont();
    for (int n = 1; n <= ItemCount(menu); ++n) {
        int16_t x, y, width;
        MenuItemPos(menu, n, x, y, width);
        const TMenuItem& item = menu.items[n - 1];
        TZone z;
        z.left = x;
        z.top = y;
        z.right = static_cast<int16_t>(x + width - 1);
        z.bottom = static_cast<int16_t>(y + Menus().MenuItemHeight - 1);
        z.key = item.key;
        z.help = item.help;
        z.hotLetter = UpChar(HotLetter(item.title));
        AddZone(menu.zones, z);
    }
}

void DrawMenuItem(TMenu& menu, int n) {
    if (!ContractHolds(n >= 1 && n <= ItemCount(menu), "DrawMenuItem: the menu has no such item"))
        return;
    const TMenuItem& item = menu.items[n - 1];
    TButton b;
    ZoneRect(menu.zones, n, b.left, b.top, b.width, b.height);
    b.colours = Buttons().ButtonColours;
    std::copy(std::begin(kItemPattern), std::end(kItemPattern), b.pattern);
    b.caption = item.title;
    b.centred = false;
    b.image = item.image;
    b.font = GrLayer().Fonts.Menu.Font;
    b.charSize = GrLayer().Fonts.Menu.Size;
    // Stays set: later message boxes draw their hot letters in it too.
    GrLayer().HotColor = menu.hotColour;
    DrawButton(b);

    std::string plain = item.title;
    const int hot = HotLetterPos(plain);
    // The position counts from 1; one outside the text leaves the item without an underline.
    if (hot < 1 || hot > static_cast<int>(plain.size())) return;
    const int x0 = b.left + 3 + GrTextWidth(plain.substr(0, static_cast<size_t>(hot - 1)));
    // Two rows above the button's last one: top 10 and height 21 end at row 30, and the line lies
    // at 28.
    const int y = b.top + b.height - 3;
    MouseHidden hidden;
    graph::SetColor(menu.hotColour);
    GrLine(x0, y, x0 + GrTextWidth(plain.substr(static_cast<size_t>(hot - 1), 1)), y);
}

void DrawMenu(TMenu& menu) {
    if (!menu.zones) return;
    MouseHidden hidden;
    GrFillView(kBackPattern, menu.backColour);
    // Bounded by both counts, as the window may have room for fewer items than there are zones.
    for (int n = 1; n <= menu.visible && n <= menu.zones->Count; ++n) DrawMenuItem(menu, n);
}

// Finds the menu that OpenMenu attached to this procedure; with none attached it draws nothing.
void RedrawMenu(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    if (auto* menu = static_cast<TMenu*>(WinDrawData(core, RedrawMenu, MenuAttachment)))
        DrawMenu(*menu);
}

// The order matters: the font comes before the measuring, and the window opening sets the item
// height that the status line and the zones use.
void OpenMenu(TMenu& menu) {
    if (!ValidKind(menu)) return;
    MouseHidden hidden;
    SelectMenuFont();
    graph::SetTextJustify(graph::LeftText, graph::TopText);
    SetTitleBarHeight();
    if (menu.kind == MenuBar)
        OpenBar(menu);
    else
        OpenPullDown(menu);
    if (WinFind(menu.window)) {
        const int slot = WinAddDraw(menu.window, RedrawMenu, nullptr);
        // The window is given the address of the caller's own TMenu, so the menu must stay in
        // place until CloseMenu.
        if (slot > 0) WinAttach(menu.window, slot, &menu, MenuAttachment);
    }
    // Created with the first menu and left open by CloseMenu, so later menus reuse it.
    if (Menus().StatusWindow == 0) {
        const int maxX = graph::GetMaxX(), maxY = graph::GetMaxY();
        OpenStatusLine(ScreenRec{0, static_cast<int16_t>(maxY - Menus().MenuItemHeight + 1),
                                 static_cast<int16_t>(maxX), static_cast<int16_t>(maxY)});
    }
    ShowStatus(StatusLabel, 0, 0);
    BuildMenuZones(menu);
    // The items are on the screen before anything waits for input.
    WinSelect(menu.window);
    DrawMenu(menu);
}

void CloseMenu(TMenu& menu) {
    if (menu.window) {
        MouseHidden hidden;
        WinClose(menu.window);
    }
    menu.window = 0;
    if (menu.zones) ListDispose(menu.zones);
}

void RunMenu(TMenu& menu, CommandHandlerProc handler) {
    if (!ValidKind(menu)) return;
    OpenMenu(menu);
    const TKeySet chars{kc::Backspace, kc::Tab, kc::Space};
    const TKeySet extended{kc::Home, kc::Left, kc::Right, kc::End};
    for (;;) {
        // A command already pending, even one set before the call, runs before any waiting.
        if (menu.command != 0) {
            const int16_t command = menu.command;
            // Cleared before the call, so that a command the handler stores here is kept and runs
            // next.
            menu.command = 0;
            CallHandler(handler, command);
            WinSelect(menu.window);
            continue;
        }
        if (!menu.zones) break;
        const int16_t chosen = ChooseItem(menu, chars, extended);
        if (chosen > 0 && chosen <= ItemCount(menu)) {
            menu.current = chosen;
            menu.command = menu.items[chosen - 1].command;
        } else if (chosen == 0) {
            break;  // nothing to choose from: waiting would never end
        } else if (menu.kind == MenuPullDown) {
            break;
        }
    }
    CloseMenu(menu);
}

// Returns the chosen command, or 0 after a cancel. An item whose command is 0 does not end the
// choice.
int16_t PickMenu(TMenu& menu, CommandHandlerProc handler) {
    if (!ValidKind(menu)) return 0;
    OpenMenu(menu);
    const TKeySet chars{kc::Backspace, kc::Tab, kc::Space};
    const TKeySet extended{kc::Home, kc::Up, kc::End, kc::Down};
    int16_t command = 0;
    while (menu.zones) {
        const int16_t chosen = ChooseItem(menu, chars, extended);
        if (chosen > 0 && chosen <= ItemCount(menu)) {
            menu.current = chosen;
            command = menu.items[chosen - 1].command;
            if (command != 0) break;
        } else if (chosen == 0 || menu.kind == MenuPullDown) {
            break;
        }
    }
    // Closed before the handler runs, unlike in RunMenu, so the command starts with the menu off
    // the screen.
    CloseMenu(menu);
    CallHandler(handler, command);
    menu.command = 0;
    return command;
}

void OpenStatusLine(const ScreenRec& rect) {
    if (Menus().StatusWindow != 0) return;
    Menus().StatusWindow = WinCreate(rect.x1, rect.y1, rect.x2, rect.y2, "", "", wsPlain);
    WinOpen(Menus().StatusWindow);
    WinAddDraw(Menus().StatusWindow, RedrawStatusLine, nullptr);
    Menus().StatusText.clear();
    // The work area ends just above the line: a top of 459 gives 458.
    GrLayer().WorkArea.y2 = static_cast<int16_t>(rect.y1 - 1);
}

void ShowStatus(const std::string& text, uint8_t, uint8_t) {
    if (Menus().StatusWindow == 0) return;
    WinSelect(Menus().StatusWindow);
    DrawStatusBar(text);
    WinRelease(Menus().StatusWindow);
}

void DrawStatusBar(const std::string& text) {
    const std::string shown = text;  // may be StatusText itself
    SelectMenuFont();
    const int h = Rounded(GrTextHeight(shown)) + 6;
    // Remembered so that a redraw without an attached label can repeat the last text.
    Menus().StatusText = shown;
    ScreenRec previous;
    GrGetView(previous);
    const int maxX = graph::GetMaxX(), maxY = graph::GetMaxY();
    // The button is placed in screen coordinates, so the view becomes the whole screen for the
    // drawing and the caller's view is put back afterwards.
    GrSetView(0, 0, maxX, maxY);
    TButton b;
    b.left = 1;
    b.top = static_cast<int16_t>(maxY - h + 1);
    b.width = static_cast<int16_t>(maxX);
    b.height = static_cast<int16_t>(h);
    b.colours = Buttons().ButtonColours;
    std::copy(std::begin(kItemPattern), std::end(kItemPattern), b.pattern);
    b.caption = shown;
    b.centred = false;
    b.font = GrLayer().Fonts.Menu.Font;
    b.charSize = GrLayer().Fonts.Menu.Size;
    DrawButton(b);
    GrPutView(previous);
}

// An attached label takes precedence and, through DrawStatusBar, also becomes the remembered text.
void RedrawStatusLine(WinCore& core, int16_t, int16_t, int16_t, int16_t) {
    const auto* label =
        static_cast<const std::string*>(WinDrawData(core, RedrawStatusLine, LabelAttachment));
    DrawStatusBar(label ? *label : Menus().StatusText);
}
