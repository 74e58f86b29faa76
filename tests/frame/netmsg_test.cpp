/*
 * Tests message passing between running copies of a program through a shared spool directory, and
 * the calls and dialogs built on it. The first half opens several spool objects in one process,
 * each standing for a copy, and plants files by hand to try what the receiver accepts. The second
 * half starts the network layer as connection 1, sends to it from a second spool object, and
 * records each dialog in a script that also supplies the answers. The environment variable naming
 * the spool has to be set before the network layer starts, and the script pointer before a dialog
 * opens. Both are process-wide, as are the installed hooks, so they are undone after use.
 */
#include "frame/netmsg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

#include "dialogs/buttons.h"
#include "dialogs/grhelp.h"
#include "dialogs/setbox.h"
#include "frame/comface.h"
#include "frame/ini.h"
#include "frame/netspool.h"
#include "frame/settings.h"
#include "frame/textbuf.h"
#include "gdi/grlayer.h"
#include "platform/clock.h"
#include "platform/host_headless.h"
#include "platform/input.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"
#include "support/lists.h"
#include "support/strutil.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testfiles::ReadAll;
using testfiles::TempDir;
using testfiles::WriteAll;

// The copies in these tests run under one user, so this one name is expected for every live
// connection; connections are told apart by number only.
std::string Me() {
    return NetUserName(::geteuid());
}

// The token of the connection's record, from "pid token".
std::string TokenOf(const std::string& spool, int conn) {
    // Connection 2 gives "conn.002". From the record "999999 0123456789abcdef\n" the 16 characters
    // after the first space are taken, which also drops the line end.
    char name[16];
    std::snprintf(name, sizeof name, "conn.%03d", conn);
    std::string rec = ReadAll(spool + "/" + name);
    return rec.substr(rec.find(' ') + 1, 16);
}
// The path is derived from the live record, so a test that wants to see the mailbox disappear must
// call this before the connection is closed or killed.
std::string BoxOf(const std::string& spool, int conn) {
    return spool + "/box." + TokenOf(spool, conn);
}
// Builds the file content a sender would leave, so that tests can bypass Send. Envelope(7, token,
// "hi") gives four lines: the mark, 7, the token and the text. Neither the number nor the token is
// checked here, which is what the forging tests need.
std::string Envelope(int conn, const std::string& token, const std::string& text) {
    return "OGNET1\n" + std::to_string(conn) + "\n" + token + "\n" + text;
}

// ---- The service between copies -------------------------------------------------------

// Temporary directories are open to everyone; the spool goes below, private.
std::string SpoolIn(const TempDir& d) {
    // Only the path is made here; the directory itself comes into being when the first copy opens
    // it.
    return d.Path() + "/net";
}

// Each test gets its own directory, so connection numbers start again at 1. Spool objects are
// locals of the test bodies and close before the fixture removes the directory.
class NetSpoolTest : public ::testing::Test {
  protected:
    std::string Spool() const { return SpoolIn(dir); }
    std::string At(const std::string& name) const { return Spool() + "/" + name; }
    TempDir dir;
};

TEST_F(NetSpoolTest, TwoCopiesExchangeAMessageWhoseSenderTheServiceNames) {
    NetSpool a, b;
    ASSERT_TRUE(a.Open(Spool()));
    ASSERT_TRUE(b.Open(Spool()));
    // Numbers are handed out from the lowest free one, so the order of the Open calls fixes who is
    // 1 and who is 2. The other tests build on this.
    EXPECT_EQ(1, a.Connection());
    EXPECT_EQ(2, b.Connection());
    EXPECT_EQ(Me(), a.UserOf(2));
    EXPECT_EQ("", a.UserOf(3)) << "a number nobody holds has no user";

    EXPECT_EQ(NetOk, a.Send(2, "Привет"_cp));
    NetMessage msg;
    ASSERT_TRUE(b.Receive(msg));
    EXPECT_EQ(std::string("Привет"_cp), msg.text);
    EXPECT_EQ(1, msg.senderConn);
    EXPECT_EQ(Me(), msg.senderUser);
    EXPECT_FALSE(b.Receive(msg)) << "a message is taken once";

    // An overlong text is no error for the sender: of the 100 characters 80 arrive and Send still
    // reports success.
    EXPECT_EQ(NetOk, b.Send(1, std::string(100, 'x')));
    ASSERT_TRUE(a.Receive(msg));
    EXPECT_EQ(std::string(MaxNetText, 'x'), msg.text) << "texts are cut to 80";
    EXPECT_EQ(NetNoSuchConnection, a.Send(3, "nobody"));
    // A number above the allowed range gives the same result as a number in range that nobody
    // holds.
    EXPECT_EQ(NetNoSuchConnection, a.Send(MaxNetConnection + 1, "nobody"));
}

TEST_F(NetSpoolTest, MessagesComeInTheOrderTheyWereSent) {
    NetSpool a, b;
    ASSERT_TRUE(a.Open(Spool()) && b.Open(Spool()));
    for (const char* t : {"one", "two", "three"}) ASSERT_EQ(NetOk, a.Send(2, t));
    NetMessage msg;
    for (const char* t : {"one", "two", "three"}) {
        ASSERT_TRUE(b.Receive(msg));
        EXPECT_EQ(t, msg.text);
    }
}

TEST_F(NetSpoolTest, ACopyReadsOnlyItsOwnMailbox) {
    NetSpool a, b, c;
    ASSERT_TRUE(a.Open(Spool()) && b.Open(Spool()) && c.Open(Spool()));
    ASSERT_EQ(NetOk, a.Send(2, "for b only"));
    NetMessage msg;
    // All three copies belong to one user, so file permissions cannot separate them here; each
    // must look only into the mailbox of its own token.
    EXPECT_FALSE(c.Receive(msg));
    EXPECT_FALSE(a.Receive(msg));
    ASSERT_TRUE(b.Receive(msg));
    EXPECT_EQ("for b only", msg.text);

    // Other users may drop messages in a mailbox but neither list it nor remove
    // what they did not write.
    struct stat st {};
    ASSERT_EQ(0, ::stat(BoxOf(Spool(), 2).c_str(), &st));
    // Mode 01733 gives the owner full access and everybody else write and search but no read, so
    // they can create files but not list them. The sticky bit keeps them from removing files of
    // others. The mask drops the file type bits from st_mode.
    EXPECT_EQ(01733u, st.st_mode & 07777u);
}

