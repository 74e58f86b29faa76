// The help viewer: the topics of the help data (dialogs/helpdata.h) shown in a
// window of their own; F1 reaches it from every loop through the key filter.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/helpdata.h"

struct GrHelpState {
    // Settings (section "Помощь").
    std::string HelpTitle;     // "Помогите !!!", at most 45 characters
    int16_t HelpWidth = 522;   // 522; limited to GetMaxX at every showing
    int16_t HelpHeight = 120;  // 120; GetMaxY * 8 div 10 at every showing
    // The topic F1 shows while a help window is open; 0: the topic of what was
    // highlighted when the window opened.
    int32_t HelpOnHelpTopic = 0;
};
GrHelpState& GrHelp();

// True when the help window was shown, titled `title`. A topic with jump lines
// ("~name~") is read with a highlighted line: Enter or a click on a jump shows that
// topic in the same window, and Esc goes back; other topics are only viewed.
bool ShowHelpTitled(const std::string& title, int32_t topic);
// The help window titled HelpTitle (the setting "Заголовок окна"), as F1 shows it.
bool ShowHelp(int32_t topic);
// The topic's name; HelpTitle for a topic without a name or without an entry.
std::string HelpTopicTitle(int32_t topic);

// While it lives, F1 shows `topic` in edit fields, viewers and other loops without
// zones of their own, and the buttons of the message boxes opened carry it; the
// previous topics come back when it ends.
class HelpContext {
  public:
    explicit HelpContext(int32_t topic);
    ~HelpContext();
    HelpContext(const HelpContext&) = delete;
    HelpContext& operator=(const HelpContext&) = delete;

  private:
    int32_t current_, box_;
};
// Installed in front of the previous KeyFilter: F1 shows CurrentHelpTopic, titled
// with its name.
int HelpKeyFilter(int key);

// The help viewer's start: the settings' defaults, HelpDone on the exit chain,
// HelpKeyFilter in front of the current KeyFilter, the zone help viewer.
void GrHelpInit();
