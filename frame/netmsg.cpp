#include "frame/netmsg.h"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "dialogs/grhelp.h"
#include "dialogs/setbox.h"
#include "frame/comface.h"
#include "frame/framedlg.h"
#include "frame/ini.h"
#include "frame/netspool.h"
#include "frame/settings.h"
#include "gdi/grlayer.h"
#include "gdi/keyboard.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/error.h"
#include "support/exitchain.h"
#include "support/strutil.h"

namespace {

// Version the local service reports: 1.00.
constexpr std::uint16_t kServiceVersion = 100;
constexpr int kLastConnectionAsked = 255;
// A sender with more messages waiting than this is shown once, with the count of
// the others: a flood takes one box, not one box a message.
constexpr std::size_t kFloodBound = 3;

struct NetState {
    NetMsgState pub;
    NetSpool spool;
    int mode = 0;
    NetDialogs dialogs = DefaultNetDialogs();
    bool checking = false;  // a message is on screen: CheckMessages is not entered again
    std::uint64_t holdSince = 0;
    bool holdTimed = false;               // holdSince is set
    KeyFilterProc outerFilter = nullptr;  // while a message is shown: the filter before
    int passedKey = 0;                    // the menu's key that closed the message box
};

NetState& S() {
    static NetState state;
    return state;
}

}  // namespace

NetMsgState& NetMsg() {
    return S().pub;
}

