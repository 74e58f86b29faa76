// The help viewer: topics of a help file held in one virtual memory block, found
// by number or name, with gender groups and links resolved, shown in a window of
// their own; F1 reaches it from every loop through the key filter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/lists.h"

// Help state.
extern bool HelpEnabled;           // off: every lookup answers 1, no window opens
extern uint32_t HelpData;          // virtual memory block with the help data; 0 = none
extern int32_t HelpSize;           // bytes of help data; 0 = not given
extern std::string HelpSignature;  // "ZOL Help!"

// Settings (section "Помощь").
extern std::string HelpTitle;  // "Помогите !!!", at most 45 characters
extern int16_t HelpWidth;      // 522; limited to GetMaxX at every showing
extern int16_t HelpHeight;     // 120; GetMaxY * 8 div 10 at every showing
extern uint8_t HelpGender;     // 1 ... 4: the alternative gender groups show

// Help data layout.
constexpr int HelpHeaderSize = 256;
constexpr int HelpEntrySize = 44;
constexpr int HelpNameLength = 31;

struct THelpEntry {
    int32_t topic = 0;
    int32_t start = 0;  // first character, counted from 1 in the text area
    int32_t end = 0;    // just after the last character
    std::string name;
};

// Codes of the lookups; callers test only for 0.
enum : int16_t {
    hcOk = 0,
    hcOff = 1,        // help off / byte 0 is not "$"
    hcSignature = 2,  // signature differs / no entry matches
    hcVersion = 3,    // version below 3.0
    hcSize = 4,       // the data is smaller than its entry table
    hcBadKind = 10,
};

// 0 when byte 0 is "$", bytes 1 ... 9 the signature, the version at least 3.0 and,
// when size is not 0, the entry table fits in size bytes.
int16_t CheckHelpHeader(const uint8_t* data, int32_t size);
// kind 'V': the first entry with the topic number; 'N': the first whose name equals
// `name` in any letter case. The entry is left as it was when there is no data.
int16_t FindHelpEntry(int32_t topic, std::string_view name, char kind, THelpEntry& entry);
int16_t FindHelpByName(std::string_view name, THelpEntry& entry);
// Appends the topic's lines (links replaced by the linked topics' lines) to lines,
// created when nil. A topic already being included is not included again.
int16_t LoadTopic(int32_t topic, TListHead*& lines);
// Every gender group replaced by alternative HelpGender.
std::string GenderForm(std::string_view line);
// The linked topic of a link line (0 when its target is not found), -1 for a line
// that is no link.
int32_t FindLink(std::string_view line);

// True when the help window was shown, titled `title`. A topic with jump lines
// ("~name~") is read with a highlighted line: Enter or a click on a jump shows that
// topic in the same window, and Esc goes back; other topics are only viewed.
bool ShowHelpTitled(const std::string& title, int32_t topic);
// The help window titled HelpTitle (the setting "Заголовок окна"), as F1 shows it.
bool ShowHelp(int32_t topic);
// The topic's name; HelpTitle for a topic without a name or without an entry.
std::string HelpTopicTitle(int32_t topic);

// The topic F1 shows while a help window is open; 0: the topic of what was
// highlighted when the window opened.
extern int32_t HelpOnHelpTopic;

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

// Reads a help file into a new virtual memory block and switches help on. Returns
// 0, an I/O code when the file cannot be read, or the header code when the data is
// refused (help then stays as it was).
int LoadHelpFile(const std::string& fileName);
// Releases the help data; help off.
void HelpDone();

// The help viewer's start: the settings' defaults, HelpDone on the exit chain,
// HelpKeyFilter in front of the current KeyFilter, the zone help viewer.
void GrHelpInit();
// The help data's start (before the edit field's): help off, no help data. The
// viewer's start (GrHelpInit, later) leaves the data as it finds it.
void HelpDataInit();
