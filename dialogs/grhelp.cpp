// Help viewer: the topic shown with its name, the jumps between topics, the help
// window with the help's font and F1 from every loop. The help data itself is
// dialogs/helpdata.
#include "dialogs/grhelp.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "dialogs/buttons.h"
#include "dialogs/gredstr.h"
#include "dialogs/helplink.h"
#include "dialogs/setbox.h"
#include "dialogs/viewer.h"
#include "gdi/graph.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "support/cp866.h"
#include "support/exitchain.h"
#include "support/strutil.h"
#include "windows/winsman.h"

namespace {

// The unit's state: what the rest of the system reads, and the key filter the help's
// own filter passes keys on to.
struct GrHelpRecord {
    GrHelpState pub;
    KeyFilterProc previousFilter = nullptr;
};

GrHelpRecord& S() {
    static GrHelpRecord record;
    return record;
}

}  // namespace

GrHelpState& GrHelp() {
    return S().pub;
}

namespace {

constexpr int kMaxTitle = 90;

int CallPrevious(int key) {
    return S().previousFilter ? S().previousFilter(key) : key;
}

// The topic a jump line names; 0 (and false) when it is no jump or names nothing.
bool JumpTarget(TListHead* lines, int32_t n, THelpEntry& entry) {
    std::string name;
    if (!lines || n < 1 || n > lines->Count || !JumpLinkName(ListGetStr(lines, n), name))
        return false;
    return FindHelpByName(name, entry) == hcOk;
}

bool HasJumpLinks(TListHead* lines) {
    THelpEntry e;
    for (int32_t n = 1; lines && n <= lines->Count; ++n)
        if (JumpTarget(lines, n, e)) return true;
    return false;
}

// A topic as the help window shows it: its name heads the text (the window's title
// is the setting "Заголовок окна", the same for every topic), then a blank line.
int16_t LoadShownTopic(int32_t topic, TListHead*& lines) {
    THelpEntry e;
    const bool named = FindHelpEntry(topic, {}, 'V', e) == hcOk && !Trim(e.name).empty();
    if (!named) return LoadTopic(topic, lines);
    TListHead* shown = nullptr;
    ListNew(shown);
    ListAddStr(shown, Trim(e.name));
    ListAddStr(shown, "");
    const int16_t code = LoadTopic(topic, shown);
    if (code != hcOk) {
        ListDispose(shown);
        return code;
    }
    lines = shown;
    return hcOk;
}

// A help text with jump lines is read in choose mode: Enter or a click on a jump
// line shows its topic in the same window, Esc (or the right button) goes back to
// the line it came from, and from the first topic ends; the close area ends at once.
void BrowseTopics(int32_t topic, TListHead*& lines, uint32_t& window) {
    struct Visit {
        int32_t topic, line;
    };
    std::vector<Visit> back;
    for (;;) {
        bool escaped = false;
        const int16_t n = ChooseLine(lines, escaped, GrLayer().Fonts.Viewer.Font, window);
        if (escaped) {
            if (EditField().LastExitKey == 0 || back.empty()) return;
            TListHead* previous = nullptr;
            LoadShownTopic(back.back().topic, previous);
            if (!previous) return;
            ListDispose(lines);
            lines = previous;
            topic = back.back().topic;
            lines->Position = back.back().line;
            back.pop_back();
            continue;
        }
        THelpEntry target;
        if (n < 1) return;
        if (!JumpTarget(lines, n, target)) continue;
        TListHead* next = nullptr;
        if (LoadShownTopic(target.topic, next) != hcOk || !next) {
            ListDispose(next);
            continue;
        }
        back.push_back({topic, n});
        ListDispose(lines);
        lines = next;
        topic = target.topic;
    }
}

// The help is shown by the viewer in the help's font: the viewer's font is lent for
// that time, not changed. Should the program end meanwhile (a signal, the window
// closed, a script run out) the font is given back before the exit chain writes the
// settings. Nested help windows lend it in turn; the outermost holds the real one.
class LentViewerFont {
  public:
    LentViewerFont() : saved_(GrLayer().Fonts.Viewer), outer_(innermost_) {
        innermost_ = this;
        previous_ = GetTerminationProc();
        SetTerminationProc(&GiveBackAtTheEnd);
        GrLayer().Fonts.Viewer = GrLayer().Fonts.Help;
    }
    ~LentViewerFont() {
        GrLayer().Fonts.Viewer = saved_;
        SetTerminationProc(previous_);
        innermost_ = outer_;
    }
    LentViewerFont(const LentViewerFont&) = delete;
    LentViewerFont& operator=(const LentViewerFont&) = delete;