namespace {

// Whether the service is joined. Never in a page (a browser tab has no other copies to
// talk to): there the compiler leaves the whole service out.
bool Present() {
#ifdef __EMSCRIPTEN__
    return false;
#else
    return NetMsg().NetShellVersion != 0 && S().spool.IsOpen();
#endif
}

void HoldWaitDefault() {
    host::PumpInput(50, false);
    if (!host::EndRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The next message kept for the program; in modes 1 and 2 the users' messages
// are thrown away as they arrive.
bool FetchMessage(NetMessage& msg) {
    NetMsg().NetError = -1;
    if (!Present()) return false;
    bool got = false;
    do {
        got = S().spool.Receive(msg);
    } while (got && (S().mode == 1 || S().mode == 2));
    NetMsg().NetError = 0;
    return got;
}

// The hold and its release are obeyed only from a sender the service believes
// (a connection it could establish) that is the same user or the operator (root):
// anybody else who can drop a message could otherwise freeze the copy.
bool HoldBelieved(const NetMessage& msg) {
    return msg.senderConn > 0 && (msg.senderUid == ::geteuid() || msg.senderUid == 0);
}

// A hold ends by itself after NetHoldLimitMs; the user is told.
bool HoldRanOut() {
    NetState& s = S();
    if (!s.holdTimed) {
        s.holdSince = host::NowMs();
        s.holdTimed = true;
    }
    if (host::MsSince(s.holdSince) < NetMsg().NetHoldLimitMs) return false;
    NetMsg().NetHold = 0;
    s.holdTimed = false;
    s.dialogs.InfoBox("Сетевое сообщение"_cp,
                      "\rОжидание сетевых сообщений\rпрекращено: прошло "_cp +
                          std::to_string(NetMsg().NetHoldLimitMs / 60000) + " мин.\r"_cp);
    return true;
}

bool Contains(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

struct ShownMessage {
    int target = -1;   // where a reply goes; <= 0: ask for the recipient
    std::string name;  // shown as the sender
    std::string text;
};

// The sender of a message as the service established it. The text's own marks
// only decide what is shown: a leading "[n]" is dropped when n is the real
// connection, and a name before ":" may find another copy of the real user when
// the sending copy has gone.
ShownMessage ResolveSender(const NetMessage& msg) {
    ShownMessage shown;
    shown.text = msg.text;

    int marked = -1;
    const auto open = msg.text.find('[');
    const auto close = open == std::string::npos ? open : msg.text.find(']', open + 1);
    if (close != std::string::npos) {
        int code = 0;
        const std::int32_t n = TextToLong(
            msg.text.substr(open + 1, std::min<std::size_t>(close - open - 1, 12)), code);
        if (code == 0) marked = n;
    }
    const bool markBelieved = marked > 0 && marked == msg.senderConn;

    bool nameBelieved = false;
    const auto colon = msg.text.find(':');
    if (!markBelieved && colon != std::string::npos && colon + 1 < 27) {
        const std::string claimed = Cap(Trim(msg.text.substr(0, colon)), 49);
        nameBelieved = !claimed.empty() && UpStr(claimed) == UpStr(Trim(msg.senderUser));
    }

    if (msg.senderConn > 0)
        shown.target = msg.senderConn;
    else if (const int other = nameBelieved ? FindUser(msg.senderUser) : 0; other > 0)
        shown.target = other;
    shown.name = shown.target > 0 ? ConnectionUser(shown.target) : msg.senderUser;
    if (markBelieved && !shown.text.empty() && shown.text[0] == '[')
        shown.text.erase(0, shown.text.find(']') + 1);
    return shown;
}

bool IsControlText(const std::string& text) {
    return Contains(text, ".36!") || Contains(text, ".37!");
}

// A hold or its release. Neither control text is shown; from anybody else than the
// same user or the operator it is dropped.
void ObeyControl(const NetMessage& msg) {
    NetState& s = S();
    if (!HoldBelieved(msg)) return;
    if (Contains(msg.text, ".36!")) {
        if (!NetMsg().NetHold) {
            NetMsg().NetHold = 1;
            s.holdTimed = false;
        }
    } else {
        NetMsg().NetHold = 0;
    }
}

const std::string& ReplyTitle() {
    static const std::string title = "Ответ на сетевое сообщение"_cp;
    return title;
}

// Asks for the recipient until a known user is named; 0 when the user gave up.
int AskRecipient() {
    const NetDialogs& d = S().dialogs;
    for (;;) {
        std::string answer;
        bool cancelled = false;
        answer = d.InputLine(ReplyTitle(), "Имя пользователя (кому?) :"_cp, "", answer, cancelled);
        if (cancelled) return 0;
        const int target = FindUser(Trim(answer));
        if (target != 0) return target;
        d.InfoBox("~Ошибка!~"_cp, "Нет такого пользователя!\r"_cp);
    }
}

// Shows one message (with the count of the further messages of its sender taken
// with it) and runs the reply; false when the user left the recipient question
// (CheckMessages then ends at once).
bool ShowMessage(const NetMessage& msg, std::size_t more) {
    const NetDialogs& d = S().dialogs;
    std::optional<HelpContext> help;
    if (NetMsg().NetHelpTopic != 0) help.emplace(NetMsg().NetHelpTopic);
    const ShownMessage shown = ResolveSender(msg);
    // What came from outside is shown as it is (its "~" marks nothing), in lines
    // that fit the screen.
    std::string lines =
        "От : ~"_cp + BoxLiteral(shown.name) + "~\r" + BoxLiteralLines(shown.text) + "\r";
    if (more > 0) lines += "Ещё сообщений от этого отправителя: "_cp + std::to_string(more) + "\r";
    const std::string text = BoxText(lines, {"~П~родолжить работу"_cp, "~О~тветить"_cp});
    if (d.ChoiceBox("Сетевое сообщение"_cp, text, 1) != 2) return true;

    int target = shown.target;
    if (target <= 0) {
        target = AskRecipient();
        if (target == 0) return false;
    }
    std::string answer;
    bool cancelled = false;
    answer = d.InputLine(ReplyTitle(), "Сообщение :"_cp, "", answer, cancelled);
    if (cancelled || target <= 0) return true;

    const std::string out =
        Cap(StrCat("[", std::to_string(MyConnection()), "]", answer), MaxNetText);
    if (SendBroadcastMessage(target, out) != 0)
        d.InfoBox("~Ошибка!~"_cp, "Сообщение ~не~ послано...\r"_cp);
    else if (target != MyConnection())
        d.InfoBox("Отлично!"_cp, "Сообщение послано...\r"_cp);
    return true;
}

// The keys of the main menu close a message box and are left for the menu, so that
// messages arriving one after another never keep the user from the menu (the filter
// in force before and the key passed on are in the unit's record).

int PassMenuKeys(int key) {
    if (S().passedKey == 0 && (key == host::kc::F9 || key == host::kc::AltX)) {
        S().passedKey = key;
        return host::kc::Esc;
    }
    return S().outerFilter ? S().outerFilter(key) : key;
}

std::uint8_t MessageChoiceBox(const std::string& title, const std::string& text,
                              std::uint8_t defaultButton) {
    KeyboardUnit& k = Keyboard();
    S().outerFilter = k.KeyFilter;
    S().passedKey = 0;
    k.KeyFilter = &PassMenuKeys;
    const std::uint8_t chosen = ChoiceBox(title, text, defaultButton);
    k.KeyFilter = S().outerFilter;
    if (S().passedKey != 0) host::PushKey(S().passedKey);
    S().passedKey = 0;
    return chosen;
}

std::string LoginNameForIni() {
    return LoginName();
}
bool NetwarePresent() {
    return NetMsg().NetShellVersion != 0;
}

}  // namespace

int GetBroadcastMode() {
    NetMsg().NetError = -1;
    if (!Present()) return 0;
    NetMsg().NetError = 0;
    return S().mode;
}

void SetBroadcastMode(int mode) {
    NetMsg().NetError = -1;
    if (!Present() || mode < 0 || mode > 3) return;
    S().mode = mode;
    NetMsg().NetError = 0;
}

int GetBroadcastMessage(std::string& text) {
    NetMessage msg;
    FetchMessage(msg);
    text = msg.text;
    return NetMsg().NetError;
}

int SendBroadcastMessage(int connection, const std::string& text) {
    NetMsg().NetError = -1;
    if (!Present()) return NetMsg().NetError;
    NetMsg().NetError =
        static_cast<std::int16_t>(S().spool.Send(connection, Cap(text, MaxNetText)));
    return NetMsg().NetError;
}

int MyConnection() {
    NetMsg().NetError = -1;
    if (!Present()) return 0;
    NetMsg().NetError = 0;
    return S().spool.Connection();
}

std::string ConnectionUser(int connection) {
    NetMsg().NetError = -1;
    if (!Present()) return std::string();
    std::string name = S().spool.UserOf(connection);
    NetMsg().NetError = static_cast<std::int16_t>(name.empty() ? NetNoSuchConnection : NetOk);
    return Cap(name, MaxNetUserName);
}

int FindUser(const std::string& name) {
    const std::string wanted = Cap(UpStr(Trim(name)), MaxNetUserName);
    if (wanted.empty() || !Present()) return 0;
    // Every connection 1 ... 255 is asked at once: one look through the spool.
    for (const auto& [conn, user] : S().spool.Users()) {
        if (conn > kLastConnectionAsked) break;
        if (!user.empty() && UpStr(Trim(Cap(user, MaxNetUserName))) == wanted) return conn;
    }
    return 0;
}

std::string LoginName() {
    return ConnectionUser(MyConnection());
}

void CheckMessages() {
    NetState& s = S();
    // A key the user has typed goes first: a message waits for the next idle moment.
    if (!Present() || s.checking || (!NetMsg().NetHold && host::KeyWaiting())) return;
    s.checking = true;
    do {
        NetMessage msg;
        if (FetchMessage(msg) && !msg.text.empty()) {
            if (IsControlText(msg.text)) {
                ObeyControl(msg);
            } else {
                // A flood: this message is shown with the count of the sender's
                // others, which are taken out unshown.
                std::size_t more = 0;
                std::vector<NetMessage> controls;
                if (msg.moreFromSender >= kFloodBound)
                    more = s.spool.DropFrom(msg.senderUid, &IsControlText, controls);
                // The hold and its release among them still count, in their order.
                for (const NetMessage& c : controls) ObeyControl(c);
                if (!ShowMessage(msg, more)) break;
            }
        } else if (NetMsg().NetHold) {
            if (HoldRanOut()) break;
            if (s.dialogs.HoldWait == nullptr) break;
            s.dialogs.HoldWait();
            if (host::EndRequested()) break;
        }
    } while (NetMsg().NetHold);
    s.checking = false;
}

NetDialogs DefaultNetDialogs() {
    NetDialogs d;
    d.ChoiceBox = &MessageChoiceBox;
    d.InfoBox = &InfoBox;
    d.InputLine = &InputLine;
    d.HoldWait = &HoldWaitDefault;
    return d;
}

void SetNetDialogs(const NetDialogs& dialogs) {
    S().dialogs = dialogs;
}

void NetDone() {
    S().spool.Close();
    NetMsg().NetShellVersion = 0;
    NetMsg().NetHold = 0;
    NetMsg().NetError = -1;
}

void NetInit() {
    NoteUnitStart("NetMsg");
    NetState& s = S();
    s.spool.Close();
    s.mode = 0;
    s.checking = false;
    s.dialogs = DefaultNetDialogs();
    NetMsg().NetHold = 0;
    NetMsg().NetHelpTopic = 0;
    NetMsg().NetHoldLimitMs = 10 * 60 * 1000;
    s.holdTimed = false;
    NetMsg().NetError = -1;
    const std::string dir = NetSpool::DirFromEnvironment();
#ifdef __EMSCRIPTEN__
    const bool joined = false;  // (dir is empty there)
#else
    const bool joined = s.spool.Open(dir);
#endif
    NetMsg().NetShellVersion = joined ? kServiceVersion : 0;
    // A spool that cannot be used turns the messages off: not silently, and with
    // the real cause in an entry of its own (a log entry holds 80 characters).
    if (NetMsg().NetShellVersion == 0 && !dir.empty() && ErrorLogOn) {
        LogError(0,
                 "Сетевые сообщения отключены: папку "_cp + cp866::FromUtf8(dir) +
                     " нельзя использовать"_cp,
                 "NetInit from module NetMsg", 0);
        LogError(0, "Причина: "_cp + NetJoinFailureText(s.spool), "NetInit from module NetMsg", 0);
    }

    SetLoginNameFunc(&LoginNameForIni);
    SetNetwarePresentFunc(&NetwarePresent);
    FrameNetHooks hooks;
    if (NetMsg().NetShellVersion != 0) {
        hooks.GetBroadcastMode = &GetBroadcastMode;
        hooks.SetBroadcastMode = &SetBroadcastMode;
        hooks.CheckMessages = &CheckMessages;
    }
    SetFrameNetHooks(hooks);
    AddExitProc(&NetDone, "NetMsg");
}
