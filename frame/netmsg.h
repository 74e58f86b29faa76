// Network messages: the workstation shell's calls (version, broadcast mode, get
// and send a message, connections and their users), the login name of the
// configuration paths, and CheckMessages, the idle procedure that shows a waiting
// message and lets the user answer it.
//
// The shell here is the local message service of frame/netspool.h: the copies of
// the program that share a spool directory (OPTIGRAD_NET=DIR names one, "off"
// means no shell, unset means the user's own /tmp/optigrad-net-<uid>). Without a
// usable directory there is no shell: NetShellVersion is 0 and every call returns
// at once with its "nothing" result.
//
// The sender of a message is the one the service establishes (see netspool.h),
// never the text: a leading "[n]" is taken as the sender mark only when n is the
// sender's real connection, and a name before ":" only when it is the sender's
// real user; otherwise the text is shown as it came and a reply goes to the real
// sender (or asks for the recipient when the sender's copy has gone).
#pragma once

#include <cstdint>
#include <string>

// What the rest of the system reads and sets of the service.
struct NetMsgState {
    // Major version x 100 + minor version of the shell; 0 = no shell.
    std::uint16_t NetShellVersion = 0;
    // Result of the last call: -1 while under way or without a shell, 0 success,
    // otherwise the service's completion code (netspool.h).
    std::int16_t NetError = -1;
    // Set by a message containing ".36!", cleared by one containing ".37!": while
    // set, CheckMessages does nothing but wait for and show messages.
    // The hold is obeyed only from the same user's or the operator's copy (a sender the
    // service establishes), and ends by itself after NetHoldLimitMs (10 minutes) with a
    // notice.
    std::uint8_t NetHold = 0;
    // Help topic F1 shows while a message, its reply and their notices are open; 0
    // (at start) leaves the topic of whatever the message interrupted.
    std::int32_t NetHelpTopic = 0;
    // How long a hold lasts at most, in milliseconds of the host's clock.
    std::uint32_t NetHoldLimitMs = 10 * 60 * 1000;
};
NetMsgState& NetMsg();

// Broadcast mode of this connection: 0 and 3 keep the messages for the program,
// 1 and 2 throw the users' messages away when they are fetched. 0 without a shell.
int GetBroadcastMode();
// Only modes 0..3 are taken.
void SetBroadcastMode(int mode);

// The oldest waiting message into text ("" when there is none or on error);
// returns NetError.
int GetBroadcastMessage(std::string& text);
// Sends text (cut to 80 characters) to one connection; returns NetError.
int SendBroadcastMessage(int connection, const std::string& text);
// Own connection number, 0 without a shell.
int MyConnection();
// The user of a connection (at most 48 characters), "" when it is not in use.
std::string ConnectionUser(int connection);
// The first connection whose user equals name (both trimmed, upper-cased, name cut
// to 48 characters); 0 when none does. An empty name matches nothing.
int FindUser(const std::string& name);
// ConnectionUser(MyConnection()): the login name, "" without a shell.
std::string LoginName();

// Idle procedure: fetches a message, shows it with its sender in the box
// "Сетевое сообщение" and, on "~О~тветить", asks for the text (and, when the
// sender is unknown, for the recipient) and sends "[own connection]" + text.
// ".36!"/".37!" messages set/clear NetHold and are not shown.
void CheckMessages();

// ---- Seams ------------------------------------------------------------------------
// The dialogs CheckMessages opens: the message boxes and the input line of the
// frame by default; tests put their own.
struct NetDialogs {
    std::uint8_t (*ChoiceBox)(const std::string& title, const std::string& text,
                              std::uint8_t defaultButton) = nullptr;
    void (*InfoBox)(const std::string& title, const std::string& text) = nullptr;
    std::string (*InputLine)(const std::string& title, const std::string& prompt,
                             const std::string& hint, std::string& text, bool& cancelled) = nullptr;
    // Called while NetHold waits for the next message: takes the host's input
    // (so the emergency key still works) and pauses briefly.
    void (*HoldWait)() = nullptr;
};
NetDialogs DefaultNetDialogs();
void SetNetDialogs(const NetDialogs& dialogs);

// Start: joins the service named by the environment, reads NetShellVersion,
// installs the login name and the "Netware" setting into the configuration unit and
// the broadcast-mode and idle hooks into the frame (empty hooks without a shell),
// puts NetDone on the exit chain. Tests call it again to start fresh (the dialogs
// are set back to the defaults).
void NetInit();
// Exit step: the connection is given back and its mailbox removed.
void NetDone();
