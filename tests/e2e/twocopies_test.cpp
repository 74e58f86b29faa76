// Two running copies of the program on one message spool: a message reaches the
// second copy, its answer finds the first copy by the user's name, and the first
// copy's answer goes back to the second. The test is the conductor: it starts the
// copies, sends the first message as a third party that has left by the time it is
// read, and lets each copy go on (waitfile steps) only when the other has done its
// part, so that the order is the same however busy the machine is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/netspool.h"
#include "support/cp866.h"
#include "tests/e2e/e2e_harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::Session;

// Copy A takes the first connection and only answers what comes from B.
constexpr const char* kCopyA = R"(# copy A: connection 1
shot ready
waitfile @HOME@/go
wait 2000
shot message
text о
shot reply
text Ответ от A
key Enter
shot sent
key Enter
waitfile @HOME@/done
key Alt+X
text д
)";

// Copy B takes the second connection: it answers the first message (whose sender
// has gone) and is then shown A's answer.
constexpr const char* kCopyB = R"(# copy B: connection 2
shot ready
waitfile @HOME@/go
wait 2000
shot message
text о
shot reply
text Привет от B
key Enter
shot sent
key Enter
waitfile @HOME@/go2
wait 2000
shot answer
key Enter
key Alt+X
text д
)";

constexpr auto kPatience = std::chrono::seconds(60);

// One running copy in its own home folder; killed (with its timeout wrapper's
// process group) if the test leaves before it has ended.
class Copy {
  public:
    explicit Copy(const char* name) : name_(name) {}
    ~Copy() { Stop(); }

    Session& session() { return s_; }
    const char* name() const { return name_; }
    std::string Shot(const std::string& shot) const { return s_.Shots() + "/" + shot + ".png"; }

    // Starts the copy with its dialogs in the 8x8 font, which the test can read off
    // the pictures.
    bool Start(const std::string& script, const std::string& spool) {
        std::error_code ec;
        fs::create_directories(s_.Home() + "/SAVE", ec);
        std::ofstream(s_.IniFile(), std::ios::binary)
            << std::string("[Шрифты]\r\nШрифт диалогов(сообщений)=0\r\n"_cp);
        pid_ = s_.Start(script, {}, {"OPTIGRAD_NET=" + spool});
        return pid_ > 0;
    }
    // Whether the copy has ended (it is not reaped here; Finish does that).
    bool Ended() const {
        siginfo_t info{};
        return pid_ <= 0 ||
               (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid_);
    }
    e2e::RunResult Finish() {
        const e2e::RunResult r = s_.Finish(pid_);
        pid_ = 0;
        return r;
    }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        Finish();
    }
    // Lets the copy past its "waitfile @HOME@/NAME" step.
    void Release(const std::string& file) const { std::ofstream(s_.Home() + "/" + file) << "go"; }

  private:
    Session s_;
    const char* name_;
    int pid_ = 0;
};

// Waits until `copy` has taken the picture `shot`; false when it ended first or
// took too long.
bool WaitForShot(const Copy& copy, const std::string& shot) {
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (fs::exists(copy.Shot(shot))) return true;
        if (copy.Ended()) return fs::exists(copy.Shot(shot));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

Picture LoadShot(const Copy& copy, const std::string& shot) {
    Picture p;
    EXPECT_TRUE(e2e::LoadPicture(copy.Shot(shot), p))
        << "copy " << copy.name() << ": no picture " << shot;
    return p;
}

bool Shows(const Picture& p, const std::string& text) {
    int x = 0, y = 0;
    uint8_t ink = 0;
    return e2e::FindTextInAnyColour(p, text, x, y, ink);
}

void ExpectNormalEnd(Copy& copy) {
    const e2e::RunResult r = copy.Finish();
    EXPECT_EQ(r.exitCode, 0) << "copy " << copy.name() << ": " << r.errText;
    EXPECT_EQ(r.errText.find("input script"), std::string::npos)
        << "copy " << copy.name() << ": " << r.errText;
}

// The records and mailboxes left in the spool folder.
std::vector<std::string> SpoolLeftovers(const std::string& spool) {
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(spool, ec)) left.push_back(e.path().filename());
    return left;
}

