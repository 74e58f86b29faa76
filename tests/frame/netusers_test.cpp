// The message service between two real users on one spool: a victim, whose copy
// runs the program's message check, and an attacker, who uses the service and the
// spool's files as any local user can. Each runs in a child process under its own
// user id (made for the test with useradd, removed afterwards); the test process
// (root) only looks at the files. Without root, or without useradd, the tests skip.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/netmsg.h"
#include "frame/netspool.h"
#include "support/cp866.h"
#include "support/dos.h"
#include "support/exitchain.h"
#include "support/fileutil.h"

namespace {

namespace fs = std::filesystem;

// A process under another user id that runs commands sent to it, one line each,
// and answers each with one line.
class Actor {
  public:
    using Handler = std::function<std::string(const std::string& command)>;
    // The fork copies the whole test process, so the handler and its static data live on in the
    // child alone and keep their state from one command to the next. If a pipe cannot be made, the
    // fields keep their defaults and Do answers "(no actor)". The child leaves through _exit,
    // which skips the exit handlers and stdio buffers it inherited from the test process.
    Actor(uid_t uid, gid_t gid, Handler handler) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // The order matters: groups and group id can be changed only while the process is
            // still root, so the user id goes last. If a step fails, the child ends before it runs
            // a command, rather than acting as root.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(120);
            FILE* in = ::fdopen(toChild[0], "r");
            char line[4096];
            // A command and its newline must fit in 4095 characters. A longer one would be read as
            // two commands and give two answers, and every later answer would then belong to an
            // earlier command.
            while (std::fgets(line, sizeof line, in)) {
                std::string command(line);
                if (!command.empty() && command.back() == '\n') command.pop_back();
                std::string answer = handler(command);
                // Do reads one line per command, so a newline inside the answer would leave its
                // tail behind as the answer to the next command.
                for (char& c : answer)
                    if (c == '\n') c = ' ';
                answer += '\n';
                // A plain write puts the answer into the pipe at once; a buffered stream would
                // need a flush here, or both sides would wait for each other.
                if (::write(fromChild[1], answer.data(), answer.size()) < 0) break;
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        to_ = toChild[1];
        from_ = ::fdopen(fromChild[0], "r");
    }
    // SIGKILL ends the child even when it is stuck inside a command, and waitpid reaps it. No
    // cleanup runs in the child this way, so a test that wants an orderly leave sends "done" or
    // "close" first.
    ~Actor() {
        if (to_ >= 0) ::close(to_);
        if (from_) std::fclose(from_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Blocks until the child has answered, so commands to one or both actors run strictly in the
    // order the test gives them. Failures come back as text in parentheses, which makes a
    // comparison with an expected answer fail and shows why. An answer must fit in 8191 characters
    // with its newline, or the rest is taken for the next one.
    std::string Do(const std::string& command) {
        const std::string line = command + "\n";
        if (to_ < 0 || ::write(to_, line.data(), line.size()) < 0) return "(no actor)";
        char buf[8192];
        if (!from_ || !std::fgets(buf, sizeof buf, from_)) return "(actor ended)";
        std::string answer(buf);
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
};

std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The rest of a command after its first n words.
std::string After(const std::string& s, int n) {
    // Steps past single spaces instead of splitting, so the spacing inside a message text
    // survives. For "send 2 [1]an answer" and n = 2 the spaces at 4 and 6 are passed and the
    // result starts at 7: "[1]an answer". With fewer than n spaces the result is empty.
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = s.find(' ', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    return s.substr(at);
}

// A record holds a process id and then the token that names the mailbox folder. A record that is
// absent or cannot be read gives an empty string.
std::string TokenOfRecord(const std::string& path) {
    std::ifstream in(path);
    std::string pid, token;
    in >> pid >> token;
    return token;
}

// The number is padded to three digits: 1 gives conn.001, 250 gives conn.250.
std::string RecordPath(const std::string& spool, int conn) {
    char name[16];
    std::snprintf(name, sizeof name, "conn.%03d", conn);
    return spool + "/" + name;
}

// ---- The victim: the program's own message check ----------------------------------

// A process that joins the spool `n` times and dies without leaving it; the
// connections it took, or "failed".
std::string LeaveBehind(const std::string& spool, int n) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return "failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::string taken;
        for (int i = 0; i < n; ++i) {
            auto* copy = new NetSpool;  // never closed: the process dies holding it
            taken += (i ? "," : "") + std::to_string(copy->Open(spool) ? copy->Connection() : 0);
        }
        if (::write(pipeFd[1], taken.data(), taken.size()) < 0) ::_exit(1);
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    char buf[256] = {};
    const ssize_t got = ::read(pipeFd[0], buf, sizeof buf - 1);
    ::close(pipeFd[0]);
    ::waitpid(pid, nullptr, 0);
    return got > 0 ? std::string(buf) : "failed";
}

struct VictimState {
    std::vector<std::string> shown;  // boxes, in order: title + ": " + text
    // Calls of HoldWait during the current check.
    int waits = 0;
    // A second connection of the same user in the same process, kept open until "done".
    NetSpool second;
};
// The dialog functions capture nothing and reach the state through this pointer, so VictimCommand
// sets it before it does anything else.
VictimState* victim = nullptr;

NetDialogs VictimDialogs() {
    NetDialogs d;
    d.ChoiceBox = [](const std::string& title, const std::string& text, std::uint8_t) {
        victim->shown.push_back(cp866::ToUtf8(title + ": " + text));
        return std::uint8_t{1};
    };
    d.InfoBox = [](const std::string& title, const std::string& text) {
        victim->shown.push_back(cp866::ToUtf8(title + ": " + text));
    };
    d.InputLine = [](const std::string&, const std::string&, const std::string&, std::string& text,
                     bool& cancelled) {
        cancelled = true;
        return text;
    };
    // A hold that nobody releases would wait for ever: the test lets it wait a
    // while and then counts it as obeyed.
    d.HoldWait = [] {
        if (++victim->waits >= 20) NetMsg().NetHold = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    return d;
}

std::string VictimCommand(const std::string& spool, const std::string& home,
                          const std::string& command) {
    static VictimState state;
    victim = &state;
    const std::vector<std::string> w = Words(command);
    if (w.empty()) return "?";
    if (w[0] == "init" || w[0] == "init-default" || (w[0] == "init-at" && w.size() == 2)) {
        if (w[0] == "init")
            ::setenv("OPTIGRAD_NET", spool.c_str(), 1);
        else if (w[0] == "init-at")
            ::setenv("OPTIGRAD_NET", w[1].c_str(), 1);
        else
            ::unsetenv("OPTIGRAD_NET");
        ::setenv("OPTIGRAD_HOME", home.c_str(), 1);
        DosInit();
        FileUtilInit();
        ExitChainInit();
        NetInit();
        SetNetDialogs(VictimDialogs());
        return std::to_string(MyConnection());
    }
    if (w[0] == "check") {
        state.shown.clear();
        state.waits = 0;
        CheckMessages();
        std::string out =
            "hold=" + std::to_string(NetMsg().NetHold) + " waits=" + std::to_string(state.waits);
        for (const std::string& s : state.shown) out += " | " + s;
        return out;
    }
    if (w[0] == "send" && w.size() >= 3)
        return std::to_string(SendBroadcastMessage(std::stoi(w[1]), After(command, 2)));
    if (w[0] == "who" && w.size() == 2) return ConnectionUser(std::stoi(w[1]));
    if (w[0] == "open2")
        return std::to_string(state.second.Open(spool) ? state.second.Connection() : 0);
    // A copy killed while it held `n` connections: what it held stays behind.
    if (w[0] == "leave" && w.size() == 2) return LeaveBehind(spool, std::stoi(w[1]));
    // A copy killed while it joined: its claim and its mailbox, no record.
    if (w[0] == "leave-claim") {
        const std::string token = "00000000000000c1";
        std::ofstream(spool + "/.claim." + token) << "999999 " << token << "\n";
        return ::mkdir((spool + "/box." + token).c_str(), 01733) == 0 ? "ok" : "failed";
    }
    // The second copy speaks for the first one.
    if (w[0] == "sendas" && w.size() >= 4)
        return std::to_string(
            state.second.SendAs(std::stoi(w[1]), std::stoi(w[2]), After(command, 3)));
    if (w[0] == "done") {
        NetDone();
        state.second.Close();
        return "ok";
    }
    return "?";
}

// ---- The attacker: the service and the spool's files -----------------------------------

std::string AttackerCommand(const std::string& spool, const std::string& command) {
    static NetSpool own;
    const std::vector<std::string> w = Words(command);
    if (w.empty()) return "?";
    if (w[0] == "open") return std::to_string(own.Open(spool) ? own.Connection() : 0);
    // Her own copy and n - 1 more, all running: the numbers she holds.
    if (w[0] == "hold" && w.size() == 2) {
        static std::vector<std::unique_ptr<NetSpool>> more;
        int held = own.Open(spool) ? 1 : 0;
        for (int i = 1; i < std::stoi(w[1]); ++i) {
            more.push_back(std::make_unique<NetSpool>());
            held += more.back()->Open(spool) ? 1 : 0;
        }
        return std::to_string(held);
    }
    if (w[0] == "send" && w.size() >= 3)
        return std::to_string(own.Send(std::stoi(w[1]), After(command, 2)));
    if (w[0] == "recv") {
        NetMessage msg;
        for (int i = 0; i < 400; ++i) {
            if (own.Receive(msg))
                return std::to_string(msg.senderConn) + " " + std::to_string(msg.senderUid) + " " +
                       msg.text;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "none";
    }
    if (w[0] == "token" && w.size() == 2) {
        const std::string t = TokenOfRecord(RecordPath(spool, std::stoi(w[1])));
        return t.empty() ? "unreadable" : t;
    }
    // Stale records of her own for the numbers FROM ... TO, naming TOKEN's mailbox.
    if (w[0] == "stale" && w.size() == 4) {
        int made = 0;
        for (int n = std::stoi(w[1]); n <= std::stoi(w[2]); ++n) {
            std::ofstream out(RecordPath(spool, n));
            out << "999999 " << w[3] << "\n";
            made += out.good() ? 1 : 0;
        }
        return std::to_string(made);
    }
    // A filled folder of her own inside a mailbox.
    if (w[0] == "subdir" && w.size() == 2) {
        const std::string sub = spool + "/box." + w[1] + "/sub";
        if (::mkdir(sub.c_str(), 0755) != 0) return "mkdir failed";
        std::ofstream(sub + "/keep") << "mine";
        return "ok";
    }
    // Filled folders of her own inside a mailbox, which its owner cannot remove.
    if (w[0] == "subdirs" && w.size() == 3) {
        int made = 0;
        for (int i = 0; i < std::stoi(w[2]); ++i) {
            const std::string sub = spool + "/box." + w[1] + "/d" + std::to_string(i);
            if (::mkdir(sub.c_str(), 0755) != 0) continue;
            std::ofstream(sub + "/keep") << "mine";
            ++made;
        }
        return std::to_string(made);
    }
    if (w[0] == "sendas" && w.size() >= 4)
        return std::to_string(own.SendAs(std::stoi(w[1]), std::stoi(w[2]), After(command, 3)));
    if (w[0] == "leave" && w.size() == 2) return LeaveBehind(spool, std::stoi(w[1]));
    if (w[0] == "sharedfolder" && w.size() == 2)
        return ::mkdir(w[1].c_str(), 0755) == 0 && ::chmod(w[1].c_str(), 01777) == 0 ? "ok"
                                                                                     : "failed";
    if (w[0] == "junk" && w.size() == 3) {
        int made = 0;
        for (int i = 0; i < std::stoi(w[2]); ++i) {
            std::ofstream out(spool + "/box." + w[1] + "/junk" + std::to_string(i));
            made += out.good() ? 1 : 0;
        }
        return std::to_string(made);
    }
    if (w[0] == "mkdir" && w.size() == 2) return ::mkdir(w[1].c_str(), 0755) == 0 ? "ok" : "failed";
    if (w[0] == "close") {
        own.Close();
        return "ok";
    }
    return "?";
}

// ---- Two users --------------------------------------------------------------------------

struct TestUser {
    // Stays empty until the user has been made; TearDown goes by this.
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Fills in the user only on success. The account gets neither a home folder (-M) nor a group of
// its own (-N).
bool MakeUser(const std::string& name, TestUser& user) {
    const std::string cmd = "useradd -M -N -s /usr/sbin/nologin " + name + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    const passwd* pw = ::getpwnam(name.c_str());
    if (!pw) return false;
    user = {name, pw->pw_uid, pw->pw_gid};
    return true;
}

class TwoUsers : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "two users can only be made by root";
        const std::string tag = std::to_string(::getpid() % 100000);
        if (!MakeUser("ogv" + tag, victimUser_) || !MakeUser("oga" + tag, attackerUser_))
            GTEST_SKIP() << "useradd could not make the test users";
        char tmpl[] = "/tmp/optigrad_spool_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        spool_ = tmpl;
        ::chmod(spool_.c_str(), 01777);  // a shared spool, as /tmp is
        home_ = spool_ + "-home";
        fs::create_directory(home_);
        ::chown(home_.c_str(), victimUser_.uid, victimUser_.gid);
    }
    void TearDown() override {
        victim_.reset();
        attacker_.reset();
        std::error_code ec;
        if (!spool_.empty()) fs::remove_all(spool_, ec);
        if (!home_.empty()) fs::remove_all(home_, ec);
        for (const TestUser* u : {&victimUser_, &attackerUser_}) {
            if (u->name.empty()) continue;
            fs::remove_all(NetSpoolDefaultOf(u->uid), ec);
            std::system(("userdel " + u->name + " >/dev/null 2>&1").c_str());
        }
    }
    static std::string NetSpoolDefaultOf(uid_t uid) {
        return "/tmp/optigrad-net-" + std::to_string(uid);
    }
    Actor& Victim() {
        if (!victim_) {
            const std::string spool = spool_, home = home_;
            victim_ = std::make_unique<Actor>(
                victimUser_.uid, victimUser_.gid,
                [spool, home](const std::string& c) { return VictimCommand(spool, home, c); });
        }
        return *victim_;
    }
    Actor& Attacker() {
        if (!attacker_) {
            const std::string spool = spool_;
            attacker_ = std::make_unique<Actor>(
                attackerUser_.uid, attackerUser_.gid,
                [spool](const std::string& c) { return AttackerCommand(spool, c); });
        }
        return *attacker_;
    }
    bool Exists(const std::string& path) const {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
    std::string VictimLog() const {
        std::string log;
        for (const auto& e : fs::directory_iterator(home_))
            if (e.path().extension() == ".err") {
                std::ifstream in(e.path());
                log.assign(std::istreambuf_iterator<char>(in), {});
            }
        return cp866::ToUtf8(log);
    }
    std::string VictimBox() const {
        return spool_ + "/box." + TokenOfRecord(RecordPath(spool_, 1));
    }

    TestUser victimUser_, attackerUser_;
    std::string spool_, home_;
    std::unique_ptr<Actor> victim_, attacker_;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(TwoUsers, MessagesPassBothWaysWithTheSenderTheServiceEstablishes) {
    ASSERT_EQ(Victim().Do("init"), "1");
    ASSERT_EQ(Attacker().Do("open"), "2");
    EXPECT_EQ(Victim().Do("who 2"), attackerUser_.name);

    EXPECT_EQ(Attacker().Do("send 1 hello from the other user"), "0");
    const std::string shown = Victim().Do("check");
    EXPECT_TRUE(Has(shown, "hello from the other user")) << shown;
    EXPECT_TRUE(Has(shown, "~" + attackerUser_.name + "~")) << shown;

    EXPECT_EQ(Victim().Do("send 2 [1]an answer"), "0") << "a message to another user was not sent";
    EXPECT_EQ(Attacker().Do("recv"), "1 " + std::to_string(victimUser_.uid) + " [1]an answer");
}

TEST_F(TwoUsers, AnotherUserCanNeitherHoldNorReleaseTheCopy) {
    ASSERT_EQ(Victim().Do("init"), "1");
    ASSERT_EQ(Attacker().Do("open"), "2");
    EXPECT_EQ(Attacker().Do("send 1 [2].36!"), "0");
    // The whole answer is compared, so this also requires that no box was shown; a box would add "
    // | " and its text.
    EXPECT_EQ(Victim().Do("check"), "hold=0 waits=0") << "another user's hold was obeyed";
}

TEST_F(TwoUsers, AnotherUsersRecordsNeitherRemoveTheMailboxNorBlockTheNumbers) {
    ASSERT_EQ(Victim().Do("init"), "1");
    ASSERT_EQ(Attacker().Do("open"), "2");
    const std::string token = Attacker().Do("token 1");
    ASSERT_EQ(token.size(), 16u) << token;
    // Stale records of hers for every other number, naming the victim's mailbox.
    ASSERT_EQ(Attacker().Do("stale 3 250 " + token), "248");
    const std::string box = VictimBox();
    ASSERT_TRUE(Exists(box));

    // The number is taken from the answer, not assumed, and used below to send to this second
    // copy.
    const std::string second = Victim().Do("open2");
    EXPECT_NE(second, "0") << "the stale records of another user blocked the join";
    EXPECT_TRUE(Exists(box)) << "the victim's mailbox was removed through a forged record";
    EXPECT_TRUE(Exists(RecordPath(spool_, 3))) << "another user's record was touched";
    EXPECT_EQ(Attacker().Do("send 1 still here"), "0");
    EXPECT_TRUE(Has(Victim().Do("check"), "still here"));
    EXPECT_EQ(Attacker().Do("send " + second + " to the second copy"), "0")
        << "the second copy cannot be reached under its number";
}

TEST_F(TwoUsers, JunkAndFoldersOfAnotherUserCostEachPollLittleAndGoAtExit) {
    ASSERT_EQ(Victim().Do("init"), "1");
    ASSERT_EQ(Attacker().Do("open"), "2");
    const std::string token = Attacker().Do("token 1");
    ASSERT_EQ(Attacker().Do("junk " + token + " 2000"), "2000");
    ASSERT_EQ(Attacker().Do("subdir " + token), "ok");
    ASSERT_EQ(Attacker().Do("send 1 behind the junk"), "0");
    const std::string box = VictimBox();
    // Counts as root, so the mailbox's permissions do not matter.
    auto entries = [&] {
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(box); it != fs::directory_iterator(); ++it) ++n;
        return n;
    };
    const std::size_t before = entries();
    bool shown = Has(Victim().Do("check"), "behind the junk");
    // With the 2000 junk files and the folder there are at least 2001 entries, so at least 1701
    // must be left after one check. The count also keeps the unsigned subtraction above zero.
    EXPECT_GE(entries(), before - 300) << "one poll looked at every entry";
    // One check may handle just a part of the entries, so the message gets up to 20 more to
    // appear.
    for (int i = 0; i < 20 && !shown; ++i) shown = Has(Victim().Do("check"), "behind the junk");
    EXPECT_TRUE(shown) << "the message never came through the junk";

    EXPECT_EQ(Victim().Do("done"), "ok");
    EXPECT_FALSE(Exists(box)) << "a filled folder of another user kept the mailbox";
    EXPECT_FALSE(Exists(RecordPath(spool_, 1)));
}

TEST_F(TwoUsers, AFolderMadeUnderTheDefaultSpoolNameTurnsMessagesOffVisibly) {
    // The folder has to exist, owned by the other user, before the victim's program starts.
    ASSERT_EQ(Attacker().Do("mkdir " + NetSpoolDefaultOf(victimUser_.uid)), "ok");
    EXPECT_EQ(Victim().Do("init-default"), "0");
    std::string log;
    for (const auto& e : fs::directory_iterator(home_))
        if (e.path().extension() == ".err") {
            std::ifstream in(e.path());
            log.assign(std::istreambuf_iterator<char>(in), {});
        }
    // The log is in code page 866, so the Russian text is compared after conversion; the path is
    // plain ASCII, the same in both, and needs none.
    EXPECT_TRUE(Has(cp866::ToUtf8(log), "Сетевые сообщения отключены")) << cp866::ToUtf8(log);
    EXPECT_TRUE(Has(log, NetSpoolDefaultOf(victimUser_.uid))) << cp866::ToUtf8(log);
}

TEST_F(TwoUsers, FoldersThatCannotBeRemovedNeverSilenceTheMailbox) {
    ASSERT_EQ(Victim().Do("init"), "1");
    ASSERT_EQ(Attacker().Do("open"), "2");
    const std::string token = Attacker().Do("token 1");
    ASSERT_EQ(Attacker().Do("subdirs " + token + " 3000"), "3000");
    ASSERT_EQ(Attacker().Do("send 1 behind the folders"), "0");
    bool shown = false;
    for (int i = 0; i < 3 && !shown; ++i) shown = Has(Victim().Do("check"), "behind the folders");
    EXPECT_TRUE(shown) << "the filled folders kept the message off";

    // The mailbox was moved aside: a fresh one under a new token, the folders left
    // where they were, and the next message arrives at once.
    const std::string renewed = Attacker().Do("token 1");
    EXPECT_NE(renewed, token) << "the stuffed mailbox is still the one in use";
    EXPECT_TRUE(Exists(spool_ + "/.gone." + token + "/d0/keep")) << "another user's folder went";
    EXPECT_EQ(Attacker().Do("send 1 after the move"), "0");
    EXPECT_TRUE(Has(Victim().Do("check"), "after the move"));
}

TEST_F(TwoUsers, ASpoolFolderOfAnotherOrdinaryUserIsRefusedWithItsCause) {
    const std::string folder = spool_ + "-hers";
    ASSERT_EQ(Attacker().Do("sharedfolder " + folder), "ok");
    EXPECT_EQ(Victim().Do("init-at " + folder), "0") << "another user's folder was taken";
    const std::string log = VictimLog();
    EXPECT_TRUE(Has(log, "Сетевые сообщения отключены")) << log;
    EXPECT_TRUE(Has(log, "владелец папки - другой пользователь " + attackerUser_.name)) << log;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

TEST_F(TwoUsers, ALaterStartRemovesOnlyTheUsersOwnLeftovers) {
    ASSERT_EQ(Victim().Do("leave 2"), "1,2");
    // Number 1 is the victim's stale record, which she may not remove: she holds it
    // under a second name.
    ASSERT_EQ(Attacker().Do("leave 1"), "1");
    ASSERT_EQ(Victim().Do("leave-claim"), "ok");
    std::string attackerRecord;
    for (const auto& e : fs::directory_iterator(spool_))
        if (e.path().filename().string().rfind("conn.001.", 0) == 0) attackerRecord = e.path();
    ASSERT_FALSE(attackerRecord.empty());
    const std::string victimBox2 = spool_ + "/box." + TokenOfRecord(RecordPath(spool_, 2));
    const std::string attackerBox = spool_ + "/box." + TokenOfRecord(attackerRecord);
    ASSERT_TRUE(Exists(victimBox2));
    ASSERT_TRUE(Exists(attackerBox));

    ASSERT_EQ(Victim().Do("init"), "1");
    EXPECT_FALSE(Exists(RecordPath(spool_, 2))) << "a stale record of the user was left";
    EXPECT_FALSE(Exists(victimBox2)) << "a mailbox of a killed copy was left";
    EXPECT_FALSE(Exists(spool_ + "/.claim.00000000000000c1")) << "a claim nobody holds was left";
    EXPECT_FALSE(Exists(spool_ + "/box.00000000000000c1")) << "an unclaimed mailbox was left";
    EXPECT_TRUE(Exists(attackerRecord)) << "another user's record was removed";
    EXPECT_TRUE(Exists(attackerBox)) << "another user's mailbox was removed";
}

TEST_F(TwoUsers, OnlyTheUsersOwnConnectionsCanBeSpokenFor) {
    ASSERT_EQ(Victim().Do("init"), "1");
    ASSERT_EQ(Attacker().Do("open"), "2");
    const std::string second = Victim().Do("open2");
    ASSERT_EQ(second, "3");
    // The victim's second copy speaks for the first: the answer is to go there.
    EXPECT_EQ(Victim().Do("sendas 1 2 [1]for the first copy"), "0");
    EXPECT_EQ(Attacker().Do("recv"),
              "1 " + std::to_string(victimUser_.uid) + " [1]for the first copy");
    // The other user cannot pass a message off as the victim's.
    EXPECT_EQ(Attacker().Do("sendas 1 3 [1]forged"), std::to_string(NetNoSuchConnection));
    EXPECT_EQ(Victim().Do("check"), "hold=0 waits=0") << "a forged message arrived";
}

TEST_F(TwoUsers, AnotherUserHoldingEveryNumberCannotKeepTheUserOff) {
    ASSERT_EQ(Attacker().Do("hold 250"), "250");
    const std::string mine = Victim().Do("init");
    ASSERT_NE(mine, "0") << "every number held by another user kept the messages off: "
                         << VictimLog();
    EXPECT_EQ(Victim().Do("who " + mine), victimUser_.name) << "the number does not lead here";
    EXPECT_EQ(Attacker().Do("send " + mine + " you are reachable"), "0");
    EXPECT_TRUE(Has(Victim().Do("check"), "you are reachable"));
    EXPECT_FALSE(Has(VictimLog(), "Сетевые сообщения отключены")) << VictimLog();
}

}  // namespace
