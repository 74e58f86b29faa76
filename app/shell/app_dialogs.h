// The application's dialogs served by the toolkit: the frame's input window, the
// message boxes, and the text viewer and the point form in the main window.
// Installed at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/dialog_seam.h"

class HelpContext;

class ToolkitDialogs : public AppDialogs {
  public:
    ~ToolkitDialogs() override;
    std::string InputLine(const std::string& title, const std::string& prompt,
                          const std::string& hint, const std::string& text, int maxLength,
                          bool& cancelled) override;
    int ChoiceBox(const std::string& title, const std::string& text, int defaultButton) override;
    void InfoBox(const std::string& title, const std::string& text) override;
    // On the status line, after its label.
    void StatusNote(const std::string& text) override;
    // Shows the list in MainWindow until the user leaves the viewer; F1 there shows
    // the result table's topic.
    void ViewText(TListHead* list) override;
    // The point form in MainWindow: in colour 8 from (10, 10) of its client area,
    // one line every 10 pixels; a number field opens 10 pixels after its prompt.
    void OpenPointForm(const std::string& heading) override;
    std::string ReadNumber(int line, const std::string& prompt, const std::string& text, int cells,
                           bool& cancelled) override;
    void ClosePointForm() override;
    void WaitBox(const std::string& title, const std::string& text) override;
    // With the labels YesLabel and NoLabel as the settings have them.
    int YesNoBox(const std::string& title, const std::string& text, int defaultButton) override;
    bool AskSaveFile(std::string& name, const std::string& notSaved, std::int32_t chooserHelp,
                     bool& replaces) override;
    bool ShowHelp(std::int32_t topic) override;
    void BeginHelp(std::int32_t topic) override;
    void EndHelp() override;

  private:
    std::vector<int> prompted_;                        // the form lines whose prompt is written
    std::vector<std::unique_ptr<HelpContext>> helps_;  // the topics begun, the newest last
};

// Installs the toolkit dialogs with SetAppDialogs.
void AppDialogsInit();
