#include "app/shell/app_dialogs.h"

#include <algorithm>
#include <cstdint>

#include "app/shell/optimize.h"
#include "dialogs/menus.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"
#include "frame/framedlg.h"

namespace {

ToolkitDialogs toolkitDialogs;

uint8_t ButtonNumber(int n) {
    return static_cast<uint8_t>(std::clamp(n, 0, 255));
}

}  // namespace

std::string ToolkitDialogs::InputLine(const std::string& title, const std::string& prompt,
                                      const std::string& hint, const std::string& text,
                                      int maxLength, bool& cancelled) {
    std::string edited = text;
    std::string result = ::InputLine(title, prompt, hint, edited, cancelled);
    // The dialog's limit is on typing: a longer text offered comes back whole.
    const std::size_t limit =
        std::max(static_cast<std::size_t>(std::max(maxLength, 0)), text.size());
    if (maxLength >= 0 && result.size() > limit) result.resize(limit);
    return result;
}

int ToolkitDialogs::ChoiceBox(const std::string& title, const std::string& text,
                              int defaultButton) {
    return ::ChoiceBox(title, text, ButtonNumber(defaultButton));
}

void ToolkitDialogs::InfoBox(const std::string& title, const std::string& text) {
    ::InfoBox(title, text);
}

void ToolkitDialogs::StatusNote(const std::string& text) {
    ShowStatus(StatusLabel + text, 0, 0);
}

void ToolkitDialogs::ViewText(TListHead* list) {
    ::ViewText(list, MainWindow);
}

void AppDialogsInit() {
    SetAppDialogs(&toolkitDialogs);
}
