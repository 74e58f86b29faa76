// Key presses from a web page: a browser's keyboard event (its `code`, the physical
// key; its `key`, what the press means in the user's layout; the modifier state)
// as a key press of our own form. A pure function, so the browser host's keyboard
// is tested without a browser.
#pragma once

#include <string_view>

#include "platform/keymap.h"

namespace host {

// The modifier state of a browser keyboard event.
enum : unsigned {
    kDomShift = 1,
    kDomCtrl = 2,
    kDomAlt = 4,
    kDomAltGraph = 8,  // AltGr: the layout's third level, types characters
    kDomMeta = 16,
};

// The press as the program takes it; false when it gives the program nothing (a
// modifier alone, a dead key, a Meta chord, F11 and F12, which stay the browser's
// full screen and developer tools) or is a browser key the program has no use for
// (zoom, the address bar, the browser's menus, history, printing, paste: the Ctrl
// and Alt letters other than the program's, F10), so that the page leaves it to the
// browser.
// A press that types one character without Ctrl or Alt gives that character, so a
// Russian layout types Cyrillic; Ctrl and Alt chords are taken from the physical
// key (Alt+X, Ctrl+Y whatever the layout); named keys (F1, the arrows, Enter ...)
// from `key`, so the keypad follows Num Lock as the browser reports it.
bool KeyFromDom(std::string_view code, std::string_view key, unsigned mods, KeyInput& out);

}  // namespace host