TEST(TwoCopies, AMessageAndItsAnswersPassBetweenTwoRunningCopies) {
    // The test is the third copy on the service: the same user as the two copies.
    e2e::AsTheProgramsUser([] {
        const std::string login = NetUserName(static_cast<unsigned>(::geteuid()));
        if (login.size() > 20) GTEST_SKIP() << "the login name is too long to stand before \":\"";
        const std::string first = login + ": Как дела?"_cp;

        Copy a("A"), b("B");
        const std::string spool = a.session().Home() + "/spool";

        // A starts first and so holds connection 1; B comes up next with connection 2.
        ASSERT_TRUE(a.Start(kCopyA, spool));
        ASSERT_TRUE(WaitForShot(a, "ready")) << "copy A did not come up";
        ASSERT_TRUE(b.Start(kCopyB, spool));
        ASSERT_TRUE(WaitForShot(b, "ready")) << "copy B did not come up";
        {
            NetSpool third;  // the test, as a third party on the spool
            ASSERT_TRUE(third.Open(spool));
            ASSERT_EQ(third.Connection(), 3) << "the copies do not hold connections 1 and 2";
            EXPECT_EQ(third.UserOf(1), login);
            EXPECT_EQ(third.UserOf(2), login);
            ASSERT_EQ(third.Send(2, first), NetOk);
        }  // gone before B reads the message: B must find the sender by the name before ":"
        b.Release("go");

        ASSERT_TRUE(WaitForShot(b, "sent")) << "copy B did not send its answer";
        a.Release("go");
        ASSERT_TRUE(WaitForShot(a, "sent")) << "copy A did not send its answer";
        b.Release("go2");
        ASSERT_TRUE(WaitForShot(b, "answer")) << "copy B was not shown A's answer";
        a.Release("done");
        ExpectNormalEnd(b);
        ExpectNormalEnd(a);

        // B: the first message with its sender's name, the answer asked for straight
        // away (the name found copy A, so no recipient question), and sent to another
        // connection than its own.
        const Picture bMessage = LoadShot(b, "message");
        EXPECT_TRUE(Shows(bMessage, "Сетевое сообщение"_cp)) << "B showed no message";
        EXPECT_TRUE(Shows(bMessage, first)) << "B did not show the message as it came";
        EXPECT_TRUE(Shows(bMessage, "От :"_cp) && Shows(bMessage, login));
        const Picture bReply = LoadShot(b, "reply");
        EXPECT_TRUE(Shows(bReply, "Сообщение :"_cp));
        EXPECT_FALSE(Shows(bReply, "Имя пользователя"_cp)) << "B did not find the sender by name";
        EXPECT_TRUE(Shows(LoadShot(b, "sent"), "Сообщение послано..."_cp))
            << "B's answer went nowhere or to B itself";

        // A: B's answer without its connection mark, from B's user; A's own answer
        // goes out to B.
        const Picture aMessage = LoadShot(a, "message");
        EXPECT_TRUE(Shows(aMessage, "Сетевое сообщение"_cp)) << "A was not shown B's answer";
        EXPECT_TRUE(Shows(aMessage, "Привет от B"_cp));
        EXPECT_FALSE(Shows(aMessage, "[2]"_cp)) << "A did not take the mark as B's connection";
        EXPECT_TRUE(Shows(aMessage, login));
        EXPECT_FALSE(Shows(LoadShot(a, "reply"), "Имя пользователя"_cp))
            << "A did not know B as the sender";
        EXPECT_TRUE(Shows(LoadShot(a, "sent"), "Сообщение послано..."_cp));

        // B again: A's answer, taken as coming from connection 1.
        const Picture bAnswer = LoadShot(b, "answer");
        EXPECT_TRUE(Shows(bAnswer, "Ответ от A"_cp)) << "A's answer did not reach B";
        EXPECT_FALSE(Shows(bAnswer, "[1]"_cp));

        // Both copies gave their connections back at exit.
        EXPECT_TRUE(SpoolLeftovers(spool).empty())
            << "left in the spool: " << ::testing::PrintToString(SpoolLeftovers(spool));
    });
}

}  // namespace
