// The program's screen over the toolkit: the frame's start-up steps with this
// program's own settings, the desktop, and the main window "Градиентный метод !"
// that shows the result table and the point form; the windows a command leaves
// open; the return to text mode at the end.
#pragma once

// The frame settings this program sets for itself (a key click of 5, ClearColor
// 15, no desktop pattern, the buttons "~Д~а" and "~Н~ет", the help viewer's and
// the messages' help topics), the frame's start-up (switches, graphics, fonts,
// the desktop, the switches once more, the title band's height), window
// backgrounds saved and no full redraw; then MainWindow opened with the viewer's
// draw pair (MainViewerPair).
void OpenProgramScreen();

// The dialogs' grey (colour 7) as the drawing colour, which the result table is
// shown and written in whatever drew last.
void UseTableColour();

// MainWindow as the drawing target; and released from it.
void SelectMainWindow();
void ReleaseMainWindow();

// The number of windows open, and the windows beyond the first `count` closed
// (the newest first), as a command that could not finish leaves them.
int OpenWindowCount();
void CloseWindowsAbove(int count);

// Mouse reset, every window closed, a pause, the console back in text mode.
void ShutDown();
