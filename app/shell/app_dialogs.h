// The application's dialogs served by the toolkit: the frame's input window, the
// message boxes and the text viewer in the main window. Installed at start-up.
#pragma once

#include "app/shell/dialog_seam.h"

class ToolkitDialogs : public AppDialogs {
  public:
    std::string InputLine(const std::string& title, const std::string& prompt,
                          const std::string& hint, const std::string& text, int maxLength,
                          bool& cancelled) override;
    int ChoiceBox(const std::string& title, const std::string& text, int defaultButton) override;
    void InfoBox(const std::string& title, const std::string& text) override;
    // On the status line, after its label.
    void StatusNote(const std::string& text) override;
    // Shows the list in MainWindow until the user leaves the viewer.
    void ViewText(TListHead* list) override;
};

// Installs the toolkit dialogs with SetAppDialogs.
void AppDialogsInit();
