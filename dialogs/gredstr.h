// The one-line edit field: edits a string in place inside a window with a red
// XOR cursor, insert or overwrite typing (the keyboard's Insert toggle), word and
// case commands; ends on Enter, Esc or a mouse click. Also the label draw procedure
// of prompt windows and the five dialog hooks through which the dialogs are offered.
#pragma once

#include <cstdint>
#include <string>

#include "support/lists.h"
#include "windows/winsman.h"

// Edits `text` at (x, y) of the window's client area in maxLength cells (1 ... 255;
// a longer text is cut). escaped: ended by Esc or the right button. exitMask: the
// WinHitTest results that end the edit as accepted; mouseReport: the hit result of
// the click that ended it, 0 otherwise. A left click that hits no window part
// accepts too. The text comes back without trailing blanks, also when escaped; the
// field stays drawn (without cursor). A field wider than the window shows the part
// of its text around the cursor and scrolls with it.
void GrEdStr(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
             uint32_t exitMask, uint32_t& mouseReport, uint32_t window);
// GrEdStr ending also on the close area (hrClose), the mouse report dropped.
void InputField(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
                uint32_t window);
// The same fields for a text that is a proposal (the last value, a default name):
// it is shown selected, in inverse colours; the first character typed replaces
// all of it, any other key first removes the selection and then acts as usual.
void GrEdStrProposed(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
                     uint32_t exitMask, uint32_t& mouseReport, uint32_t window);
void InputFieldProposed(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
                        uint32_t window);

// Draw procedure: the string attached to its pair with type 8 at (0, 0), in the
// window's own font when the window has a drawing state.
void RedrawLabel(WinCore& core, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// ---- Dialog hooks ---------------------------------------------------------------
using EditFieldProc = void (*)(int16_t x, int16_t y, uint8_t maxLength, std::string& text,
                               bool& escaped, uint32_t exitMask, uint32_t& mouseReport,
                               uint32_t window);
using InputFieldProc = void (*)(int16_t x, int16_t y, uint8_t maxLength, std::string& text,
                                bool& escaped, uint32_t window);
using ViewTextProc = void (*)(TListHead* list, uint32_t& window);
using ChooseLineProc = int16_t (*)(TListHead* list, bool& escaped, int font, uint32_t& window);
using EditLinesProc = int16_t (*)(TListHead* list, TListHead* editList, bool& escaped,
                                  uint32_t& window);

// The edit field's state and the dialog hooks (the unit's name is its field's, GrEdStr).
struct GrEdStrState {
    // Key code of the last key the edit field (or the text viewer) read; 0 when the
    // field ended by a click that matched the exit mask.
    int16_t LastExitKey = 0;
    EditFieldProc EditHook = nullptr;
    InputFieldProc InputHook = nullptr;
    ViewTextProc ViewTextHook = nullptr;
    ChooseLineProc ChooseLineHook = nullptr;
    EditLinesProc EditLinesHook = nullptr;
};
GrEdStrState& EditField();

// The text-mode versions the hooks hold before the graphics dialogs start: the
// field reads a line from standard input at text column x, row y and keeps its
// first maxLength - 1 characters; the viewer writes the lines to standard output.
void TextEditField(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
                   uint32_t exitMask, uint32_t& mouseReport, uint32_t window);
void TextInputField(int16_t x, int16_t y, uint8_t maxLength, std::string& text, bool& escaped,
                    uint32_t window);

// Starts fresh: LastExitKey 0, every hook on its text-mode version, then EditHook
// and InputHook on GrEdStr and InputField. The viewer's start sets its own three.
void GrEdStrInit();
