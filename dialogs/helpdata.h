// The help data: the topics of a help file held in one virtual memory block,
// found by number or name, their lines built with gender groups and links
// resolved. The help viewer (dialogs/grhelp.h) shows them; the data has no screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/lists.h"

// Help state (the unit's accessor is Help(): HelpData names the block).
struct HelpDataState {
    bool HelpEnabled = false;  // off: every lookup answers 1, no window opens
    uint32_t HelpData = 0;     // virtual memory block with the help data; 0 = none
    int32_t HelpSize = 0;      // bytes of help data; 0 = not given
    std::string HelpSignature = "ZOL Help!";
    // The gender the help's texts take (section "Помощь"): 1 ... 4, the alternative
    // each gender group shows.
    uint8_t HelpGender = 4;
};
HelpDataState& Help();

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

// Reads a help file into a new virtual memory block and switches help on. Returns
// 0, an I/O code when the file cannot be read, or the header code when the data is
// refused (help then stays as it was).
int LoadHelpFile(const std::string& fileName);
// Releases the help data; help off.
void HelpDone();

// The help data's start (before the edit field's): help off, no help data. The
// viewer's start (GrHelpInit, later) leaves the data as it finds it.
void HelpDataInit();