TEST_F(NetSpoolTest, AStaleRecordIsReclaimedAndALiveOneIsNot) {
    NetSpool a;
    ASSERT_TRUE(a.Open(Spool()));  // 1, live
    // A copy that died without giving back 2: its record is not locked any more.
    const std::string staleToken = "0123456789abcdef";
    // The record looks complete, but no process holds a lock on it. The lock and not the presence
    // of the file decides whether a number is taken.
    WriteAll(At("conn.002"), "999999 " + staleToken + "\n");
    fs::create_directory(At("box." + staleToken));
    // The envelope carries the token of the stale record, so this is a message left in the old
    // holder's box, which must not pass to the next holder of number 2.
    WriteAll(At("box." + staleToken + "/old.msg"), Envelope(1, staleToken, "left over"));

    NetSpool b, c;
    ASSERT_TRUE(b.Open(Spool()));
    EXPECT_EQ(2, b.Connection());
    EXPECT_FALSE(fs::exists(At("box." + staleToken))) << "the stale mailbox goes too";
    NetMessage msg;
    EXPECT_FALSE(b.Receive(msg)) << "the new holder does not get the old messages";
    ASSERT_TRUE(c.Open(Spool()));
    // Number 1 is still locked by a and 2 now belongs to b, so the search goes past both.
    EXPECT_EQ(3, c.Connection());
    EXPECT_EQ(NetOk, c.Send(1, "a still holds 1"));
}

// Uses a real second process, because the case needs a holder that ends without running any
// cleanup. The pipe tells the parent when the child holds its number.
TEST_F(NetSpoolTest, TheNumberOfACopyThatWasKilledIsTakenOver) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        NetSpool held;
        // The number travels as a single byte, with 0 for a failed Open, so the parent's check for
        // 1 covers both the failure and a wrong number.
        const char conn = held.Open(Spool()) ? static_cast<char>(held.Connection()) : 0;
        if (::write(fds[1], &conn, 1) != 1) ::_exit(1);
        // The child must not return into the test framework, or the remaining tests would run
        // twice. It sleeps until the kill, which runs no destructor and so leaves the record and
        // mailbox behind.
        for (;;) ::pause();
    }
    ::close(fds[1]);
    char conn = 0;
    // Blocks until the child has opened the spool. The parent has closed its own write end, so if
    // the child dies early the read returns 0 and the test fails instead of hanging.
    ASSERT_EQ(1, ::read(fds[0], &conn, 1));
    ::close(fds[0]);
    ASSERT_EQ(1, conn);
    NetSpool other;
    ASSERT_TRUE(other.Open(Spool()));
    EXPECT_EQ(2, other.Connection()) << "a running copy keeps its number";
    EXPECT_EQ(Me(), other.UserOf(1));
    // Taken while the record can still be read; once the number is reused the record holds another
    // token.
    const std::string box = BoxOf(Spool(), 1);

    ::kill(child, SIGKILL);
    // The signal takes effect at some later moment. Waiting for the child makes sure that the
    // process has ended, and its locks with it, before the number is looked up.
    ASSERT_EQ(child, ::waitpid(child, nullptr, 0));
    EXPECT_EQ("", other.UserOf(1)) << "a dead copy holds nothing";
    EXPECT_EQ(NetNoSuchConnection, other.Send(1, "anyone?"));
    NetSpool next;
    // Opening is what clears up after the dead copy: the free number 1 is found before 3, and the
    // old mailbox is removed as it is taken over.
    ASSERT_TRUE(next.Open(Spool()));
    EXPECT_EQ(1, next.Connection());
    EXPECT_FALSE(fs::exists(box)) << "the dead copy's mailbox went with its record";
}

TEST_F(NetSpoolTest, ClosingGivesTheNumberBackWithTheMailbox) {
    NetSpool a, b;
    ASSERT_TRUE(a.Open(Spool()) && b.Open(Spool()));
    ASSERT_EQ(NetOk, b.Send(1, "unread"));
    // The path has to be worked out before Close, which removes the record that holds the token.
    const std::string box = BoxOf(Spool(), 1);
    a.Close();
    EXPECT_FALSE(fs::exists(At("conn.001")));
    EXPECT_FALSE(fs::exists(box));
    EXPECT_EQ("", b.UserOf(1));
    EXPECT_EQ(NetNoSuchConnection, b.Send(1, "gone"));
    NetSpool c;
    ASSERT_TRUE(c.Open(Spool()));
    EXPECT_EQ(1, c.Connection());
}

// Files a mailbox may hold that are not messages by the rules: each is thrown away
// without being read.
struct PlantedCase {
    // The plant function gets the mailbox of connection 2, a path in the spool outside that
    // mailbox, and the genuine token of connection 1. With a true token the envelope itself is in
    // order, so a rejection can only come from the rule under test.
    const char* name;
    std::function<void(const std::string& box, const std::string& outside,
                       const std::string& token)>
        plant;
};