  private:
    static void GiveBackAtTheEnd() {
        LentViewerFont* outermost = innermost_;
        while (outermost->outer_) outermost = outermost->outer_;
        GrLayer().Fonts.Viewer = outermost->saved_;
        const TerminationProc next = outermost->previous_;
        innermost_ = nullptr;
        SetTerminationProc(next);
        if (next) next();
    }

    FontSetting saved_;
    LentViewerFont* outer_;
    TerminationProc previous_ = nullptr;
    static inline LentViewerFont* innermost_ = nullptr;
};

}  // namespace

bool ShowHelpTitled(const std::string& title, int32_t topic) {
    const std::string shown = Cap(title, kMaxTitle);
    if (!Help().HelpEnabled) return false;
    TListHead* lines = nullptr;
    if (LoadShownTopic(topic, lines) != hcOk) {
        ListDispose(lines);
        return false;
    }
    const int maxX = graph::GetMaxX(), maxY = graph::GetMaxY();
    GrHelp().HelpWidth = static_cast<int16_t>(std::min<int>(maxX, GrHelp().HelpWidth));
    GrHelp().HelpHeight = static_cast<int16_t>(maxY * 8 / 10);
    const int x = (maxX - GrHelp().HelpWidth) / 2, y = (maxY - GrHelp().HelpHeight) / 2;
    uint32_t window = WinCreate(static_cast<int16_t>(x), static_cast<int16_t>(y),
                                static_cast<int16_t>(x + GrHelp().HelpWidth),
                                static_cast<int16_t>(y + GrHelp().HelpHeight), shown,
                                "Используйте стрелки для просмотра. ~Esc~ - возврат"_cp, wsFull);
    WinOpen(window);
    {
        LentViewerFont lent;
        WinAccept(window);
        std::optional<HelpContext> inside;
        if (GrHelp().HelpOnHelpTopic != 0) inside.emplace(GrHelp().HelpOnHelpTopic);
        if (HasJumpLinks(lines))
            BrowseTopics(topic, lines, window);
        else
            ViewText(lines, window);
    }
    WinClose(window);
    ListDispose(lines);
    FlushInput();
    return true;
}

bool ShowHelp(int32_t topic) {
    return ShowHelpTitled(GrHelp().HelpTitle, topic);
}

std::string HelpTopicTitle(int32_t topic) {
    THelpEntry e;
    if (FindHelpEntry(topic, {}, 'V', e) == hcOk && !Trim(e.name).empty()) return e.name;
    return GrHelp().HelpTitle;
}

HelpContext::HelpContext(int32_t topic)
    : current_(Buttons().CurrentHelpTopic), box_(Boxes().BoxHelpTopic) {
    Buttons().CurrentHelpTopic = topic;
    Boxes().BoxHelpTopic = topic;
}

HelpContext::~HelpContext() {
    Buttons().CurrentHelpTopic = current_;
    Boxes().BoxHelpTopic = box_;
}

int HelpKeyFilter(int key) {
    if (key != kc::F1) return CallPrevious(key);
    if (Keyboard().KeyClick) Beep(450, 90);
    if (Help().HelpEnabled && !ShowHelpTitled(GrHelp().HelpTitle, Buttons().CurrentHelpTopic)) {
        ChoiceBox("Неудача!"_cp,
                  BoxText("Помощи\rпо данному пункту\rне обнаружено...\r"_cp,
                          {GenderForm("Осознал`/а/и/о`!"_cp)}),
                  1);
        return kc::F1;
    }
    return CallPrevious(0);
}

void GrHelpInit() {
    NoteUnitStart("GrHelp");
    GrHelp().HelpTitle = "Помогите !!!"_cp;
    GrHelp().HelpWidth = 522;
    GrHelp().HelpHeight = 120;
    Help().HelpGender = 4;
    GrHelp().HelpOnHelpTopic = 0;
    AddExitProc(HelpDone, "GrHelp");
    KeyboardUnit& k = Keyboard();
    if (k.KeyFilter != HelpKeyFilter) {
        S().previousFilter = k.KeyFilter;
        k.KeyFilter = HelpKeyFilter;
    }
    Buttons().ZoneHelpViewer = ShowHelp;
}
