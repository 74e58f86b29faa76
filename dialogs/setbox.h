// Message boxes: a modal window in the middle of the screen with lines of text and
// a column of full-width buttons, all passed as one string in the box text form
// (support/boxtext.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/buttons.h"
#include "support/boxtext.h"
#include "windows/winsman.h"

constexpr int MaxBoxLine = 90;  // characters of a line that are used
constexpr int MaxBoxButtons = 50;
constexpr int MaxBoxLabel = 27;

// Text from outside (a file name, a received message) for one line of a box: its
// control bytes (line ends, button marks) become spaces and its "~" marks nothing.
std::string BoxLiteral(std::string_view text);
// The same for a text that may be long: lines (CR between them) each of which fits
// a box on the screen in the dialog font, broken after blanks where there are some
// and inside a word only where a word alone is too wide.
std::string BoxLiteralLines(std::string_view text);

// The message boxes' state (the unit's name is its box procedure's, SetBox).
struct SetBoxState {
    // Captions of the two buttons the yes/no boxes append ("Yes" and "No" at start).
    std::string YesLabel = "Yes", NoLabel = "No";
    // Help topic of the buttons of the boxes opened from now on; 0 (at start) none.
    int32_t BoxHelpTopic = 0;
};
SetBoxState& Boxes();

// Starts fresh: YesLabel "Yes", NoLabel "No".
void SetBoxInit();

// One line of a box text (numbered from 1): its characters without BS, cut to 90.
struct TBoxLine {
    std::string text;
    char kind = BoxTextLine;  // BoxTextLine or BoxButtonLine
    bool centred = true;      // false when the line held a BS
};
// False (and an empty text line) when line n is not there.
bool BoxLine(const std::string& text, int n, TBoxLine& line);
// One more than the CR and SO characters; 0 for an empty text.
int BoxLineCount(const std::string& text);

// The box, for one call only.
struct TBox {
    uint32_t window = 0;
    int16_t style = 0;
    int16_t width = 0, height = 0;
    int16_t screenWidth = 0, screenHeight = 0;  // GetMaxX, GetMaxY when measured
    int16_t left = 0, top = 0;
    int16_t lineX = 0;
    std::string text;   // at most 255 characters
    std::string title;  // at most 255 characters
    uint8_t buttonCount = 0;
    int16_t choice = 0;
    TListHead* zones = nullptr;  // one zone per button, in text order; owned
    TButton buttons[MaxBoxButtons];
};

// Top of line i in the client area; line 255 gives the height of the whole text.
int BoxLineTop(const TBox& box, int i);
// The widest line in pixels, "~" not counted.
int BoxTextWidth(const TBox& box);
void MeasureBox(TBox& box);
void LayoutBox(TBox& box);
void BuildBoxZones(TBox& box);
// Opens the box window, dy pixels taller than measured (-8 choosing, +8 waiting).
void SetBox(TBox& box, int dy);
void DrawBoxContents(TBox& box);
void RedrawBox(WinCore& core, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void CloseBox(TBox& box);

// The chosen button (button lines counted from 1), 0 for a cancel or when no
// memory was left. Default 0 counts as 1, above the button count as the last.
// A text without any button only waits for a key or a click, and answers 0.
uint8_t ChoiceBoxStyled(const std::string& title, const std::string& text, uint8_t defaultButton,
                        uint32_t style);
uint8_t ChoiceBox(const std::string& title, const std::string& text, uint8_t defaultButton);
// Buttons YesLabel and NoLabel appended: 1 yes, 2 no, 0 cancelled.
uint8_t YesNoBoxStyled(const std::string& title, const std::string& text, uint8_t defaultButton,
                       uint32_t style);
uint8_t YesNoBox(const std::string& title, const std::string& text, uint8_t defaultButton);
// The text, an empty line and the button "O'kay".
void InfoBox(const std::string& title, const std::string& text);
// Shows the text until a key or a mouse button is pressed (buttons cannot be chosen).
void WaitBox(const std::string& title, const std::string& text);