TEST_F(NetSpoolTest, FilesThatBreakTheRulesAreThrownAwayUnread) {
    const std::vector<PlantedCase> cases = {
        {"symbolic link to a message",
         [](const std::string& box, const std::string& outside, const std::string& token) {
             // The content is a valid message, so only the link can be the reason for throwing it
             // away.
             WriteAll(outside, Envelope(1, token, "via link"));
             ASSERT_EQ(0, ::symlink(outside.c_str(), (box + "/0.msg").c_str()));
         }},
        {"second link of a message",
         [](const std::string& box, const std::string& outside, const std::string& token) {
             WriteAll(outside, Envelope(1, token, "hard link"));
             // A hard link is a regular file to the receiver; only its link count of 2 shows that
             // the content is reachable under another name.
             ASSERT_EQ(0, ::link(outside.c_str(), (box + "/0.msg").c_str()));
         }},
        {"file larger than a message",
         [](const std::string& box, const std::string&, const std::string& token) {
             // The text alone fills the size limit, so the envelope lines in front of it push the
             // file over.
             WriteAll(box + "/0.msg", Envelope(1, token, std::string(MaxNetFile, 'x')));
         }},
        {"text longer than 80",
         [](const std::string& box, const std::string&, const std::string& token) {
             // One character over the limit. Send would cut such a text, but a file that arrives
             // with it is refused whole.
             WriteAll(box + "/0.msg", Envelope(1, token, std::string(MaxNetText + 1, 'x')));
         }},
        {"no envelope", [](const std::string& box, const std::string&,
                           const std::string&) { WriteAll(box + "/0.msg", "[1]Hello"); }},
        {"directory", [](const std::string& box, const std::string&,
                         const std::string&) { fs::create_directory(box + "/0.msg"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the two copies, so it is destroyed after them and they close while their
        // spool still exists. The fixture's own directory is not used in this test.
        TempDir spool;
        NetSpool a, b;
        ASSERT_TRUE(a.Open(SpoolIn(spool)) && b.Open(SpoolIn(spool)));
        const std::string box = BoxOf(SpoolIn(spool), 2);
        const std::string outside = SpoolIn(spool) + "/outside";
        c.plant(box, outside, TokenOf(SpoolIn(spool), 1));
        NetMessage msg;
        EXPECT_FALSE(b.Receive(msg)) << msg.text;
        // symlink_status looks at the entry itself and does not follow it, so a link left in the
        // mailbox would count as present whatever its target is.
        EXPECT_FALSE(fs::exists(fs::symlink_status(box + "/0.msg")));
        // Only the two link cases create the outside file. For them, throwing the entry away must
        // remove the link and not touch the file behind it.
        if (fs::exists(outside)) {
            EXPECT_FALSE(ReadAll(outside).empty()) << "the file linked to is left alone";
        }
        // A refused file must not block the mailbox: the next proper message still comes through.
        ASSERT_EQ(NetOk, a.Send(2, "real"));
        ASSERT_TRUE(b.Receive(msg));
        EXPECT_EQ("real", msg.text);
    }
}

TEST_F(NetSpoolTest, AnEnvelopeNamingAnotherConnectionIsNotBelieved) {
    NetSpool a, b;
    ASSERT_TRUE(a.Open(Spool()) && b.Open(Spool()));
    const std::string box = BoxOf(Spool(), 2);
    // Claims connection 1 without its token, then a connection nobody holds.
    WriteAll(box + "/1.msg", Envelope(1, "fedcba9876543210", "I am 1"));
    // The file names 1, 2 and 3 set the order in which the three are received, which the checks
    // below follow.
    WriteAll(box + "/2.msg", Envelope(7, "fedcba9876543210", "I am 7"));
    WriteAll(box + "/3.msg", Envelope(1, TokenOf(Spool(), 1), "with the token"));
    NetMessage msg;
    ASSERT_TRUE(b.Receive(msg));
    EXPECT_EQ("I am 1", msg.text);
    // Connection 0 means that the sending copy is unknown. The message is still delivered, because
    // the user is taken from the owner of the file and not from the envelope.
    EXPECT_EQ(0, msg.senderConn);
    EXPECT_EQ(Me(), msg.senderUser) << "the file's owner is still known";
    ASSERT_TRUE(b.Receive(msg));
    EXPECT_EQ(0, msg.senderConn);
    ASSERT_TRUE(b.Receive(msg));
    EXPECT_EQ(1, msg.senderConn) << "same user, live connection, its token";
}

// The make function prepares the base directory as the case needs it and returns the path to open,
// which may be the base itself or something that does not exist yet.
struct DirCase {
    const char* name;
    std::function<std::string(const TempDir& base)> make;  // the spool path to try
    bool usable;
};

TEST_F(NetSpoolTest, SpoolDirectoryRules) {
    const std::vector<DirCase> cases = {
        {"missing: made private", [](const TempDir& b) { return b / "new"; }, true},
        {"private",
         [](const TempDir& b) {
             ::mkdir((b / "p").c_str(), 0700);
             return b / "p";
         },
         true},
        {"others may write, no sticky bit",
         [](const TempDir& b) {
             ::chmod(b.Path().c_str(), 0777);
             // Here the base itself is the spool. Without the sticky bit any user could remove or
             // replace entries of others, so Open must refuse it; the next case differs only in
             // that bit.
             return b.Path();
         },
         false},
        {"others may write, sticky bit",
         [](const TempDir& b) {
             ::chmod(b.Path().c_str(), 01777);
             return b.Path();
         },
         true},
        {"a plain file",
         [](const TempDir& b) {
             WriteAll(b / "file", "x");
             return b / "file";
         },
         false},
        {"below a plain file",
         [](const TempDir& b) {
             WriteAll(b / "file", "x");
             // A path that cannot be created because its parent is no directory; Open has to
             // report failure.
             return b / "file/spool";
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir base;
        const std::string path = c.make(base);
        NetSpool s;
        // A refused Open must also leave the object closed, so both answers are compared with the
        // same expectation.
        EXPECT_EQ(c.usable, s.Open(path));
        EXPECT_EQ(c.usable, s.IsOpen());
        if (c.usable) {
            struct stat st {};
            ASSERT_EQ(0, ::stat(path.c_str(), &st));
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        }
        // Also reached when Open was refused, so Close must accept a spool that was never opened.
        // After it the mode is set back so that the base can be removed as usual.
        s.Close();
        ::chmod(base.Path().c_str(), 0700);
    }
}

TEST(NetSpoolEnvironment, OptigradNetNamesTheSpoolOrTurnsItOff) {
    // A null pointer stands for a variable that is not set, which cannot be expressed through
    // setenv.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {nullptr, NetSpool::DefaultDir()}, {"", NetSpool::DefaultDir()}, {"off", ""}, {"OFF", ""},
        {"/srv/net", "/srv/net"},
    };
    for (const auto& [value, want] : cases) {
        if (value)
            ::setenv("OPTIGRAD_NET", value, 1);
        else
            ::unsetenv("OPTIGRAD_NET");
        EXPECT_EQ(want, NetSpool::DirFromEnvironment()) << (value ? value : "(unset)");
    }
    ::unsetenv("OPTIGRAD_NET");
    // The effective user id is part of the default path, so without the variable copies of
    // different users end up in different spools.
    EXPECT_EQ("/tmp/optigrad-net-" + std::to_string(::geteuid()), NetSpool::DefaultDir());
}

// ---- The shell's calls and the message check ------------------------------------------

// What CheckMessages showed and asked, and the answers it gets.
struct DialogCall {
    // The kind is "choice", "info", "input" or "wait". The text joins all that the dialog was
    // given with "|", so one comparison covers prompt, hint and default.
    std::string kind, title, text;
};
struct DialogScript {
    std::vector<DialogCall> calls;
    std::deque<int> choices;                          // ChoiceBox results
    std::deque<std::pair<std::string, bool>> inputs;  // InputLine: text, cancelled
    std::function<void()> onHoldWait;
    std::function<void()> onChoice;  // runs before the ChoiceBox answer
    // Returns copies in call order, so the result stays valid when the script is cleared or more
    // dialogs follow.
    std::vector<DialogCall> Of(const std::string& kind) const {
        std::vector<DialogCall> out;
        for (const auto& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
};
// The fake dialogs capture nothing and reach the script through this pointer. It must point to a
// living script whenever a dialog can open.
DialogScript* script = nullptr;

NetDialogs FakeDialogs() {
    NetDialogs d;
    d.ChoiceBox = [](const std::string& title, const std::string& text, std::uint8_t def) {
        script->calls.push_back({"choice", title, text + "|default " + std::to_string(def)});
        // Runs after the box is recorded and before it is answered, so a test can change the world
        // while the box is open, for example close the sender.
        if (script->onChoice) script->onChoice();
        if (script->choices.empty()) return std::uint8_t{0};
        const int r = script->choices.front();
        script->choices.pop_front();
        return static_cast<std::uint8_t>(r);
    };
    d.InfoBox = [](const std::string& title, const std::string& text) {
        script->calls.push_back({"info", title, text});
    };
    d.InputLine = [](const std::string& title, const std::string& prompt, const std::string& hint,
                     std::string& text, bool& cancelled) {
        // Recorded before the answer overwrites the text, so the record shows what the field held
        // when it was offered.
        script->calls.push_back({"input", title, prompt + "|" + hint + "|" + text});
        cancelled = true;
        if (!script->inputs.empty()) {
            text = script->inputs.front().first;
            cancelled = script->inputs.front().second;
            script->inputs.pop_front();
        }
        return text;
    };
    d.HoldWait = [] {
        script->calls.push_back({"wait", "", ""});
        if (script->onHoldWait) script->onHoldWait();
    };
    return d;
}

// The byte 0x0e starts each button of the box. Answer 1 is the first button, which continues, and
// 2 is the second, which replies.
const std::string kButtons =
    std::string("\x0e") + "~П~родолжить работу"_cp + "\x0e" + "~О~тветить"_cp;
// Rebuilds the complete record of a message box: the sender between "~" marks, the message on its
// own line, then the buttons with the first as default.
std::string Shown(const std::string& name, const std::string& text) {
    return "От : ~"_cp + name + "~\r" + text + "\r" + kButtons + "|default 1";
}
const std::string kReplyTitle = "Ответ на сетевое сообщение"_cp;
// The two bars with nothing between or after them say that the field is offered without a hint and
// without a preset text.
const std::string kAskText = std::string("Сообщение :"_cp) + "||";
const std::string kAskName = std::string("Имя пользователя (кому?) :"_cp) + "||";

// The program's own network layer is connection 1, the peer is 2, and a test that needs one more
// copy opens third. All of them live in this process and under one user.
class NetMsgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("OPTIGRAD_NET", SpoolIn(spool).c_str(), 1);
        // The spool variable is already set at this point, because NetInit opens the spool it
        // names. The peer opens only afterwards, which leaves number 1 for the program.
        ExitChainInit();
        NetInit();
        ASSERT_NE(0, NetMsg().NetShellVersion);
        ASSERT_EQ(1, MyConnection());
        ASSERT_TRUE(peer.Open(SpoolIn(spool)));  // connection 2
        script = &dialogs;
        SetNetDialogs(FakeDialogs());
    }
    // Undoes what is shared by the whole process, since later tests run in it too. Tests may
    // already have called NetDone or closed a peer, so each of these calls has to stand being
    // repeated.
    void TearDown() override {
        NetDone();
        peer.Close();
        third.Close();
        SetLoginNameFunc(nullptr);
        SetNetwarePresentFunc(nullptr);
        SetFrameNetHooks(FrameNetHooks{});
        ::unsetenv("OPTIGRAD_NET");
        script = nullptr;
    }
    // The next message the peer got: text and sender connection.
    std::pair<std::string, int> PeerGot() {
        // A sender connection of 0 can also come with a real message, so an empty mailbox is
        // recognised by its text.
        NetMessage msg;
        if (!peer.Receive(msg)) return {"(nothing)", 0};
        return {msg.text, msg.senderConn};
    }
    // Declared before the spool objects, so the directory is removed only after they are
    // destroyed.
    TempDir spool;
    NetSpool peer, third;
    DialogScript dialogs;
};

TEST_F(NetMsgTest, ShellCallsAnswerForThisCopy) {
    EXPECT_EQ(100, NetMsg().NetShellVersion);
    EXPECT_EQ(Me(), LoginName());
    EXPECT_EQ(Me(), ConnectionUser(2));
    // Each lookup sets the error anew: 0 after a connection that is held, something else after one
    // that is not.
    EXPECT_EQ(0, NetMsg().NetError);
    EXPECT_EQ("", ConnectionUser(3));
    EXPECT_NE(0, NetMsg().NetError);
    EXPECT_EQ(Me() + ".INI", ReplaceLoginName("%LOGIN_NAME.INI", "INI"));
    EXPECT_TRUE(FrameNet().GetBroadcastMode && FrameNet().SetBroadcastMode &&
                FrameNet().CheckMessages);

    EXPECT_EQ(0, GetBroadcastMode());
    SetBroadcastMode(3);
    EXPECT_EQ(3, GetBroadcastMode());
    // A mode out of range is ignored and the last valid one stays.
    SetBroadcastMode(4);
    EXPECT_EQ(3, GetBroadcastMode()) << "only modes 0..3";

    EXPECT_EQ(0, SendBroadcastMessage(2, "hi"));
    EXPECT_EQ(std::make_pair(std::string("hi"), 1), PeerGot());
    EXPECT_EQ(NetNoSuchConnection, SendBroadcastMessage(9, "hi"));
    EXPECT_EQ(NetNoSuchConnection, NetMsg().NetError);

    std::string text = "old";
    ASSERT_EQ(NetOk, peer.Send(1, "back"));
    EXPECT_EQ(0, GetBroadcastMessage(text));
    EXPECT_EQ("back", text);
    // An empty mailbox is a success with the text cleared, not an error, so a caller has to look
    // at the text to learn whether a message came.
    EXPECT_EQ(0, GetBroadcastMessage(text));
    EXPECT_EQ("", text) << "none waiting";
}

// A sender with more messages waiting than the bound is shown once, with the
// count of the others, which are taken out unshown; up to the bound each is shown.
TEST_F(NetMsgTest, MoreMessagesOfOneSenderThanTheBoundTakeOneBoxWithTheirCount) {
    struct Case {
        int sent;
        std::size_t boxes;
        int counted;  // the count the first box shows, 0 for none
    };
    // With a bound of 3, three messages give three boxes without a count. Four give one box that
    // counts the 3 others, and 600 give one that counts 599.
    for (const Case c : {Case{1, 1, 0}, Case{3, 3, 0}, Case{4, 1, 3}, Case{600, 1, 599}}) {
        SCOPED_TRACE(c.sent);
        dialogs.calls.clear();
        for (int i = 0; i < c.sent; ++i) ASSERT_EQ(NetOk, peer.Send(1, "[2]m" + std::to_string(i)));
        // One call more than there are messages, so the number of boxes does not depend on how
        // many of them a single call shows.
        for (int i = 0; i <= c.sent; ++i) CheckMessages();
        const std::vector<DialogCall> boxes = dialogs.Of("choice");
        ASSERT_EQ(boxes.size(), c.boxes);
        const std::string count = "Ещё сообщений от этого отправителя: "_cp;
        // Oldest first among those one look into the mailbox sees (a bounded number).
        if (c.sent < 256) {
            EXPECT_NE(boxes[0].text.find("m0\r"), std::string::npos) << "the oldest was not first";
        }
        // The line end after the number is part of the search, so a count of 3 is not found in one
        // that merely begins with 3.
        if (c.counted == 0)
            EXPECT_EQ(boxes[0].text.find(count), std::string::npos);
        else
            EXPECT_NE(boxes[0].text.find(count + std::to_string(c.counted) + "\r"),
                      std::string::npos)
                << cp866::ToUtf8(boxes[0].text);
        // Preset so that the check proves the call cleared it.
        std::string text = "x";
        EXPECT_EQ(0, GetBroadcastMessage(text));
        EXPECT_EQ("", text) << "a message of the flood was left";
    }
}

// The hold among a flood of the same user's copy is obeyed, not counted away.
TEST_F(NetMsgTest, AHoldAmongAFloodIsStillObeyed) {
    // Five messages exceed the bound. One is shown, the hold text is acted upon, and the other
    // three make up the count of 3.
    for (const char* text : {"[2]a", "[2]b", "[2]c", "[2].36!", "[2]d"})
        ASSERT_EQ(NetOk, peer.Send(1, text));
    // The release is sent from inside the wait, so the check can finish only if the hold was
    // really entered.
    dialogs.onHoldWait = [this] { ASSERT_EQ(NetOk, peer.Send(1, "[2].37!")); };
    CheckMessages();
    const std::vector<DialogCall> boxes = dialogs.Of("choice");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Ещё сообщений от этого отправителя: 3\r"_cp), std::string::npos)
        << cp866::ToUtf8(boxes[0].text);
    EXPECT_EQ(dialogs.Of("wait").size(), 1u) << "the hold in the flood was not obeyed";
    EXPECT_EQ(NetMsg().NetHold, 0);
}

// A key the user has typed goes first: the message waits for the next idle moment.
TEST_F(NetMsgTest, AWaitingKeyKeepsTheMessageForLater) {
    ASSERT_EQ(NetOk, peer.Send(1, "[2]later"));
    // The key stays in the queue during the first check. The message must then still be in the
    // mailbox, since nothing is sent again before the second check finds it.
    host::PushKey(host::kc::F9);
    CheckMessages();
    EXPECT_TRUE(dialogs.Of("choice").empty()) << "a box opened over a waiting key";
    host::DiscardKeys();
    CheckMessages();
    EXPECT_EQ(dialogs.Of("choice").size(), 1u);
}

TEST_F(NetMsgTest, FindUserComparesTrimmedUpperCasedNames) {
    // Now three connections belong to the same user, and the lowest of them has to be found.
    ASSERT_TRUE(third.Open(SpoolIn(spool)));
    const std::vector<std::pair<std::string, int>> cases = {
        {Me(), 1},  {"  " + Me() + "  ", 1},  {UpStr(Me()), 1}, {"", 0},
        {"   ", 0}, {"no such user here", 0},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(want, FindUser(name)) << "'" << name << "'";
    NetDone();
    EXPECT_EQ(0, FindUser(Me())) << "without a shell nobody is found";
}

TEST_F(NetMsgTest, BroadcastModesOneAndTwoThrowUserMessagesAway) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SetBroadcastMode(mode);
        ASSERT_EQ(NetOk, peer.Send(1, "dropped"));
        std::string text;
        GetBroadcastMessage(text);
        EXPECT_EQ("", text);
        // The drop happens when the mailbox is read under mode 1 or 2. If the message were only
        // held back, it would come out here ahead of "kept", as the older one.
        SetBroadcastMode(3);
        ASSERT_EQ(NetOk, peer.Send(1, "kept"));
        GetBroadcastMessage(text);
        EXPECT_EQ("kept", text);
    }
}

TEST_F(NetMsgTest, MarkedMessageShowsTheSenderAndTheReplyAsksOnlyForTheText) {
    // The mark in front names the sender's real connection, 2, so it is removed from the shown
    // text and the reply needs no question about the recipient.
    ASSERT_EQ(NetOk, peer.Send(1, "[2]Привет"_cp));
    dialogs.choices = {2};
    dialogs.inputs = {{"Ответ"_cp, false}};
    CheckMessages();
    ASSERT_EQ(3u, dialogs.calls.size());
    EXPECT_EQ(std::string("Сетевое сообщение"_cp), dialogs.calls[0].title);
    EXPECT_EQ(Shown(Me(), "Привет"_cp), dialogs.calls[0].text);
    EXPECT_EQ(kReplyTitle, dialogs.calls[1].title);
    EXPECT_EQ(kAskText, dialogs.calls[1].text);
    EXPECT_EQ(std::string("Отлично!"_cp), dialogs.calls[2].title);
    EXPECT_EQ(std::string("Сообщение послано...\r"_cp), dialogs.calls[2].text);
    // The reply is marked in turn with the connection of the program, 1, so that the other side
    // can answer it the same way.
    EXPECT_EQ(std::make_pair(std::string("[1]") + "Ответ"_cp, 1), PeerGot());
}

TEST_F(NetMsgTest, TheMessageAndItsReplyCarryTheNetworkHelpTopic) {
    NetMsg().NetHelpTopic = 45;
    Buttons().CurrentHelpTopic = 7;
    std::vector<std::int32_t> seen;
    // Samples both topics while the box is open; afterwards they have their old values again and
    // would show nothing.
    dialogs.onChoice = [&] {
        seen.push_back(Buttons().CurrentHelpTopic);
        seen.push_back(Boxes().BoxHelpTopic);
    };
    ASSERT_EQ(NetOk, peer.Send(1, "[2]hi"));
    dialogs.choices = {1};
    CheckMessages();
    EXPECT_EQ(seen, (std::vector<std::int32_t>{45, 45}));
    EXPECT_EQ(Buttons().CurrentHelpTopic, 7) << "the interrupted loop's topic comes back";
    EXPECT_EQ(Boxes().BoxHelpTopic, 0);
}

TEST_F(NetMsgTest, ContinuingOrEscapeSendsNothing) {
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        // Assigned in place, so the global pointer to this object stays valid while calls, answers
        // and hooks are cleared.
        dialogs = DialogScript{};
        ASSERT_EQ(NetOk, peer.Send(1, "[2]hi"));
        dialogs.choices = {answer};
        CheckMessages();
        EXPECT_EQ(1u, dialogs.calls.size());
        EXPECT_EQ("(nothing)", PeerGot().first);
    }
}

TEST_F(NetMsgTest, AForgedMarkIsNotBelievedAndTheReplyGoesToTheRealSender) {
    ASSERT_TRUE(third.Open(SpoolIn(spool)));  // 3: the one the mark names
    // The peer is connection 2 but marks its text with 3. The spool's knowledge of the sender wins
    // over the mark, so third must receive nothing.
    ASSERT_EQ(NetOk, peer.Send(1, "[3]Привет"_cp));
    dialogs.choices = {2};
    dialogs.inputs = {{"ok", false}};
    CheckMessages();
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(Shown(Me(), "[3]Привет"_cp), dialogs.calls[0].text) << "the mark stays in the text";
    EXPECT_EQ(kAskText, dialogs.calls[1].text);
    EXPECT_EQ(std::make_pair(std::string("[1]ok"), 1), PeerGot());
    NetMessage msg;
    EXPECT_FALSE(third.Receive(msg));
}

TEST_F(NetMsgTest, AForgedEnvelopeNeedsTheRecipientAsked) {
    // Written straight into our mailbox, claiming the peer's connection.
    WriteAll(BoxOf(SpoolIn(spool), 1) + "/0.msg", Envelope(2, "0000000000000000", "[2]trust me"));
    dialogs.choices = {2};
    // The name entered leads to the first connection of that user, which is the program's own, so
    // the peer gets nothing.
    dialogs.inputs = {{Me(), false}, {"who?", false}};
    CheckMessages();
    ASSERT_GE(dialogs.calls.size(), 3u);
    EXPECT_EQ(Shown(Me(), "[2]trust me"), dialogs.calls[0].text) << "user known, copy not";
    EXPECT_EQ(kAskName, dialogs.calls[1].text);
    EXPECT_EQ(kAskText, dialogs.calls[2].text);
    EXPECT_EQ("(nothing)", PeerGot().first);
}

TEST_F(NetMsgTest, NameBeforeColonFindsAnotherCopyOfTheSenderWhenItsOwnHasGone) {
    ASSERT_EQ(NetOk, peer.Send(1, Me() + ": " + "Привет"_cp));
    // The message keeps the token of the closed copy, so the new holder of number 2 is not taken
    // for its sender. That leaves the name before the colon as the way to a recipient.
    peer.Close();
    ASSERT_TRUE(peer.Open(SpoolIn(spool)));  // the same user again, a new copy (2 again)
    ASSERT_TRUE(third.Open(SpoolIn(spool)));
    dialogs.choices = {2};
    dialogs.inputs = {{"answer", false}};
    CheckMessages();
    ASSERT_GE(dialogs.calls.size(), 2u);
    EXPECT_EQ(Shown(Me(), Me() + ": " + "Привет"_cp), dialogs.calls[0].text);
    EXPECT_EQ(kAskText, dialogs.calls[1].text) << "the name gave the recipient";
    // FindUser gives the first connection of the user: our own.
    ASSERT_EQ(2u, dialogs.calls.size()) << "no notice for a message to oneself";
    std::string text;
    GetBroadcastMessage(text);
    EXPECT_EQ("[1]answer", text);
}

TEST_F(NetMsgTest, UnknownRecipientIsAskedAgainAndEscapeEndsTheCheck) {
    WriteAll(BoxOf(SpoolIn(spool), 1) + "/0.msg", Envelope(9, "0000000000000000", "anonymous"));
    ASSERT_EQ(NetOk, peer.Send(1, "[2]second"));
    dialogs.choices = {2};
    // The unknown name brings an error box and the question again; the cancelled second question
    // then ends the whole check. That makes four dialogs: message, question, error, question.
    dialogs.inputs = {{"nobody", false}, {"", true}};
    CheckMessages();
    ASSERT_EQ(4u, dialogs.calls.size());
    EXPECT_EQ(kAskName, dialogs.calls[1].text);
    EXPECT_EQ(std::string("~Ошибка!~"_cp), dialogs.calls[2].title);
    EXPECT_EQ(std::string("Нет такого пользователя!\r"_cp), dialogs.calls[2].text);
    EXPECT_EQ(kAskName, dialogs.calls[3].text);
    dialogs = DialogScript{};
    CheckMessages();
    ASSERT_EQ(1u, dialogs.calls.size()) << "the second message waited for the next check";
    EXPECT_EQ(Shown(Me(), "second"), dialogs.calls[0].text);
}

TEST_F(NetMsgTest, AReplyThatCannotBeDeliveredIsReported) {
    ASSERT_EQ(NetOk, peer.Send(1, "[2]bye"));
    dialogs.choices = {2};
    dialogs.inputs = {{"too late", false}};
    // The peer leaves while the box is open, when its connection is already known as the sender.
    // The reply text is still asked for, and only the sending fails.
    dialogs.onChoice = [this] { peer.Close(); };
    CheckMessages();
    ASSERT_EQ(3u, dialogs.calls.size());
    EXPECT_EQ(std::string("~Ошибка!~"_cp), dialogs.calls[2].title);
    EXPECT_EQ(std::string("Сообщение ~не~ послано...\r"_cp), dialogs.calls[2].text);
}

// Nothing of a received text is markup: control bytes make no lines or buttons, and
// a "~" is drawn as it is (a lone one would vanish, a pair would colour the text).
TEST_F(NetMsgTest, ControlBytesAndMarksOfAMessageAreShownAsTheyAre) {
    // The literal is split before the last letter because a hex escape takes in every hex digit
    // that follows, so "\x04c" would be one character.
    ASSERT_EQ(NetOk, peer.Send(1,
                               "[2]a\rb\x0e~X~ ~ \x01\x01\x04"
                               "c"));
    CheckMessages();
    ASSERT_EQ(1u, dialogs.calls.size());
    // Each control byte becomes one space, so the original space and the three bytes before "c"
    // give four. Each "~" gets the bytes 01 03 in front, which make it draw as a plain character.
    EXPECT_EQ(Shown(Me(), "a b \x01\x03~X\x01\x03~ \x01\x03~    c"), dialogs.calls[0].text);
    EXPECT_EQ(GrStripMarkup("a b \x01\x03~X\x01\x03~ \x01\x03~"), "a b ~X~ ~");
}

TEST_F(NetMsgTest, HoldTextsAreNotShownAndHoldKeepsPollingUntilReleased) {
    // The hold code counts wherever it stands in a text, here between other characters, and the
    // release below is placed the same way.
    ASSERT_EQ(NetOk, peer.Send(1, "x.36!x"));
    ASSERT_EQ(NetOk, peer.Send(1, "[2]one"));
    int waits = 0;
    // The hold begins, "one" is still shown, and the first wait sends "two". That is shown during
    // the hold, and the second wait sends the release, so the order is box, wait, box, wait.
    dialogs.onHoldWait = [&] {
        ++waits;
        if (waits == 1) {
            ASSERT_EQ(NetOk, peer.Send(1, "[2]two"));
        }
        if (waits == 2) {
            ASSERT_EQ(NetOk, peer.Send(1, "end .37! now"));
        }
    };
    CheckMessages();
    EXPECT_EQ(0, NetMsg().NetHold);
    std::vector<std::string> seen;
    for (const auto& c : dialogs.calls) seen.push_back(c.kind == "choice" ? c.text : c.kind);
    EXPECT_EQ((std::vector<std::string>{Shown(Me(), "one"), "wait", Shown(Me(), "two"), "wait"}),
              seen);
}

// A hold that nobody releases ends by itself after its time, with a notice.
TEST_F(NetMsgTest, AHoldEndsByItselfAfterItsTimeLimitWithANotice) {
    NetMsg().NetHoldLimitMs = 30;
    ASSERT_EQ(NetOk, peer.Send(1, "[2].36!"));
    // Each wait takes 5 ms of real time, so the limit of 30 ms runs out after a few rounds without
    // any release.
    dialogs.onHoldWait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    const auto start = std::chrono::steady_clock::now();
    CheckMessages();
    // The limit is counted on the program's clock in whole milliseconds: up to one early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    EXPECT_EQ(0, NetMsg().NetHold);
    const auto infos = dialogs.Of("info");
    ASSERT_EQ(1u, infos.size());
    EXPECT_NE(infos[0].text.find("прекращено"_cp), std::string::npos)
        << cp866::ToUtf8(infos[0].text);
}

// On the headless host the limit runs on its virtual clock: ten minutes of waits
// pass at once, and the hold ends after exactly ten one-minute waits.
TEST_F(NetMsgTest, AHoldEndsOnTheHostsVirtualClockAfterItsTenMinutes) {
    host::HeadlessOptions options;
    std::string error;
    auto h = host::HeadlessHost::Create(options, error);
    ASSERT_TRUE(h) << error;
    host::SetHost(std::move(h));
    host::InputInit();
    NetMsg().NetHoldLimitMs = 10 * 60 * 1000;
    ASSERT_EQ(NetOk, peer.Send(1, "[2].36!"));
    int waits = 0;
    dialogs.onHoldWait = [&waits] {
        ++waits;
        // Moves the virtual clock on by one minute without real waiting. The limit is 600000 ms,
        // so the tenth wait of 60000 reaches it.
        host::PumpInput(60 * 1000, false);
    };
    CheckMessages();
    EXPECT_EQ(0, NetMsg().NetHold);
    EXPECT_EQ(waits, 10);
    EXPECT_EQ(host::NowMs(), 10u * 60 * 1000);
    EXPECT_EQ(1u, dialogs.Of("info").size());
    // The headless host and its virtual clock must not stay in force for the tests that follow.
    host::InputInit();
    host::SetHost(nullptr);
}

TEST_F(NetMsgTest, NetHoldAloneReturnsWhenNothingCanWait) {
    ASSERT_EQ(NetOk, peer.Send(1, ".36!"));
    // The same fakes but with no wait function. The check then cannot pause between looks into the
    // mailbox, so it has to return with the hold still set.
    SetNetDialogs(NetDialogs{FakeDialogs().ChoiceBox, FakeDialogs().InfoBox,
                             FakeDialogs().InputLine, nullptr});
    CheckMessages();
    EXPECT_EQ(1, NetMsg().NetHold) << "still held: the next check goes on waiting";
    ASSERT_EQ(NetOk, peer.Send(1, ".37!"));
    CheckMessages();
    EXPECT_EQ(0, NetMsg().NetHold);
    EXPECT_TRUE(dialogs.calls.empty());
}

// ---- Without a shell ---------------------------------------------------------------------

struct NoShellCase {
    // The value is made by a function because the second case first has to create the plain file
    // it names.
    const char* name;
    std::function<std::string(const TempDir&)> env;
};

TEST(NetMsgNoShell, EveryCallReturnsNothingAndNothingIsShown) {
    const std::vector<NoShellCase> cases = {
        {"OPTIGRAD_NET=off", [](const TempDir&) { return std::string("off"); }},
        {"spool is a plain file",
         [](const TempDir& d) {
             WriteAll(d / "f", "x");
             return d / "f";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        ::setenv("OPTIGRAD_NET", c.env(d).c_str(), 1);
        ExitChainInit();
        NetInit();
        DialogScript s;
        // The script lives only for this round of the loop, so the pointer is cleared before the
        // round ends.
        script = &s;
        SetNetDialogs(FakeDialogs());
        EXPECT_EQ(0, NetMsg().NetShellVersion);
        EXPECT_EQ(0, MyConnection());
        // Without a shell the error is -1 from the start, and reading and sending return the same
        // value.
        EXPECT_EQ(-1, NetMsg().NetError);
        EXPECT_EQ("", LoginName());
        EXPECT_EQ(0, FindUser("anyone"));
        std::string text = "x";
        EXPECT_EQ(-1, GetBroadcastMessage(text));
        EXPECT_EQ("", text);
        EXPECT_EQ(-1, SendBroadcastMessage(1, "hi"));
        CheckMessages();
        EXPECT_TRUE(s.calls.empty());
        // With no login name to insert, the second argument takes its place.
        EXPECT_EQ("INI.INI", ReplaceLoginName("%LOGIN_NAME.INI", "INI"));
        // The hooks stay empty when there is no shell, so the code that uses them has to test each
        // one before calling it.
        EXPECT_FALSE(FrameNet().GetBroadcastMode || FrameNet().SetBroadcastMode ||
                     FrameNet().CheckMessages);
        NetDone();
        script = nullptr;
    }
    ::unsetenv("OPTIGRAD_NET");
    SetLoginNameFunc(nullptr);
    SetNetwarePresentFunc(nullptr);
}

// ---- The "Netware" setting -----------------------------------------------------------------

TEST(NetMsgSettings, NetwareUseIsWrittenOnlyWhenTheShellIsPresent) {
    // The same steps run with a usable spool and with the network turned off, so the setting can
    // differ only through the presence of the shell.
    for (bool present : {true, false}) {
        SCOPED_TRACE(present);
        TempDir home, spool;
        ::setenv("OPTIGRAD_HOME", home.Path().c_str(), 1);
        ::setenv("OPTIGRAD_NET", present ? SpoolIn(spool).c_str() : "off", 1);
        DosInit();
        FileUtilInit();
        ExitChainInit();
        ListsInit();
        TextBufInit();
        NetInit();
        SaveSettings();
        const std::string ini = ReadAll(home / "SAVE/standard.ini");
        // One comparison covers both rounds: the section must be found when the shell is present
        // and must be missing when it is not.
        EXPECT_EQ(present, ini.find("[Netware]\r\nUse=Yes\r\n") != std::string::npos) << ini;
        NetDone();
        TextBufInit();
        IOResult();
    }
    ::unsetenv("OPTIGRAD_HOME");
    ::unsetenv("OPTIGRAD_NET");
    SetLoginNameFunc(nullptr);
    SetNetwarePresentFunc(nullptr);
    SetFrameNetHooks(FrameNetHooks{});
}

}  // namespace
